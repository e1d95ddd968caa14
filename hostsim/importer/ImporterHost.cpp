/*
 * Drives an importer plug-in through its xImportEntry and through each reader's async entry, and
 * journals every call, every result and every rule the plug-in breaks. Only one ImporterHost per
 * process registers itself as current. Construction sets up the process services, faults, suites
 * and standard parameter records; load finds and checks the module; start runs imInit and collects
 * the formats. openClip then asks for prefs, opens the file and reads its info, and frames, audio,
 * analysis and source-settings commands follow from there. Every call goes through call or
 * asyncCall, which check the calling thread and run under a watchdog; shutdown ends with the
 * checks for leaks, guards and open descriptors. Strings, audio channel capacities, error events
 * and registrations are shared with the suites under one mutex.
 */
#include "ImporterHost.h"

#include "ImporterSuites.h"
#include "core/ElfReader.h"
#include "host/importer/importer_suites.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace hostsim
{
namespace
{
// Set by the constructor only while no other host holds it, and cleared by the destructor only
// while it still names that host.
std::atomic<ImporterHost*> s_current{nullptr};

// Caps the format, pixel-format and frame-size loops, so an importer that never ends a list cannot
// loop forever.
constexpr int kMaxFormats = 64;
constexpr int32_t kShortSourceSettingsRecord = 7400; // the camera maker's effect sends a shorter one
// Each audio channel gets this many extra floats past its frames; if any of them changes, the
// importer wrote beyond the size it was given.
constexpr size_t kAudioSentinels = 8;
// No conversion of an 8- to 32-bit sample gives it: every float of the host's buffers starts as this, so a
// sample never written shows.
constexpr float kAudioSentinel = -12345.5f;

// The process's open file descriptors and what each one names, leaving out the one that lists them.
std::map<int, std::string> openDescriptors()
{
    std::map<int, std::string> descriptors;
    // Read through its own /proc entry, the listing's descriptor points at /proc/<pid>/fd, so
    // comparing against this path leaves the iterator's own descriptor out.
    const std::string listing = "/proc/" + std::to_string(getpid()) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    {
        const std::string name = entry.path().filename().string();
        std::error_code gone;
        // A descriptor closed between listing and reading sets `gone` and is skipped.
        const auto target = std::filesystem::read_symlink(entry.path(), gone);
        if (!gone && target.string() != listing)
            descriptors[std::atoi(name.c_str())] = target.string();
    }
    return descriptors;
}

std::string selectorText(int32_t selector)
{
    return "selector " + std::to_string(selector);
}

// Frames and audio may be asked for on any of the host's threads; everything else comes from its main one.
EntryThread selectorThread(int32_t selector)
{
    switch (selector)
    {
    case imGetSourceVideo:
    case ImportAudio7:
    case imGetPeakAudio:
        return EntryThread::AnyHost;
    default:
        return EntryThread::Main;
    }
}
} // namespace

std::string toUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A high surrogate followed by a low one forms one code point: 0xD83D 0xDE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600, which is then written as four bytes. An unpaired
        // surrogate is written as a three-byte sequence of its own.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string toUtf16(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto b = uint8_t(text[i]);
        // A byte that does not start a complete sequence, or a lead whose sequence runs past the
        // end, becomes U+FFFD and advances one byte.
        uint32_t c = 0xFFFD;
        size_t n = 1;
        if (b < 0x80)
            c = b;
        else if ((b >> 5) == 6 && i + 1 < text.size())
            c = ((b & 0x1F) << 6) | (uint8_t(text[i + 1]) & 0x3F), n = 2;
        else if ((b >> 4) == 14 && i + 2 < text.size())
            c = ((b & 0x0F) << 12) | ((uint8_t(text[i + 1]) & 0x3F) << 6) | (uint8_t(text[i + 2]) & 0x3F),
            n = 3;
        else if ((b >> 3) == 30 && i + 3 < text.size())
            c = ((b & 0x07) << 18) | ((uint8_t(text[i + 1]) & 0x3F) << 12) |
                ((uint8_t(text[i + 2]) & 0x3F) << 6) | (uint8_t(text[i + 3]) & 0x3F),
            n = 4;
        i += n;
        // Code points above the basic plane become a surrogate pair: 0x1F600 gives 0xD83D then
        // 0xDE00.
        if (c >= 0x10000)
        {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out += char16_t(c);
    }
    return out;
}

ImporterHost* ImporterHost::current()
{
    return s_current.load();
}

