#pragma once
// Premiere Pro, Media Encoder or After Effects as an importer host: loads the importer file, offers the
// memory functions and the importer suites, and sends the selectors of a scenario step by step. Each
// process holds at most one host at a time (the suites and memory functions are plain C functions).
#include "core/EntryThreads.h"
#include "core/Faults.h"
#include "core/GuardedHeap.h"
#include "core/HostHooks.h"
#include "core/Journal.h"
#include "core/LoadedModule.h"
#include "core/ProcessSetup.h"
#include "core/SuiteRegistry.h"
#include "core/Watchdog.h"
#include "host/common/fourcc.h"
#include "host/importer/importer_api.h"
#include "host/importer/importer_async.h"
#include "host/importer/importer_records.h"
#include "importer/PPixStore.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hostsim
{
// The source-settings record the effect allocates and sends to the importer through the host.
constexpr int32_t kSourceSettingsRecordSize = 7408;

enum class PathForm
{
    Extended, // \\?\ + the absolute path
    NoPrefix,
    Short, // fewer than 4 characters
    Long,  // more than 2048 characters after the prefix
    Unc,   // \\?\UNC\ + the path without its leading slash
};

enum class PrefsMode
{
    Fresh,  // the host asks imGetPrefs8 for a new block (origin 1)
    None,   // a first import without a block (origin 0)
    Stored, // a block from a project (origin 2)
};

struct ImporterHostOptions : ProcessOptions
{
    std::string pluginFile = "Corvanta_Importer.prm";
    // Loads a copy installed where the hosts keep shared plug-ins under the system root, beside empty host
    // plug-in folders, so that the installation check and the SDK search reach their verdicts.
    bool install = false;
    uint32_t appFourCC = host::fourCC("PPro");
    std::array<int32_t, 3> appVersion{22, 6, 0};
    int32_t interfaceVersion = 6;
    int64_t ticksPerSecond = 1'200'000'000; // ours: a multiple of every frame rate used
    int32_t importerID = 1; // of the first file imported; each later file gets the next number
    int32_t pluginID = 7;
    PathForm pathForm = PathForm::Extended;
    PrefsMode prefsMode = PrefsMode::Fresh;
    std::vector<uint8_t> storedPrefs; // for PrefsMode::Stored
    // An importer may leave App Info v3 unreleased at start-up and in imGetPrefs8; a test that pins the fix
    // sets this to false.
    bool tolerateAppInfoLeak = false;
    PPixOptions frames;
    // getFrame reads the delivered pixels back into the HostFrame; a measurement that only counts frames
    // leaves them in the host's frame.
    bool readBackFrames = true;
    int32_t renderContext = 4; // "Playing"
};

// One asynchronous reader the importer made for a file.
struct HostReader
{
    xAsyncImportEntryFunc entry = nullptr;
    void* reader = nullptr;
};

// A frame the host received: its format and its pixels in memory order (row 0 at the address the frame's
// pixels start at, row r at r row bytes from it), read back before the host let it go.
struct HostFrame
{
    int32_t result = -1;
    bool delivered = false;
    imFrameFormat format{};
    std::vector<uint8_t> pixels;

    // The pixels with the picture's top row first: an importer's frames hold the bottom row first.
    std::vector<uint8_t> upright() const;
};

struct ErrorEvent
{
    int32_t thread = 0;
    int32_t type = 0;
    std::u16string title;
    std::u16string text;
};

struct RegisteredFile
{
    int32_t pluginID = 0;
    std::u16string description;
    std::string path;
    std::vector<std::string> extensions;
};

// One file the host has open: its records as the importer left them.
struct HostFile
{
    std::filesystem::path clip;
    std::u16string hostPath;
    intptr_t fileRef = imInvalidHandleValue;
    char** privateData = nullptr;
    void* prefs = nullptr;
    int32_t openResult = -1;
    int32_t infoResult = -1;
    // The host's own number for the imported file, given at its first imGetInfo8; the frame cache keeps
    // each file's frames under it.
    int32_t importerID = 0;
    std::unique_ptr<imFileInfoRec8> info;
    // Where an ImportAudio7 at position -1 starts, as the importer keeps it: 0 after imGetInfo8, then the
    // end of the block last asked for, within the clip's sample frames.
    int64_t nextAudioSample = 0;
};

class ImporterHost
{
public:
    explicit ImporterHost(ImporterHostOptions options);
    ~ImporterHost();
    ImporterHost(const ImporterHost&) = delete;
    ImporterHost& operator=(const ImporterHost&) = delete;

    // False with a journalled reason when the plug-in cannot be loaded or another host lives in the process.
    bool load();
    bool loaded() const { return m_module != nullptr; }

    // Raw level: one selector with records the caller filled. Journals the call and its result; an escaping
    // exception is the violation `entry.exception`.
    int32_t call(int32_t selector, intptr_t param1, intptr_t param2);
    stdParms* standardParameters() { return m_stdParmsActive; }

    // Scenario steps (the selector order of a host).
    int32_t start();                  // imInit, formats, pixel formats, imGetSupports8
    int32_t askPrefs(HostFile& file); // the prefs step for the file, by the options' PrefsMode
    int32_t open(HostFile& file);     // imOpenFile8
    int32_t info(HostFile& file);     // imGetInfo8
    int32_t timeInfo(HostFile& file, imTimeInfoRec8& out);
    int32_t close(HostFile& file); // imCloseFile
    // imGetPreferredFrameSize from index 0 until the importer answers 0 or an error; `last` gets that answer.
    std::vector<std::pair<int32_t, int32_t>> frameSizes(HostFile& file, int32_t& last);
    // imAnalysis into a host buffer of `bufferSize` bytes; the text must end inside it.
    int32_t analysis(HostFile& file, int32_t bufferSize, std::string& text);
    // imPerformSourceSettingsCommand as the effect sends it: `record` is copied into a host handle of its
    // size (so a write past its end damages the handle's guard), sent, and copied back; `*recordPointer`
    // is `record.data()` when the importer left the handle on the record, else where it pointed it.
    // Faults: `sscommand.size[,size=N]` makes the record N bytes (7400 by default), and the command sent
    // carries that size.
    int32_t sourceSettingsCommand(HostFile& file, std::vector<uint8_t>& record, void** recordPointer);
    // The command itself, for a record handle of `size` bytes someone else holds (the effect's, in
    // Premiere Pro). Faults: `sscommand.null_handle` sends no handle, `sscommand.null_record` a handle
    // whose record pointer is null. A bad record answered with 0 is the violation
    // `sscommand.bad_record_accepted`.
    int32_t sendSourceSettingsCommand(const std::u16string& hostPath, void** handle, int32_t size);
    // The record size a source-settings command declares, after the `sscommand.size` fault.
    int32_t sourceSettingsRecordSize(int32_t size);
    // imQueryInputFileList: the count, then the list.
    int32_t fileList(HostFile& file, std::vector<std::u16string>& paths);
    int32_t shutdown(); // imShutdown, then the end-of-run checks
    // Reads `frames` sample frames per channel with ImportAudio7 from `position` (-1: where the last read
    // ended), into planar buffers filled beforehand with a poison value. Once it answers 0, a clip sample
    // frame of the block still holding the poison is the violation `audio.unwritten`, as one written past
    // the block is `audio.sentinel`.
    int32_t importAudio(HostFile& file, uint32_t frames, int32_t channels,
                        std::vector<std::vector<float>>& out, int64_t position = -1);

    // The asynchronous reader: creation, then frames announced and fetched by number, flush and close.
    int32_t createReader(HostFile& file, HostReader& reader);
    int32_t initiateRead(HostReader& reader, HostFile& file, int64_t frame, imFrameFormat format);
    HostFrame getFrame(HostReader& reader, HostFile& file, int64_t frame, imFrameFormat format);
    // A frame asked for at a host time of its own, as a host does for a clip in a sequence of another rate.
    HostFrame getFrameAt(HostReader& reader, HostFile& file, int64_t time, imFrameFormat format);
    int32_t asyncCall(HostReader& reader, int32_t selector, void* block);
    int32_t closeReader(HostReader& reader);
    // The host time of a frame of the file, from the rate the importer gave.
    int64_t frameTime(const HostFile& file, int64_t frame) const;

    // start, prefs, open and info for one clip.
    std::unique_ptr<HostFile> openClip(const std::filesystem::path& clip);

    std::u16string hostPathOf(const std::filesystem::path& clip) const;
    std::u16string stringText(const PrSDKString& string) const;

    Journal& journal() { return m_journal; }
    GuardedHeap& heap() { return m_heap; }
    SuiteRegistry& suites() { return m_suites; }
    Faults& faults() { return m_faults; }
    HostHooksScope& hooks() { return *m_services.hooks; }
    Watchdog& watchdog() { return *m_services.watchdog; }
    PPixStore& ppix() { return m_ppix; }
    const ImporterHostOptions& options() const { return m_options; }
    std::vector<ErrorEvent> errorEvents() const;
    std::vector<RegisteredFile> registeredFiles() const;
    const imImportInfoRec& importInfo() const { return m_importInfo; }
    const std::vector<uint32_t>& pixelFormats() const { return m_pixelFormats; }
    const std::vector<imIndFormatRec>& formats() const { return m_formats; }
    bool isShutDown() const { return m_shutDown; }
    const std::string& modulePath() const { return m_modulePath; }

    // Suite implementations (reached through the C thunks of the current host).
    static ImporterHost* current();
    void addEvent(ErrorEvent event);
    void addRegistration(RegisteredFile file);
    PrSDKString allocateString(std::u16string text);
    // Channel buffers the host handed out, with their capacity in floats, so the audio suite refuses writes
    // past them.
    std::optional<size_t> channelCapacity(const float* buffer) const;

private:
    void registerSuites();
    // The folder the plug-in is loaded from: the plug-in folder, or the installed copy's.
    std::optional<std::filesystem::path> pluginLocation();
    void endOfRunChecks();
    void checkExports();

    ImporterHostOptions m_options;
    Journal m_journal;
    EntryThreads m_threads{m_journal};
    GuardedHeap m_heap{m_journal};
    PPixStore m_ppix{m_journal, m_options.frames};
    SuiteRegistry m_suites{m_journal};
    Faults m_faults;
    ProcessServices m_services;
    std::unique_ptr<LoadedModule> m_module;
    std::string m_modulePath;
    xImportEntryFunc m_entry = nullptr;

    PrMemoryFuncs m_memFuncs{};
    PrUtilFuncs m_utilFuncs{};
    piSuites m_piSuites{};
    stdParms m_stdParms{};
    stdParms* m_stdParmsActive = &m_stdParms;

    imImportInfoRec m_importInfo{};
    std::vector<imIndFormatRec> m_formats;
    std::vector<uint32_t> m_pixelFormats;
    std::map<int, std::string> m_descriptorsAtStart;
    bool m_started = false;
    bool m_shutDown = false;
    int32_t m_nextImporterID = 0;

    mutable std::mutex m_mutex;
    std::vector<ErrorEvent> m_events;
    std::vector<RegisteredFile> m_registrations;
    std::map<uint64_t, std::u16string> m_strings;
    uint64_t m_nextString = 1;
    std::map<const float*, size_t> m_channels;
};

std::string toUtf8(const std::u16string& text);
std::u16string toUtf16(const std::string& text);
} // namespace hostsim
