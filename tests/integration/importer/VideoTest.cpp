// Formats, frame sizes, time information, sub-types, the companion file list and the analysis text.
#include "ImporterTestSupport.h"
#include "braw/clip/ClipWriter.h"
#include "host/importer/importer_suites.h"

#include <cstring>

namespace corvanta::test
{
namespace
{
using hostsim::ImporterHost;

// Loads the importer and checks that it offers exactly one format with these names, extension and
// flags. The pixel formats are compared as a whole vector, so their order matters as well as which
// ones are offered.
TEST_F(ImporterTest, FormatsAndPixelFormatsOffered)
{
    ImporterHost& host = makeHost();
    ASSERT_EQ(host.start(), imNoErr);
    ASSERT_EQ(host.formats().size(), 1u);
    const imIndFormatRec& format = host.formats()[0];
    EXPECT_EQ(+format.filetype, host::kBrawFileType);
    EXPECT_EQ(+format.flags, 0xC008u);
    EXPECT_STREQ(format.formatName, "Blackmagic RAW with Corvanta");
    EXPECT_STREQ(format.formatShortName, "Blackmagic RAW");
    EXPECT_STREQ(format.platformExtension, "braw");
    EXPECT_EQ(host.pixelFormats(),
              (std::vector<uint32_t>{host::kPixelFormat_BGRA_8u, host::kPixelFormat_ARGB_8u,
                                     host::kPixelFormat_BGRA_32f, host::kPixelFormat_ARGB_16u,
                                     host::kPixelFormat_BGRA_16u}));
    // The sub-type record is made and disposed of within the call: the host sees no leak at the end.
    EXPECT_EQ(host.call(imGetSubTypeNames, host::kBrawFileType, 0), imNoErr);
}

TEST_F(ImporterTest, FrameSizesWalkTheClipsResolutions)
{
    ImporterHost& host = makeHost();
    // The clip is 256x144 at 25 fps with 3 frames.
    auto file = host.openClip(makeClip("A001.braw", braw::makeClipDescription(256, 144, 25.0f, 3)));
    ASSERT_EQ(file->infoResult, imNoErr);
    int32_t last = -1;
    const auto sizes = host.frameSizes(*file, last);
    EXPECT_EQ(last, imNoErr);
    // Each size halves the one before, down to 32x18, which gives four entries. `last` holds the
    // result of the call that ended the walk, and here it is imNoErr.
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{256, 144}, {128, 72}, {64, 36}, {32, 18}}));
    imPreferredFrameSizeRec past{};
    past.privateData = file->privateData;
    // Index 4 is one past the last size returned. imOtherErr at this index is how the walk knows
    // the list has ended.
    past.inIndex = int32_t(sizes.size());
    EXPECT_EQ(host.call(imGetPreferredFrameSize, reinterpret_cast<intptr_t>(&past), 0), imOtherErr);

    imTimeInfoRec8 time{};
    EXPECT_EQ(host.timeInfo(*file, time), imNoErr);
    // A freshly written clip reports its origin timecode as zero.
    EXPECT_STREQ(time.orgtime, "00:00:00:00");
    host.close(*file);
}

TEST_F(ImporterTest, TimeInfoOfAnUnknownClipIsLeftAlone)
{
    ImporterHost& host = makeHost();
    // 64 bytes of 'x' are not a clip, so the importer cannot read it as one.
    writeFile(m_clips.path() / "damaged.braw", std::string(64, 'x'));
    auto file = host.openClip(m_clips.path() / "damaged.braw");
    imTimeInfoRec8 time{};
    // Filling orgtime with 'q' makes any write by the importer show.
    std::memset(time.orgtime, 'q', sizeof time.orgtime);
    time.privateData = file->privateData;
    // The call still returns imNoErr, but leaves the record as it was.
    EXPECT_EQ(host.call(imGetTimeInfo8, 0, reinterpret_cast<intptr_t>(&time)), imNoErr);
    EXPECT_EQ(time.orgtime[0], 'q');
    int32_t last = 0;
    // No sizes come back, and the first size request already ends on imOtherErr.
    EXPECT_TRUE(host.frameSizes(*file, last).empty());
    EXPECT_EQ(last, imOtherErr);
    host.close(*file);
}

TEST_F(ImporterTest, CompanionFileListOnlyInAfterEffects)
{
    const auto clip = makeClip("A003.braw");
    // The sidecar shares the clip's stem, so it sits beside the clip as its companion.
    writeFile(m_clips.path() / "A003.sidecar", "{}");
    {
        ImporterHost& host = makeHost();
        auto file = host.openClip(clip);
        std::vector<std::u16string> paths;
        EXPECT_EQ(host.fileList(*file, paths), imUnsupported);
        host.close(*file);
        // The first host is shut down and dropped before makeHost builds the second one.
        host.shutdown();
        m_host.reset();
    }
    // A host made with a different application code lists the companion files.
    ImporterHost& host = makeHost(options(host::fourCC("FXTC")));
    auto file = host.openClip(clip);
    std::vector<std::u16string> paths;
    EXPECT_EQ(host.fileList(*file, paths), imNoErr);
    // The clip comes first and the sidecar second, both as UTF-16 paths.
    EXPECT_EQ(paths,
              (std::vector<std::u16string>{hostsim::toUtf16(clip.string()),
                                           hostsim::toUtf16((m_clips.path() / "A003.sidecar").string())}));
    host.close(*file);
}

TEST_F(ImporterTest, AnalysisTextNamesTheMetadataAndFitsAnyBuffer)
{
    auto description = braw::makeClipDescription(64, 36, 25.0f, 3);
    description.metadata.push_back({"post_3dlut_mode", braw::MetadataType::String, false, {}, "Embedded"});
    // The accented character takes two bytes in UTF-8, which the cuts below rely on.
    description.metadata.push_back({"camera_type", braw::MetadataType::String, false, {}, "Caméra"});
    ImporterHost& host = makeHost();
    auto file = host.openClip(makeClip("A001.braw", description));
    std::string text;
    ASSERT_EQ(host.analysis(*file, 4096, text), imNoErr);
    // A snake_case key is shown as title-case words with a colon, and its value follows on the
    // next line indented six spaces.
    EXPECT_NE(text.find("Post 3DLUT Mode:\n      Embedded\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Camera Type:\n      Caméra\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTimecode :\n      00:00:00:00"), std::string::npos) << text;
    EXPECT_NE(text.find("Corvanta Version 2.5.3"), std::string::npos) << text;
    // Every cut ends on a whole character and inside the buffer (the host checks the terminator).
    const size_t accent = text.find("é");
    ASSERT_NE(accent, std::string::npos);
    // With size accent+1 the text stops just before the accent. With accent+2 only the accent's
    // first byte would fit, so the cut must also stop before it. With accent+3 the whole character
    // fits.
    for (const int32_t size : {1, 2, int32_t(accent) + 1, int32_t(accent) + 2, int32_t(accent) + 3})
    {
        std::string cut;
        ASSERT_EQ(host.analysis(*file, size, cut), imNoErr);
        // Strictly less than the size, which leaves room for the terminator.
        EXPECT_LT(cut.size(), size_t(size));
        EXPECT_EQ(text.compare(0, cut.size(), cut), 0) << size;
        // A cut length of accent+1 would split the two-byte character, so that length is never
        // allowed.
        EXPECT_TRUE(cut.size() <= accent || cut.size() >= accent + 2) << size;
    }
    host.close(*file);
}
} // namespace
} // namespace corvanta::test