ImporterHost::ImporterHost(ImporterHostOptions options) : m_options(std::move(options))
{
    ImporterHost* none = nullptr;
    // A second host is journaled but still built; s_current keeps the first host, so load refuses
    // to run for this one.
    if (!s_current.compare_exchange_strong(none, this))
        m_journal.violation("process.second_host", "another importer host lives in this process");
    m_services = setUpProcess(m_options, m_faults, m_suites, m_journal);
    // These faults change the frame options before m_ppix is configured with them, so they apply
    // to every frame of the run.
    if (m_faults.has("ppix.negative_rowbytes"))
        m_options.frames.negativeRowBytes = true;
    if (m_faults.has("cache.off"))
        m_options.frames.cacheOff = true;
    m_ppix.configure(m_options.frames);
    m_memFuncs = *importerMemoryFuncs();
    m_utilFuncs = *importerUtilFuncs();
    // Under the memfuncs.null fault the plug-in receives a suites record without memory functions.
    m_piSuites = {m_options.interfaceVersion, 0, m_faults.has("memfuncs.null") ? nullptr : &m_memFuncs,
                  &m_utilFuncs};
    m_stdParms = {m_options.interfaceVersion, 0, &m_piSuites};
    m_nextImporterID = m_options.importerID;
    registerSuites();
}

ImporterHost::~ImporterHost()
{
    // Destroying a started host that never shut down still sends imShutdown, so the end-of-run
    // checks run before the module is unloaded.
    if (m_started && !m_shutDown && m_module)
        shutdown();
    m_module.reset();
    m_services = {};
    ImporterHost* self = this;
    // Clears the slot only if it still names this host, so destroying a rejected second host
    // leaves the first one registered.
    s_current.compare_exchange_strong(self, nullptr);
}

void ImporterHost::registerSuites()
{
    registerImporterSuites(m_suites);
}

bool ImporterHost::load()
{
    // Only the current host may load, which keeps two hosts from driving the same plug-in image.
    if (current() != this)
        return false;
    const auto folder = pluginLocation();
    if (!folder)
        return false;
    const auto path = std::filesystem::absolute(*folder / m_options.pluginFile);
    // A library still mapped from an earlier host would keep its static state, so opening it again
    // is refused.
    if (LoadedModule::isResident(path))
    {
        m_journal.violation("process.plugin_resident", path.string() + " is still loaded in this process");
        return false;
    }
    std::string error;
    m_module = LoadedModule::open(path, error);
    if (!m_module)
    {
        m_journal.violation("load.failed", error);
        return false;
    }
    // The path of the image that actually holds the entry symbol is used when it can be found;
    // otherwise the opened path is used.
    m_modulePath = moduleOf(m_module->symbol(host::kImporterEntryName));
    m_entry = reinterpret_cast<xImportEntryFunc>(m_module->symbol(host::kImporterEntryName));
    if (!m_entry)
    {
        m_journal.violation("load.no_entry", path.string() + " exports no xImportEntry");
        m_module.reset();
        return false;
    }
    if (m_modulePath.empty())
        m_modulePath = path.string();
    checkExports();
    return true;
}

std::optional<std::filesystem::path> ImporterHost::pluginLocation()
{
    // Without install the plug-in folder is used as it is; with install, the plug-in and its
    // companion files are copied into a simulated install tree below systemRoot and loaded from
    // there.
    if (!m_options.install)
        return m_options.pluginFolder;
    if (m_options.systemRoot.empty())
    {
        m_journal.violation("install.no_root", "an installed copy needs a system root");
        return std::nullopt;
    }
    const std::filesystem::path adobe = m_options.systemRoot / "Program Files/Adobe";
    const std::filesystem::path target = adobe / "Common/Plug-ins/7.0/MediaCore/Corvanta";
    std::error_code error;
    for (const auto& folder : {target, adobe / "Adobe Premiere Pro 2020/Plug-Ins",
                               adobe / "Adobe After Effects 2020/Support Files/Plug-Ins"})
        std::filesystem::create_directories(folder, error);
    for (const std::string& name :
         {m_options.pluginFile, std::string("Corvanta_Source_Settings.aex"),
          std::string("Corvanta_Layer_Settings.aex"), std::string("BlackmagicRawAPI.dll"),
          std::string("cudart64_102.dll"), std::string("Corvanta")})
    {
        const auto source = m_options.pluginFolder / name;
        // Once any step fails, `error` stays set and every later copy is skipped; companion files
        // missing from the plug-in folder are simply not copied.
        if (!error && std::filesystem::exists(source, error))
            std::filesystem::copy_file(source, target / name,
                                       std::filesystem::copy_options::overwrite_existing, error);
    }
    if (error)
    {
        m_journal.violation("install.failed", target.string() + ": " + error.message());
        return std::nullopt;
    }
    return target;
}

