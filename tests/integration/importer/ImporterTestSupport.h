#pragma once
// A fixture that runs the built importer in the host simulator, in a fresh profile and system root, and
// fails the test on any violation the test did not declare.
#include "braw/clip/ClipDescription.h"
#include "importer/ImporterHost.h"
#include "support/TempProfile.h"

#include <filesystem>
#include <memory>

namespace corvanta::test
{
class ImporterTest : public TempProfileTest
{
protected:
    void TearDown() override;

    // Options for a host of `app`, with the plug-in folder of this build and a fresh system root.
    hostsim::ImporterHostOptions options(uint32_t app = host::fourCC("PPro"));
    hostsim::ImporterHost& makeHost(hostsim::ImporterHostOptions options);
    hostsim::ImporterHost& makeHost() { return makeHost(options()); }

    // A synthetic clip in the test's folder.
    std::filesystem::path makeClip(const std::string& name, const braw::ClipDescription& description);
    std::filesystem::path makeClip(const std::string& name, float fps = 25.0f, uint32_t frames = 10);

    static std::u16string eventTitles(const hostsim::ImporterHost& host);
    // Turns the importer's log on at INFO in the test's profile (before the host starts), and reads it back.
    void enableInfoLogs();
    std::string importerLog() const;
    // The SDK stand-in's count of misuses the real library would not forgive, with the last one's text.
    static int64_t sdkViolations(std::string& last);
    // The RAW SDK stand-in's count of live objects, or -1 when it is not loaded.
    static int64_t liveSdkObjects();

    TempFolder m_clips;
    TempFolder m_root;
    std::unique_ptr<hostsim::ImporterHost> m_host;
};
} // namespace corvanta::test
