/*
 * Runs the manager once as the source-settings effect and once as the desktop program, chosen by
 * the test parameter, and checks what a decode request does there. Each test brings the manager up
 * for its kind and adds a synthetic clip. It then issues a synchronous, queued, GPU or refused
 * request. Afterwards it checks the shared counters, the SDK's live object counts, the queue
 * length and the log.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace corvanta::test;

// The source-settings effect and the desktop program only read first frames: every job they queue stops
// after the read, and no clip processing attributes are ever made for it.
class ReducedDecodeTest : public EngineTest, public ::testing::WithParamInterface<PluginKind>
{
};

TEST_P(ReducedDecodeTest, AFullDecodeRequestIsOnlyRead)
{
    dnBRAW_Manager& manager = bringUp(GetParam());
    const uint64_t clip = addClip("a.braw", 2);
    // The same request is read with and without metadata, and m_metadataRead must follow the flag
    // each time.
    for (bool readMetadata : {false, true})
    {
        CountingRequest request(&m_counters);
        request.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
        // In a full decode, clip and frame attributes with highlight recovery would call for
        // processing attributes, so the check below shows that even then none are made.
        request.m_prefs.useClipAndFrameAttributes = 1;
        request.m_prefs.clipAttributes.highlightRecovery = 1;
        ASSERT_EQ(manager.ProcessFrameSync(&request, false, readMetadata), 0u);
        EXPECT_FALSE(request.m_clipProcessingAttributes);
        EXPECT_EQ(request.m_metadataRead, readMetadata);
        EXPECT_EQ(request.m_prefs.frameAttributes.iso, 800u);
    }
    EXPECT_EQ(m_counters.processed.load(), 0);
    EXPECT_EQ(sdkLiveObjects("attributes"), 0);
    EXPECT_EQ(sdkLiveObjects("image"), 0);
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    // The read still goes through a submitted SDK job; only the processing after it is left out.
    EXPECT_TRUE(logHas("Submitting Job F0"));
}

TEST_P(ReducedDecodeTest, QueuedRequestComesBackAfterItsRead)
{
    dnBRAW_Manager& manager = bringUp(GetParam());
    const uint64_t clip = addClip("a.braw", 3);
    // newRequest makes the request on the heap; once FindInQueue hands it back, the unique_ptr
    // back takes ownership of it.
    CountingRequest* request = newRequest(clip, 1, 3);
    ASSERT_EQ(manager.AddProcessFrameAsync(request, false, false), 0u);
    // Join waits for the queued read, so FindInQueue sees the finished request.
    manager.Join(false);
    dnBRAW_Request* out = nullptr;
    // processing starts true, so the check below shows that FindInQueue cleared it.
    bool processing = true;
    manager.FindInQueue(request, out, processing);
    std::unique_ptr<dnBRAW_Request> back(out);
    EXPECT_EQ(out, request);
    EXPECT_FALSE(processing);
    EXPECT_FALSE(request->failed());
    EXPECT_FALSE(request->m_seenImage);
    EXPECT_EQ(m_counters.processed.load(), 0);
}

TEST_P(ReducedDecodeTest, ARequestForTheGpuCodecFindsNoClip)
{
    dnBRAW_Manager& manager = bringUp(GetParam());
    const uint64_t clip = addClip("a.braw", 2);
    CountingRequest request(&m_counters);
    request.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, true);
    try
    {
        // Both GPU flags are set here. The message names AddProcessFrameAsync because the
        // synchronous call reaches the check through it.
        manager.ProcessFrameSync(&request, true, false);
        FAIL() << "these deliverables never open clips on a GPU codec";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "AddProcessFrameAsync - GPUbmClip is nullptr");
    }
    EXPECT_EQ(manager.queuedJobCount(), 0u);
}

TEST_P(ReducedDecodeTest, RefusedJobsLeaveNoRecordAndNoJob)
{
    dnBRAW_Manager& manager = bringUp(GetParam());
    // The failure switch on Submit makes the first job submission fail, while the next request's
    // read still works.
    const uint64_t clip = addClip("a.braw", 2, {{"Submit", 1}});
    // The live job count is taken after the clip is added, so the checks show the refused request
    // left no job alive.
    const int64_t jobs = sdkLiveObjects("job");
    CountingRequest refused(&m_counters);
    refused.setup(1, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    EXPECT_EQ(manager.AddProcessFrameAsync(&refused, false, false), static_cast<uint32_t>(E_FAIL));
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    EXPECT_EQ(sdkLiveObjects("job"), jobs);

    // The failure is the refused request's own: the next request is read as usual.
    CountingRequest next(&m_counters);
    next.setup(0, 2, clip, nullptr, 0, TargetPixelFormat::BGRA_32_UP, false);
    EXPECT_EQ(manager.ProcessFrameSync(&next, false, false), 0u);
    EXPECT_FALSE(next.failed());
    EXPECT_EQ(manager.queuedJobCount(), 0u);
    EXPECT_EQ(sdkLiveObjects("job"), jobs);
}

INSTANTIATE_TEST_SUITE_P(MetadataOnlyDeliverables, ReducedDecodeTest,
                         ::testing::Values(PluginKind::SourceSettings, PluginKind::Desktop));