void ImporterHost::checkExports()
{
    std::string error;
    const auto elf = ElfReader::open(m_module->path(), error);
    if (!elf)
    {
        m_journal.violation("load.unreadable", error);
        return;
    }
    // Only the entry point may be exported; every other dynamic symbol, and every GNU unique
    // symbol, is journaled.
    const auto report = hostsim::checkExports(elf->dynamicSymbols(), {host::kImporterEntryName});
    for (const auto& name : report.unexpected)
        m_journal.violation("load.extra_export", name);
    for (const auto& name : report.gnuUnique)
        m_journal.violation("load.gnu_unique", name);
}

int32_t ImporterHost::call(int32_t selector, intptr_t param1, intptr_t param2)
{
    if (!m_entry)
    {
        m_journal.violation("entry.not_loaded", selectorText(selector));
        return -1;
    }
    // A call after shutdown still reaches the plug-in; it is only journaled.
    if (m_shutDown)
        m_journal.violation("entry.after_shutdown", selectorText(selector));
    const std::string what = "xImportEntry " + selectorText(selector);
    m_journal.call("call.xImportEntry", selectorText(selector));
    m_threads.check(what, selectorThread(selector));
    int32_t result = -1;
    {
        // The watchdog guard, the plug-in scope and the heap bracket all end with this block,
        // before the result is journaled.
        auto scope = m_services.watchdog->guard(what);
        PluginCallScope inPlugin(m_modulePath);
        m_heap.beginCall();
        try
        {
            result = m_entry(selector, m_stdParmsActive, param1, param2);
        }
        catch (...)
        {
            m_journal.violation("entry.exception", what);
        }
        // Runs whether or not the entry threw, so every beginCall is paired with an endCall.
        m_heap.endCall(what);
    }
    m_journal.note("result.xImportEntry", selectorText(selector) + " -> " + std::to_string(result));
    return result;
}

int32_t ImporterHost::start()
{
    if (!m_module && !load())
        return -1;
    m_started = true;
    // The descriptors open before imInit are the baseline that endOfRunChecks compares against.
    m_descriptorsAtStart = openDescriptors();
    m_importInfo = {};
    // start answers imInit's result, but the format, pixel-format and imGetSupports8 queries run
    // whatever it is.
    const int32_t result = call(imInit, reinterpret_cast<intptr_t>(&m_importInfo), 0);
    m_formats.clear();
    for (int i = 0; i < kMaxFormats; ++i)
    {
        imIndFormatRec format{};
        const int32_t r = call(imGetIndFormat, i, reinterpret_cast<intptr_t>(&format));
        // The first answer other than imNoErr ends the list, so at most kMaxFormats formats are
        // kept.
        if (r != imNoErr)
            break;
        for (const auto& [text, size] :
             {std::pair{format.formatName, sizeof format.formatName},
              std::pair{format.formatShortName, sizeof format.formatShortName},
              std::pair{format.platformExtension, sizeof format.platformExtension}})
            if (std::memchr(text, 0, size) == nullptr)
                m_journal.violation("buffer.unterminated", "format " + std::to_string(i));
        m_formats.push_back(format);
    }
    m_pixelFormats.clear();
    for (int i = 0; i < kMaxFormats; ++i)
    {
        imIndPixelFormatRec pixelFormat{};
        if (call(imGetIndPixelFormat, i, reinterpret_cast<intptr_t>(&pixelFormat)) != imNoErr)
            break;
        m_pixelFormats.push_back(pixelFormat.outPixelFormat);
    }
    const int32_t supports = call(imGetSupports8, 0, 0);
    if (supports != imSupports8)
        m_journal.warning("importer.supports8", "imGetSupports8 answered " + std::to_string(supports));
    return result;
}

int32_t ImporterHost::askPrefs(HostFile& file)
{
    switch (m_options.prefsMode)
    {
    case PrefsMode::None:
        file.prefs = nullptr;
        return imNoErr;
    case PrefsMode::Stored:
    {
        // The stored prefs are copied into a block the host owns; when they are empty, the block
        // is made but nothing is copied.
        void* block = m_heap.newPtr(m_options.storedPrefs.size(), "host");
        if (!m_options.storedPrefs.empty())
            std::memcpy(block, m_options.storedPrefs.data(), m_options.storedPrefs.size());
        m_heap.giveToHost(block);
        file.prefs = block;
        return imNoErr;
    }
    case PrefsMode::Fresh:
        break;
    }
    // Fresh prefs take two imGetPrefs8 calls: an empty record asks for the length, then a
    // host-owned block of that length is handed over to be filled.
    imGetPrefsRec sizeRequest{};
    int32_t result = call(imGetPrefs8, 0, reinterpret_cast<intptr_t>(&sizeRequest));
    // A failed query, or a length of zero or less, returns at once and leaves file.prefs
    // untouched.
    if (result != imNoErr || sizeRequest.prefsLength <= 0)
        return result;
    void* block = m_heap.newPtr(size_t(sizeRequest.prefsLength), "host");
    m_heap.giveToHost(block);
    imGetPrefsRec fill{block, sizeRequest.prefsLength, 0};
    result = call(imGetPrefs8, 0, reinterpret_cast<intptr_t>(&fill));
    file.prefs = block;
    return result;
}

std::u16string ImporterHost::hostPathOf(const std::filesystem::path& clip) const
{
    const std::u16string absolute = toUtf16(std::filesystem::absolute(clip).string());
    switch (m_options.pathForm)
    {
    case PathForm::Extended:
        return u"\\\\?\\" + absolute;
    case PathForm::NoPrefix:
        return absolute;
    case PathForm::Short:
        return u"\\\\?";
    case PathForm::Long:
        return u"\\\\?\\" + absolute + u"/" + std::u16string(2100, u'x');
    case PathForm::Unc:
        return u"\\\\?\\UNC\\" + absolute.substr(1);
    }
    return absolute;
}

int32_t ImporterHost::open(HostFile& file)
{
    file.hostPath = hostPathOf(file.clip);
    imFileOpenRec8 record{};
    record.path = file.hostPath.c_str();
    // Both the record and the file's reference start at the invalid handle until imOpenFile8 sets
    // them.
    record.fileRef = imInvalidHandleValue;
    file.fileRef = imInvalidHandleValue;
    file.openResult =
        call(imOpenFile8, reinterpret_cast<intptr_t>(&file.fileRef), reinterpret_cast<intptr_t>(&record));
    // The file type is checked only after a successful open.
    if (file.openResult == imNoErr && record.fileType != host::kBrawFileType)
        m_journal.warning("open.file_type", "file type " + host::fourCCText(record.fileType));
    return file.openResult;
}

int32_t ImporterHost::info(HostFile& file)
{
    if (file.hostPath.empty())
        file.hostPath = hostPathOf(file.clip);
    imFileAccessRec8 access{};
    access.path = file.hostPath.c_str();
    file.info = std::make_unique<imFileInfoRec8>();
    std::memset(file.info.get(), 0, sizeof(imFileInfoRec8));
    // A file keeps the first ID it is given; each new file takes the next ID, counting up from the
    // options' starting value.
    if (file.importerID == 0)
        file.importerID = m_nextImporterID++;
    file.info->importerID = file.importerID;
    file.info->privateData = file.privateData;
    file.info->prefs = file.prefs;
    file.info->pluginID = m_options.pluginID;
    // Under the info.plugin_id fault, the fault's code replaces the plug-in ID.
    if (const auto fault = m_faults.fire("info.plugin_id"))
        file.info->pluginID = int32_t(fault->code);
    // Reading info restarts the audio cursor that importAudio uses for positions below zero.
    file.nextAudioSample = 0;
    file.infoResult =
        call(imGetInfo8, reinterpret_cast<intptr_t>(&access), reinterpret_cast<intptr_t>(file.info.get()));
    file.privateData = file.info->privateData;
    // If the importer swapped the prefs block, the old block must already be disposed, and the new
    // one becomes host-owned.
    if (file.info->prefs != file.prefs)
    {
        if (file.prefs && m_heap.isLivePtr(file.prefs))
            m_journal.violation("prefs.old_not_disposed",
                                "imGetInfo8 replaced the prefs block without disposing it");
        if (file.info->prefs)
            m_heap.giveToHost(file.info->prefs);
    }
    file.prefs = file.info->prefs;
    char16_t matchName[host::kMatchNameCapacity];
    host::readMatchName(*file.info, matchName);
    // The match name must end with a NUL within its fixed capacity.
    if (std::find(std::begin(matchName), std::end(matchName), char16_t(0)) == std::end(matchName))
        m_journal.violation("buffer.unterminated", "file-info match name");
    return file.infoResult;
}

int32_t ImporterHost::timeInfo(HostFile& file, imTimeInfoRec8& out)
{
    std::memset(&out, 0, sizeof out);
    out.privateData = file.privateData;
    return call(imGetTimeInfo8, 0, reinterpret_cast<intptr_t>(&out));
}

std::vector<std::pair<int32_t, int32_t>> ImporterHost::frameSizes(HostFile& file, int32_t& last)
{
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int32_t index = 0; index < kMaxFormats; ++index)
    {
        imPreferredFrameSizeRec record{};
        record.privateData = file.privateData;
        record.inIndex = index;
        // imIterateFrameSizes asks for another index; imNoErr ends the list with that size
        // included; any other answer stops without it. Answers of Iterate, Iterate and then NoErr
        // give three sizes, and `last` holds the final answer.
        last = call(imGetPreferredFrameSize, reinterpret_cast<intptr_t>(&record), 0);
        if (last != imNoErr && last != imIterateFrameSizes)
            break;
        sizes.emplace_back(record.outWidth, record.outHeight);
        if (last == imNoErr)
            break;
    }
    return sizes;
}

int32_t ImporterHost::analysis(HostFile& file, int32_t bufferSize, std::string& text)
{
    constexpr size_t kGuard = 16;
    // The buffer gets 16 guard bytes of 0x5A past bufferSize, and a changed guard byte shows the
    // importer wrote beyond the size it was told. A negative size counts as 0.
    std::vector<char> buffer(size_t(std::max(bufferSize, 0)) + kGuard, char(0x5A));
    imAnalysisRec record{};
    record.privateData = file.privateData;
    record.bufferSize = bufferSize;
    record.buffer = buffer.data();
    const int32_t result = call(imAnalysis, 0, reinterpret_cast<intptr_t>(&record));
    for (size_t i = size_t(std::max(bufferSize, 0)); i < buffer.size(); ++i)
        if (buffer[i] != char(0x5A))
        {
            m_journal.violation("buffer.overrun", "imAnalysis wrote past the host buffer");
            break;
        }
    // The text ends at the first NUL inside the given size; when there is none, the whole buffer
    // is taken, and on success this is journaled.
    const auto end = std::find(buffer.begin(), buffer.begin() + std::max(bufferSize, 0), '\0');
    if (result == imNoErr && end == buffer.begin() + std::max(bufferSize, 0))
        m_journal.violation("buffer.unterminated", "imAnalysis text has no terminator inside the buffer");
    text.assign(buffer.begin(), end);
    return result;
}

int32_t ImporterHost::sourceSettingsRecordSize(int32_t size)
{
    const auto fault = m_faults.fire("sscommand.size");
    if (!fault)
        return size;
    // The sscommand.size fault replaces the real size with the fault's size parameter, or with the
    // shorter record when that parameter is absent.
    return fault->has("size") ? int32_t(std::strtol(fault->param("size").c_str(), nullptr, 10))
                              : kShortSourceSettingsRecord;
}

int32_t ImporterHost::sourceSettingsCommand(HostFile& file, std::vector<uint8_t>& record,
                                            void** recordPointer)
{
    if (file.hostPath.empty())
        file.hostPath = hostPathOf(file.clip);
    // A negative faulted size is clamped to an empty record.
    const int32_t size = std::max(sourceSettingsRecordSize(int32_t(record.size())), 0);
    void** handle = m_heap.newHandle(size_t(size), "host");
    m_heap.giveToHost(handle);
    void* const block = *handle;
    // Only the bytes both sizes share are copied in and out, so a faulted size larger or smaller
    // than `record` stays within it.
    const size_t common = std::min(size_t(size), record.size());
    std::memcpy(block, record.data(), common);
    const int32_t result = sendSourceSettingsCommand(file.hostPath, handle, size);
    *recordPointer = *handle == block ? record.data() : *handle;
    std::memcpy(record.data(), block, common);
    *handle = block;
    m_heap.disposeHandle(handle);
    return result;
}

int32_t ImporterHost::sendSourceSettingsCommand(const std::u16string& hostPath, void** handle, int32_t size)
{
    imFileAccessRec8 access{};
    access.path = hostPath.c_str();
    void* noRecord = nullptr;
    imPerformSourceSettingsCommandRec command{handle, size, 0};
    if (m_faults.fire("sscommand.null_handle"))
        command.sourceSettingsData = nullptr;
    else if (m_faults.fire("sscommand.null_record"))
        command.sourceSettingsData = &noRecord;
    // A record counts as bad when its size differs from the expected one or when the handle or the
    // block it names is null; answering imNoErr to a bad record is journaled.
    const bool bad =
        size != kSourceSettingsRecordSize || !command.sourceSettingsData || !*command.sourceSettingsData;
    const int32_t result = call(imPerformSourceSettingsCommand, reinterpret_cast<intptr_t>(&access),
                                reinterpret_cast<intptr_t>(&command));
    if (bad && result == imNoErr)
        m_journal.violation(
            "sscommand.bad_record_accepted",
            "imPerformSourceSettingsCommand answered 0 to a record of " + std::to_string(size) + " bytes" +
                (command.sourceSettingsData ? "" : " without a handle") +
                (command.sourceSettingsData == &noRecord ? " with a null record pointer" : ""));
    return result;
}

int32_t ImporterHost::fileList(HostFile& file, std::vector<std::u16string>& paths)
{
    imQueryInputFileListRec record{};
    record.privateData = file.privateData;
    // Two calls: the first with no array learns numOutFilePaths, the second passes one empty
    // PrSDKString per path for the importer to fill, and each is read back through stringText.
    int32_t result = call(imQueryInputFileList, reinterpret_cast<intptr_t>(&record), 0);
    if (result != imNoErr || record.numOutFilePaths <= 0)
        return result;
    std::vector<PrSDKString> strings(size_t(record.numOutFilePaths), PrSDKString{0, 0});
    record.outContentStateFilePaths = strings.data();
    result = call(imQueryInputFileList, reinterpret_cast<intptr_t>(&record), 0);
    paths.clear();
    for (const auto& s : strings)
        paths.push_back(stringText(s));
    return result;
}

int32_t ImporterHost::close(HostFile& file)
{
    const int32_t result = call(imCloseFile, reinterpret_cast<intptr_t>(&file.fileRef),
                                reinterpret_cast<intptr_t>(file.privateData));
    // The private data handle must be gone only after a successful close; the private data is then
    // cleared, so later calls pass null.
    if (result == imNoErr)
    {
        if (file.privateData && m_heap.isLiveHandle(reinterpret_cast<void**>(file.privateData)))
            m_journal.violation("close.private_data_kept", "imCloseFile left the private data alive");
        file.privateData = nullptr;
    }
    return result;
}

int32_t ImporterHost::importAudio(HostFile& file, uint32_t frames, int32_t channels,
                                  std::vector<std::vector<float>>& out, int64_t position)
{
    // Each channel gets `frames` floats plus the sentinel tail, all set to the sentinel, and its
    // capacity is registered so channelCapacity can answer suites called during the import.
    std::vector<std::vector<float>> buffers(size_t(std::max(channels, 0)),
                                            std::vector<float>(frames + kAudioSentinels, kAudioSentinel));
    std::vector<float*> pointers;
    {
        std::lock_guard lock(m_mutex);
        for (auto& b : buffers)
        {
            pointers.push_back(b.data());
            m_channels[b.data()] = frames;
        }
    }
    imImportAudioRec7 record{};
    record.position = position;
    record.size = frames;
    record.buffer = pointers.data();
    record.privateData = file.privateData;
    const int32_t result = call(ImportAudio7, 0, reinterpret_cast<intptr_t>(&record));
    {
        std::lock_guard lock(m_mutex);
        // Capacities are removed once the call returns, so later lookups on these buffers answer
        // nothing.
        for (auto* p : pointers)
            m_channels.erase(p);
    }
    // The clip's sample frames in the block, which the importer must have written; a block running past the
    // clip's end leaves the rest to the host.
    const int64_t total = file.info ? int64_t(file.info->audioNumSampleFrames) : 0;
    // The host's record is packed: its fields are copied out, never bound to a reference.
    const int32_t clipChannelCount = file.info ? int32_t{file.info->audioNumChannels} : 0;
    const size_t clipChannels = size_t(std::max(clipChannelCount, 0));
    // A negative position continues from the cursor: with 1000 clip frames, the cursor at 900 and
    // 256 frames asked, 100 frames are owed and the cursor moves to 1000.
    const int64_t start = position < 0 ? file.nextAudioSample : position;
    const auto owed = size_t(std::clamp<int64_t>(total - start, 0, frames));
    file.nextAudioSample = std::min<int64_t>(total, start + int64_t(frames));
    for (size_t c = 0; c < buffers.size(); ++c)
    {
        // A changed float in the sentinel tail means the importer wrote past `frames` in this
        // channel.
        for (size_t i = frames; i < buffers[c].size(); ++i)
            if (buffers[c][i] != kAudioSentinel)
            {
                m_journal.violation("audio.sentinel", "channel " + std::to_string(c) +
                                                          " written past frame " + std::to_string(frames));
                break;
            }
        const auto unwritten =
            std::count(buffers[c].begin(), buffers[c].begin() + long(owed), kAudioSentinel);
        // Unwritten owed frames count only for channels the clip has, and only when the import
        // succeeded.
        if (result == imNoErr && c < clipChannels && unwritten > 0)
            m_journal.violation("audio.unwritten", "channel " + std::to_string(c) + ": " +
                                                       std::to_string(unwritten) + " of " +
                                                       std::to_string(owed) + " clip sample frames from " +
                                                       std::to_string(start) + " never written");
        // The sentinel tail is cut off before the buffers go to the caller.
        buffers[c].resize(frames);
    }
    out = std::move(buffers);
    return result;
}

int32_t ImporterHost::createReader(HostFile& file, HostReader& reader)
{
    imAsyncImporterCreationRec record{};
    record.privateData = file.privateData;
    const int32_t result = call(imCreateAsyncImporter, reinterpret_cast<intptr_t>(&record), 0);
    reader.entry = record.outAsyncEntry;
    reader.reader = record.outAsyncPrivateData;
    // A successful creation must give an entry that lies inside the loaded module.
    if (result == imNoErr &&
        (!reader.entry || !m_module->contains(reinterpret_cast<const void*>(reader.entry))))
        m_journal.violation("reader.entry_outside",
                            "the reader's entry does not lie in the importer's image");
    return result;
}

int32_t ImporterHost::asyncCall(HostReader& reader, int32_t selector, void* block)
{
    // With no reader entry, no call is made and -1 is answered.
    if (!reader.entry)
        return -1;
    if (m_shutDown)
        m_journal.violation("entry.after_shutdown", "xAsyncImportEntry " + selectorText(selector));
    const std::string what = "xAsyncImportEntry " + selectorText(selector);
    m_threads.check(what, EntryThread::AnyHost);
    int32_t result = -1;
    // Unlike call, an async call is neither journaled as a call nor bracketed on the heap; it only
    // gets the thread check, the watchdog and the plug-in scope.
    auto scope = m_services.watchdog->guard(what);
    PluginCallScope inPlugin(m_modulePath);
    try
    {
        result = reader.entry(selector, block);
    }
    catch (...)
    {
        m_journal.violation("entry.exception", what);
    }
    return result;
}

int64_t ImporterHost::frameTime(const HostFile& file, int64_t frame) const
{
    const int32_t scale = file.info ? int32_t(file.info->timeScale) : 0;
    const int32_t size = file.info ? int32_t(file.info->sampleSize) : 1;
    if (scale <= 0)
        return 0;
    // Frame time in ticks is frame × ticksPerSecond × sampleSize / timeScale: at 1000 ticks per
    // second, timeScale 24 and sampleSize 1, frame 48 is 2000 ticks. With no info or a scale of
    // zero or less, the time is 0.
    return frame * m_options.ticksPerSecond * size / scale;
}

namespace
{
void fillSourceRecord(imSourceVideoRec& record, void* reader, int64_t time, imFrameFormat* format,
                      PPixHand* out, const HostFile& file, int32_t prefsLength, int32_t renderContext)
{
    record.inPrivateData = reader;
    record.inFrameTime = time;
    record.inFrameFormats = format;
    // One format when one is given, otherwise zero formats.
    record.inNumFrameFormats = format ? 1 : 0;
    record.outFrame = out;
    record.inPrefs = file.prefs;
    record.inPrefsSize = prefsLength;
    record.inRenderContext = renderContext;
}
} // namespace

int32_t ImporterHost::initiateRead(HostReader& reader, HostFile& file, int64_t frame, imFrameFormat format)
{
    aiAsyncRequest block{};
    // The prefs length is the heap's record of the block's size, and 0 when the heap does not know
    // the block.
    const int32_t prefsLength = file.prefs ? int32_t(m_heap.ptrSize(file.prefs).value_or(0)) : 0;
    // An initiated read asks for no frame back; the request also names the reader in its own
    // private data.
    fillSourceRecord(block.inSourceRec, reader.reader, frameTime(file, frame), &format, nullptr, file,
                     prefsLength, m_options.renderContext);
    block.inPrivateData = reader.reader;
    return asyncCall(reader, aiInitiateAsyncRead, &block);
}

HostFrame ImporterHost::getFrame(HostReader& reader, HostFile& file, int64_t frame, imFrameFormat format)
{
    return getFrameAt(reader, file, frameTime(file, frame), format);
}

HostFrame ImporterHost::getFrameAt(HostReader& reader, HostFile& file, int64_t time, imFrameFormat format)
{
    HostFrame got;
    imSourceVideoRec record{};
    PPixHand out = nullptr;
    const int32_t prefsLength = file.prefs ? int32_t(m_heap.ptrSize(file.prefs).value_or(0)) : 0;
    fillSourceRecord(record, reader.reader, time, &format, &out, file, prefsLength, m_options.renderContext);
    got.result = asyncCall(reader, aiGetFrame, &record);
    // Success without a frame is journaled, and nothing is delivered.
    if (got.result == imNoErr && !out)
        m_journal.violation("ppix.null_delivery", "GetFrame answered 0 without a frame");
    // A frame is read and disposed only when takeDelivered accepts it against the format asked
    // for.
    if (out && m_ppix.takeDelivered(out, &format, 1))
    {
        got.delivered = true;
        got.format = m_ppix.formatOf(out).value_or(imFrameFormat{});
        if (m_options.readBackFrames)
            got.pixels = m_ppix.packedPixels(out);
        m_ppix.dispose(out);
    }
    return got;
}

std::vector<uint8_t> HostFrame::upright() const
{
    const int32_t rows = format.inFrameHeight; // a field of a packed record: read, never bound to a reference
    const size_t height = size_t(std::max(rows, 0));
    // With no rows, or a pixel count that does not divide evenly into rows, the pixels come back
    // unchanged.
    if (height == 0 || pixels.size() % height != 0)
        return pixels;
    const size_t row = pixels.size() / height;
    std::vector<uint8_t> out(pixels.size());
    for (size_t y = 0; y < height; ++y)
        std::memcpy(out.data() + row * y, pixels.data() + row * (height - 1 - y), row);
    return out;
}

int32_t ImporterHost::closeReader(HostReader& reader)
{
    // aiClose receives the reader's private data as its block; the reader is then cleared, so
    // later async calls on it answer -1.
    const int32_t result = asyncCall(reader, aiClose, reader.reader);
    reader = {};
    return result;
}

std::unique_ptr<HostFile> ImporterHost::openClip(const std::filesystem::path& clip)
{
    // The importer is started on first use; a failed start gives no file.
    if (!m_started && start() != imNoErr)
        return nullptr;
    auto file = std::make_unique<HostFile>();
    file->clip = clip;
    // The results of these steps are not returned: open and info keep theirs in openResult and
    // infoResult, and the prefs answer is dropped.
    askPrefs(*file);
    open(*file);
    info(*file);
    return file;
}

int32_t ImporterHost::shutdown()
{
    const int32_t result = call(imShutdown, 0, 0);
    // The host and the suites are marked shut down only after imShutdown returns, so suite calls
    // made during imShutdown still count as in-run.
    m_shutDown = true;
    m_suites.setShutDown(true);
    endOfRunChecks();
    return result;
}

void ImporterHost::endOfRunChecks()
{
    std::set<SuiteKey> tolerated;
    // When the options allow it, an unbalanced AppInfo suite at its expected version is not
    // reported.
    if (m_options.tolerateAppInfoLeak)
        tolerated.insert({host::kAppInfoSuite, host::kAppInfoSuiteVersion});
    m_suites.reportUnbalanced(tolerated);
    reportUnusedFaults(m_faults, m_journal);
    m_ppix.finish();
    m_heap.checkGuards();
    m_heap.reportLeaks();
    for (const auto& [descriptor, target] : openDescriptors())
    {
        const auto before = m_descriptorsAtStart.find(descriptor);
        // A descriptor absent at start, or now naming another target, is warned about; descriptors
        // closed since start are not.
        if (before == m_descriptorsAtStart.end() || before->second != target)
            m_journal.warning("fd.left_open", "descriptor " + std::to_string(descriptor) + ": " + target);
    }
}

void ImporterHost::addEvent(ErrorEvent event)
{
    // The event is journaled before it is stored; the text part appears only when the event has
    // text.
    m_journal.message("error_suite.event", "type " + std::to_string(event.type) + ": " + toUtf8(event.title) +
                                               (event.text.empty() ? "" : " | " + toUtf8(event.text)));
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
}

void ImporterHost::addRegistration(RegisteredFile file)
{
    m_journal.call("registration", file.path);
    std::lock_guard lock(m_mutex);
    m_registrations.push_back(std::move(file));
}

std::vector<ErrorEvent> ImporterHost::errorEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<RegisteredFile> ImporterHost::registeredFiles() const
{
    std::lock_guard lock(m_mutex);
    return m_registrations;
}

PrSDKString ImporterHost::allocateString(std::u16string text)
{
    std::lock_guard lock(m_mutex);
    // Each string gets the next ID and keeps it for the host's lifetime; its second field is
    // always 0.
    const uint64_t id = m_nextString++;
    m_strings[id] = std::move(text);
    return {id, 0};
}

std::u16string ImporterHost::stringText(const PrSDKString& string) const
{
    const uint64_t id = string.id;
    std::lock_guard lock(m_mutex);
    const auto found = m_strings.find(id);
    // An unknown ID answers an empty string.
    return found == m_strings.end() ? std::u16string() : found->second;
}

std::optional<size_t> ImporterHost::channelCapacity(const float* buffer) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_channels.find(buffer);
    // A buffer that importAudio has not registered, or has already unregistered, answers no
    // capacity.
    return found == m_channels.end() ? std::nullopt : std::optional<size_t>(found->second);
}
} // namespace hostsim
