/*
 * Builds, restores and disposes an effect instance's sequence data. `InitSequence` allocates a
 * host handle, constructs a live EffectManager_AE in it and fills it from the source clip's
 * description. In Premiere Pro that description is asked of the importer; in After Effects the
 * manager reads it from the clip. Any stored flat record is then applied over it and the handle
 * goes to the host. `SequenceReSetup` keeps a sound live model, reloads a readable flat record,
 * and disposes and rebuilds anything else. `SequenceSetdown` disposes the handle, and
 * `SequenceSetup` is a setdown followed by a fresh `InitSequence`.
 */
#include "SequenceData.h"

#include "DataHandles.h"
#include "EffectFramework.h"
#include "FlatEffectDataLoading.h"
#include "HostApplication.h"
#include "LayerSource.h"
#include "LayerTiming.h"
#include "Manager.h"
#include "ModelToParams.h"
#include "RecordText.h"
#include "SourceSettingsInitialization.h"
#include "StringUtils.h"
#include "SuiteHandler.h"
#include "UserMessages.h"
#include "com/ComPtr.h"
#include "dnLogging.h"
#include "host/effect/pf_suites.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kSourceFile = "CV_Settings_AE_SDK";
constexpr const char* kUtilsSourceFile = "CV_Settings_AE_SDK_Utils";

// True only for Premiere Pro and After Effects; for any other host, set-up fails and setdown and
// re-setup do nothing.
bool hostActs(const PF_InData* in_data)
{
    const HostApp host = hostAppOf(in_data);
    return host == HostApps::PremierePro || host == HostApps::AfterEffects;
}

// A stored value that its slider cannot hold (an earlier release saved a sidecar's value far past the slider,
// a record edited by hand) is brought to the slider's nearest end, so that it is saved again inside; the user
// is told, with the value the record held. The sliders follow at the first parameter update.
std::wstring fitStoredValuesToSliders(EffectManager_AE& model)
{
    // Each Custom set's fits are joined with " - ", e.g. "Custom A : … - Custom B : …". The clip's
    // file name is prefixed only when there is something to tell and the name is not empty; an
    // empty result means no value moved.
    std::wstring told;
    for (const DecodeUsing set : {DecodeUsing::CustomA, DecodeUsing::CustomB})
        if (const std::vector<SliderFit> fits = fitSlidersToTheirRanges(model, set); !fits.empty())
            told += (told.empty() ? L"" : L" - ") +
                    std::wstring(set == DecodeUsing::CustomA ? L"Custom A : " : L"Custom B : ") +
                    fitText(fits, true);
    const std::wstring clip = model.getClipFileName();
    return told.empty() || clip.empty() ? told : clip + L" - " + told;
}

const PF_HandleSuite2& handleSuite(SuiteHandler& suites)
{
    return suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2);
}

// A handle made for the instance, disposed when the instance does not take it.
class NewHandle
{
public:
    // Owns a freshly made handle until `release` hands it out. The destructor disposes only a
    // handle still held, so a null handle or a released one is left alone.
    NewHandle(const PF_HandleSuite2& handles, PF_Handle handle) : m_handles(handles), m_handle(handle) {}
    NewHandle(const NewHandle&) = delete;
    NewHandle& operator=(const NewHandle&) = delete;
    ~NewHandle()
    {
        if (m_handle != nullptr)
            m_handles.host_dispose_handle(m_handle);
    }
    PF_Handle handle() const { return m_handle; }
    // Returns the handle and leaves null behind, so the destructor no longer disposes a handle the
    // host now owns.
    PF_Handle release() { return std::exchange(m_handle, nullptr); }

private:
    const PF_HandleSuite2& m_handles;
    PF_Handle m_handle;
};

// The file path and clip ID are reported only when `hasReachedTheImporter` is nonzero; a null
// record gets a single line.
std::wstring importerReport(const SourceSettingsInitData* rec)
{
    std::wstring report = L"PerformSourceSettingsCommand Done :\n";
    if (rec == nullptr)
        return report + L"    - ImporterParams is nullptr\n";
    report += L"    - hasReachedTheImporter : " + std::to_wstring(rec->hasReachedTheImporter) + L"\n";
    if (rec->hasReachedTheImporter != 0)
        report += L"    - Filepath : " + corvanta::records::fieldToWide(rec->filepath) +
                  L"\n    - ClipID : " + std::to_wstring(rec->clipID) + L"\n";
    return report;
}

// The importer fills the record through the source-settings command. With no `checkImporterAnswer`
// handler, the answer is taken as success without any check.
ResultStatus premiereInitData(const EffectHandlers& handlers, SourceSettingsInitData** record,
                              uint8_t* initDataFlag, const FlatEffectData* flat, PF_InData* in_data,
                              PF_OutData* out_data)
{
    askImporterForDescription(record, in_data, out_data);
    if (handlers.checkImporterAnswer == nullptr)
        return {};
    return handlers.checkImporterAnswer(*record, initDataFlag, flat);
}

// Steps, in order: the manager must exist and not be in error, the source path is read and its
// extension checked, then the offline and online cases split. An offline source is rebuilt from
// stored flat data. An online source is added to the manager and its record read from the clip,
// and only that path sets `initDataFlag`.
ResultStatus afterEffectsInitData(PF_Err& err, SourceSettingsInitData** record, uint8_t* initDataFlag,
                                  const FlatEffectData* flat, PF_InData* in_data)
{
    constexpr const char* function = "getSourceSettingsInitData";
    dnBRAW_Manager* manager = theManager();
    if (manager == nullptr)
        return makeFailure(L"Global Manager is nullptr !");
    // A manager that has already failed answers with its stored error rather than trying again.
    if (manager->m_errorInfo.failed)
        return manager->m_errorInfo;
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"    - Getting Source Filepath");
    std::wstring path;
    ResultStatus status = AE_getSourceFilePath(err, path, in_data);
    if (status.failed)
    {
        DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function, status.message);
        return status;
    }
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"    - Source Filepath : " + path);
    // Case-sensitive suffix test: "clip.braw" passes, "clip.BRAW" fails, and a path of four
    // characters or fewer fails before the compare.
    if (path.size() <= 4 || path.compare(path.size() - 5, 5, L".braw") != 0)
    {
        DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function, L"Source extension is not BRAW !");
        return makeFailure(
            L"The source file where the effect is applied is not a braw file. BRAW Source Settings "
            L"effect supports only braw files sources.");
    }
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"Testing is Source is offline");
    // An offline source cannot be opened. The record is rebuilt from the camera name and analog
    // gain that the stored flat data carries.
    if (AE_isSourceMissing(err, in_data))
    {
        if (*record != nullptr && flat != nullptr && !boundedCameraName(flat->cameraName).empty())
        {
            SourceSettingsInitData& rec = **record;
            const std::string camera = boundedCameraName(flat->cameraName);
            rec.rebuiltByEffect = 1;
            std::memset(rec.filepath, 0, sizeof(rec.filepath));
            // The path is copied unit by unit into the char16_t field and cut one short of its
            // size. The memset above then leaves a terminating zero.
            const size_t length = std::min(path.size(), std::size(rec.filepath) - 1);
            for (size_t i = 0; i < length; ++i)
                rec.filepath[i] = char16_t(path[i]);
            rec.analogGainIsConstant = flat->analogGainIsConstant;
            rec.analogGain = flat->analogGain;
            std::memset(rec.cameraType, 0, sizeof(rec.cameraType));
            // The camera name is cut the same way, so cameraType always keeps at least one
            // trailing zero.
            std::memcpy(rec.cameraType, camera.data(), std::min(camera.size(), sizeof(rec.cameraType) - 1));
            rec.isOnError = 0;
            status = rebuildConstants(rec, camera);
            if (status.failed)
                DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function, status.message);
            return status;
        }
        // Flat data with an empty camera name cannot rebuild the record, so the user is asked to
        // re-import the clip.
        if (*record != nullptr && flat != nullptr)
        {
            DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function,
                        L"Flat data are too old to init Source Settings with AE Source Missing");
            return makeFailure(L"Old data has been found. Please remove the Source clip from the project and "
                               L"import it again.");
        }
        DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function, L"Source Missing and Not Flat Effect Data");
        return makeFailure(L"Source is missing - impossible to init Effect");
    }
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"Source not missing !");
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"    - Adding BM Clip");
    uint64_t clipID = 0;
    // Any nonzero answer fails the set-up. The numeric code goes to the log only; the user sees a
    // generic message.
    const uint32_t added = dnBRAW_Manager::AddClipIfNew(path, clipID);
    if (added != 0)
    {
        DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function,
                    L"Impossible to add New Clip - Error happened" + std::to_wstring(added));
        return makeFailure(L"Impossible to add New Clip - Error happened");
    }
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function,
                L"    - Getting SourceSettingsInitData from Clip");
    bool generated = false;
    dnBRAW_Manager::getSourceSettingsInitDataFromFile(status, record, generated, clipID);
    if (status.failed)
    {
        DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, function, L"Getting SourceSettingsInitData Error !");
        return status;
    }
    *initDataFlag = 1;
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"SourceSettingsInitData is available now");
    return {};
}

// The short-metadata comment written on first use in After Effects, e.g. "R.A001 - T.3".
void writeShortMetadataComment(PF_Err& err, PF_InData* in_data, uint64_t clipID)
{
    // A comment is written only when the source's current comment is empty, so an existing comment
    // is never overwritten. A failed read skips the whole step.
    constexpr const char* function = "InitSequence";
    dnBRAW_Manager* manager = theManager();
    dnBRAW_Clip* clip = manager != nullptr ? manager->GetClip(clipID) : nullptr;
    if (clip == nullptr)
        return;
    std::u16string comment;
    ResultStatus status = AE_getSourceComment(err, comment, in_data);
    if (status.failed)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"Impossible to get Current Comment - Maybe old AE version is used : " +
                        std::wstring(status.message));
        return;
    }
    if (!comment.empty())
    {
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"Existing Comment is not empty, nothing to do. Comment : " +
                        std::wstring(comment.begin(), comment.end()));
        return;
    }
    DN_LOG_FROM(
        LogLevel::Info, kSourceFile, function,
        L"FlatData is nullptr : first time we import this clip. Generating the Source Comment for Short "
        L"Metadata.");
    const ClipMetadata metadata = dnBRAW_Clip::getMostPopularMetadata(manager->sdkClip(clipID).get());
    // Label order gives comment order. For each label, the first metadata entry with that name is
    // used and an empty value is skipped. E.g. reel_name "A001", scene "", take "3" gives "R.A001
    // - T.3 - " before trimming.
    static const std::pair<const wchar_t*, const wchar_t*> labels[] = {{L"reel_name", L"R"},
                                                                       {L"scene", L"S"},
                                                                       {L"take", L"T"},
                                                                       {L"good_take", L"G"},
                                                                       {L"braw_compression_ratio", L"CR"}};
    std::wstring text;
    for (const auto& [key, label] : labels)
        for (const auto& [name, value] : metadata)
            if (name == key)
            {
                if (!value.empty())
                    text += std::wstring(label) + L"." + value + L" - ";
                break;
            }
    // Drops the trailing " - ". When no label matched, the text stays empty and an empty comment
    // is written.
    if (text.size() > 3)
        text.resize(text.size() - 3);
    // Each wchar_t is narrowed element by element to char16_t.
    status = AE_setSourceComment(err, std::u16string(text.begin(), text.end()), in_data);
    if (status.failed)
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"Impossible to set Source Comment : " + std::wstring(status.message));
}

// A live model the host hands back is kept as it stands only when it could be stored as it is: a source of
// the four, lists within their capacities and every index within its list. A block that merely starts like
// one (all zeros, or bytes of another kind) would otherwise reach the importer as ISO 0 and 0 K.
bool isSoundLiveModel(const EffectManager_AE& model)
{
    // Counts must be at least 1 and within their capacities, and decodeUsing must name one of the
    // four sources.
    if (model.decodeUsing >= decodeSourceNames.size() || model.isoCount == 0 ||
        model.isoCount > kIsoCapacity || model.colorScienceVersionCount == 0 ||
        model.colorScienceVersionCount > kColorScienceCapacity || model.gamutCount == 0 ||
        model.gamutCount > kGamutCapacity || model.gammaControls.gammaCount == 0 ||
        model.gammaControls.gammaCount > kGammaCount)
        return false;
    // Each of the three parameter sets must index inside its list, e.g. isoIndex 5 fails when
    // isoCount is 5.
    for (const DecodeParams* params : {&model.customA, &model.customB, &model.cameraMetadata})
        if (params->isoIndex >= model.isoCount ||
            params->colorScienceIndex >= model.colorScienceVersionCount ||
            params->gamutIndex >= model.gamutCount)
            return false;
    // The model is sound only if it can also be flattened; any std::exception from flattening
    // rejects it.
    try
    {
        (void)flattenEffectData(model);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
} // namespace

// A stored camera name may come unterminated from a project file: read at most its 64 bytes.
std::string boundedCameraName(const char (&field)[64])
{
    // `strnlen` stops at the first zero or at 64 bytes, so an unterminated field yields exactly 64
    // characters.
    return std::string(field, strnlen(field, sizeof(field)));
}

// The camera name is converted into a BSTR owned by UniqueBstr. A null codec is passed when there
// is no manager.
ResultStatus rebuildConstants(SourceSettingsInitData& record, const std::string& cameraName)
{
    dnBRAW_Manager* manager = theManager();
    corvanta::com::UniqueBstr camera;
    stringToBSTR(camera.put(), cameraName.c_str());
    ResultStatus status;
    initConstantsSourceSettingsInitData(status, record, manager != nullptr ? manager->m_codec.get() : nullptr,
                                        camera.get());
    return status;
}

void askImporterForDescription(SourceSettingsInitData** record, PF_InData* in_data, PF_OutData* out_data)
{
    constexpr const char* function = "getSourceSettingsInitData";
    // The record is passed by the address of its pointer together with the struct's size. The
    // timecode is stamped only when a record exists.
    if (*record != nullptr)
    {
        // The timecode only serves the importer's timecode warning, and the record carries -1 when the host
        // cannot give it: a failed query must not fail the instance's set-up.
        PF_Err timecodeErr = PF_Err_NONE;
        (*record)->premiereTimecodeFrames = PPro_Get_Timecode_Frames(timecodeErr, in_data, out_data);
        if (timecodeErr != PF_Err_NONE)
            DN_LOG_FROM(LogLevel::Warn, kUtilsSourceFile, function,
                        L"Premiere Pro gave no timecode for the clip : " + std::to_wstring(timecodeErr));
    }
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, L"Launching PerformSourceSettingsCommand");
    ScopedSuite sourceSettings(in_data, out_data, kPFSourceSettingsSuite, kPFSourceSettingsSuiteVersion2);
    sourceSettings.get<PF_SourceSettingsSuite2>().PerformSourceSettingsCommand(
        in_data->effect_ref, static_cast<void*>(record), int32_t(sizeof(SourceSettingsInitData)));
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, function, importerReport(*record));
}

// Dispatches by host. Premiere Pro asks the importer, After Effects reads the clip itself, and any
// other host fails.
ResultStatus getSourceSettingsInitData(const EffectHandlers& handlers, PF_Err& err,
                                       SourceSettingsInitData** record, uint8_t* initDataFlag,
                                       const FlatEffectData* flat, PF_InData* in_data, PF_OutData* out_data)
{
    DN_LOG_FROM(LogLevel::Info, kUtilsSourceFile, "getSourceSettingsInitData",
                L"Getting SourceSettingsInitData ...");
    const HostApp host = hostAppOf(in_data);
    if (host == HostApps::PremierePro)
        return premiereInitData(handlers, record, initDataFlag, flat, in_data, out_data);
    if (host == HostApps::AfterEffects)
        return afterEffectsInitData(err, record, initDataFlag, flat, in_data);
    DN_LOG_FROM(LogLevel::Err, kUtilsSourceFile, "getSourceSettingsInitData",
                L"Host unknown : " + getHostAppNameW(host));
    return makeFailure(L"Host unknown");
}

// Order matters. Allocate the handle, check the host and global data, then lock and zero the
// block. Next, load the stored bytes in whatever version they are, construct the model in place
// and fetch the clip description. Finally apply the flat record and swap the new handle in for the
// old. Empty `stored` means a fresh start from the clip.
PF_Err InitSequence(const EffectHandlers& handlers, PF_InData* in_data, std::span<const std::byte> stored,
                    PF_OutData* out_data)
{
    constexpr const char* function = "InitSequence";
    PF_Err err = PF_Err_NONE;
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Initializing SequenceData");
    SuiteHandler suites(in_data->pica_basicP);
    const PF_HandleSuite2& handles = handleSuite(suites);
    // Telling the user may itself throw (a refused suite): the new handle goes on every way out but success.
    NewHandle owned(handles, handles.host_new_handle(sizeof(EffectManager_AE)));
    const PF_Handle handle = owned.handle();
    if (!hostActs(in_data))
    {
        displayMessageToTheUser(err, in_data, out_data, 0, std::string("InitSequence - Unknown Host !"),
                                true);
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
    SS_GlobalData* global = nullptr;
    // A true answer means the global data could not be read; err already holds the error.
    if (getDataFromHandler(err, &global, out_data, in_data, &out_data->global_data,
                           L"InitSequence - global_data - SS_GlobalData"))
        return err;
    if (handle == nullptr)
    {
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function,
                    L"Weird : InitSequence : seq_dataH is Null after allocation");
        return PF_Err_OUT_OF_MEMORY;
    }
    DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Locking new Handle created");
    void* block = handles.host_lock_handle(handle);
    if (block == nullptr)
    {
        // Without a block there is no sequence data: answering success would leave the host with none.
        DN_LOG_FROM(LogLevel::Err, kSourceFile, function, L"SeqP is nullptr after unlocking, weird");
        return PF_Err_OUT_OF_MEMORY;
    }
    try
    {
        // The handle holds exactly one EffectManager_AE. It is zeroed first, then the model is
        // constructed in place in the locked block.
        std::memset(block, 0, sizeof(EffectManager_AE));
        std::unique_ptr<FlatEffectData> flat;
        // `flat` stays null when nothing usable was stored; `upgraded` is used only for logging.
        const bool upgraded = loadFromAnyVersion(flat, stored);
        auto* model = new (block) EffectManager_AE();
        // The record lives on the stack and is passed by pointer-to-pointer to the host-specific
        // fetch.
        SourceSettingsInitData localRecord;
        SourceSettingsInitData* record = &localRecord;
        ResultStatus status = getSourceSettingsInitData(handlers, err, &record, &model->initDataFromClip,
                                                        flat.get(), in_data, out_data);
        // A failure throws, so the catch below hands the host back its old handle.
        if (status.failed)
            throw std::runtime_error(getResultMessage(status));
        if (status.message[0] != L'\0')
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function, L"Source is Missing !");
        model->initFromImporter(int32_t(global->aegpPluginId), *record);
        DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                    L"[C" + std::to_wstring(model->clipID) + L"]EffectManager initialized");
        // Stored values are applied over the clip's, and the unflattening message and slider fits
        // are shown together. The flags skip a full GUI refresh and ask for a parameter check
        // after set-up.
        if (flat)
        {
            status = unflatEffectData(*model, *flat);
            if (status.failed)
                throw std::runtime_error(getResultMessage(status));
            std::wstring told = status.message;
            if (const std::wstring fitted = fitStoredValuesToSliders(*model); !fitted.empty())
                told += (told.empty() ? L"" : L" - ") + fitted;
            if (!told.empty())
                displayMessageToTheUser(err, in_data, out_data, 0, told, false);
            model->updateWholeGUI = 0;
            model->allValuesChanged = 0;
            model->checkParamsAfterSetup = 1;
        }
        else if (hostAppOf(in_data) == HostApps::AfterEffects)
            writeShortMetadataComment(err, in_data, model->clipID);
        if (upgraded)
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Deleting existing flatData pointer");
        // Ownership passes to the host before unlocking. The old handle is disposed only after its
        // bytes were read into `flat`.
        out_data->sequence_data = owned.release();
        handles.host_unlock_handle(handle);
        if (in_data->sequence_data != nullptr)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"Releasing existing Flat Data handle");
            handles.host_dispose_handle(in_data->sequence_data);
            in_data->sequence_data = nullptr;
        }
        return err;
    }
    catch (...)
    {
        // On any failure the new block is unlocked and the host gets its old handle back. The new
        // handle is then disposed by `owned` during unwinding, and the exception goes on to the
        // caller.
        handles.host_unlock_handle(handle);
        // The stored record stays the instance's, untouched in both hosts: a record this release cannot read
        // (a newer release's among them) is saved again byte for byte rather than lost.
        out_data->sequence_data = in_data->sequence_data;
        throw;
    }
}

PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data)
{
    constexpr const char* function = "SequenceSetdown";
    PF_Err err = PF_Err_NONE;
    // Other hosts are answered with success and nothing is done.
    if (!hostActs(in_data))
        return PF_Err_NONE;
    try
    {
        // The window holds no pointer into the sequence data: closing the instance under it is safe, and
        // asking the toolkit to quit would end the host.
        if (isSettingsPopupOpen.load())
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        L"PF_Cmd_SEQUENCE_SETDOWN while the settings window is open");
        if (in_data->sequence_data == nullptr)
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                        L"PF_Cmd_SEQUENCE_SETDOWN : No Sequence Data to release");
            return PF_Err_NONE;
        }
        SuiteHandler suites(in_data->pica_basicP);
        FlatEffectDataHeader* header = nullptr;
        // A true answer means the header could not be read; the handle is still disposed.
        if (getDataFromHandler(err, &header, out_data, in_data, &in_data->sequence_data,
                               L"SequenceSetdown - sequenceData - FlatEffectDataHeader"))
        {
            // Unreadable is no reason to keep it: the instance goes, and its handle with it.
            handleSuite(suites).host_dispose_handle(in_data->sequence_data);
            in_data->sequence_data = nullptr;
            return err;
        }
        // isFlat 1 marks a flat record. Otherwise the block is read as a live model, only to log
        // its clip ID.
        if (header->isFlat == 1)
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"PF_Cmd_SEQUENCE_SETDOWN (with FlatData)");
        else
        {
            EffectManager_AE* model = nullptr;
            const ResultStatus status = getHandler(&model, in_data, &in_data->sequence_data,
                                                   L"SequenceSetdown - sequenceData - EffectManager_AE");
            if (status.failed)
                DN_LOG_FROM(
                    LogLevel::Warn, kSourceFile, function,
                    L"PF_Cmd_SEQUENCE_SETDOWN called but impossible to get data from sequence data !");
            else
                DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                            L"[C" + std::to_wstring(model->clipID) + L"]PF_Cmd_SEQUENCE_SETDOWN");
        }
        // The handle is nulled after disposal, so a later command sees no sequence data.
        handleSuite(suites).host_dispose_handle(in_data->sequence_data);
        in_data->sequence_data = nullptr;
    }
    catch (...)
    {
        showException(err, in_data, out_data, "SequenceSetDown");
    }
    return err;
}

PF_Err SequenceSetup(const EffectHandlers& handlers, PF_InData* in_data, PF_OutData* out_data)
{
    // The setdown clears any existing sequence data first, and a failure there stops set-up. The
    // fresh init then runs with no stored bytes, and its exceptions are shown to the user, not
    // propagated.
    PF_Err err = SequenceSetdown(in_data, out_data);
    if (err != PF_Err_NONE)
        return err;
    try
    {
        err = InitSequence(handlers, in_data, {}, out_data);
    }
    catch (...)
    {
        showException(err, in_data, out_data, "SequenceSetup");
    }
    return err;
}

PF_Err SequenceReSetup(const EffectHandlers& handlers, PF_InData* in_data, PF_OutData* out_data)
{
    constexpr const char* function = "SequenceReSetup";
    PF_Err err = PF_Err_NONE;
    // Cases: size 0 gives no data; a block too short for its header resets; a live model is kept
    // only if sound; a flat record of a valid size or a newer version is reloaded; anything else
    // resets.
    if (!hostActs(in_data) || in_data->sequence_data == nullptr)
        return PF_Err_NONE;
    try
    {
        SuiteHandler suites(in_data->pica_basicP);
        const PF_HandleSuite2& handles = handleSuite(suites);
        // The size decides whether the header, or a whole EffectManager_AE, can be read from the
        // block.
        const uint64_t size = handles.host_get_handle_size(in_data->sequence_data);
        if (size == 0)
        {
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        L"Weird case : Handler size is 0 but not nullptr !");
            out_data->sequence_data = nullptr;
            return err;
        }
        FlatEffectDataHeader* header = nullptr;
        // A record too short for its header holds no settings: start again from the clip, as for a bad size.
        if (size >= sizeof(FlatEffectDataHeader) &&
            getDataFromHandler(err, &header, out_data, in_data, &in_data->sequence_data,
                               L"SequenceReSetup - sequenceData - FlatEffectDataHeader"))
            return err;
        if (header == nullptr)
        {
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        L"FlatData Size is not good ! We reset the Source Settings");
            handles.host_dispose_handle(in_data->sequence_data);
            in_data->sequence_data = nullptr;
            return InitSequence(handlers, in_data, {}, out_data);
        }
        // A non-flat block shorter than EffectManager_AE passes over both live-model tests and
        // then fails the flat test, so it is reset.
        if (header->isFlat != 1 && size >= sizeof(EffectManager_AE) &&
            !isSoundLiveModel(*static_cast<const EffectManager_AE*>(*in_data->sequence_data)))
        {
            DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                        L"Unflat Data is not a sound EffectManager ! We reset the Source Settings");
            handles.host_dispose_handle(in_data->sequence_data);
            in_data->sequence_data = nullptr;
            return InitSequence(handlers, in_data, {}, out_data);
        }
        if (header->isFlat != 1 && size >= sizeof(EffectManager_AE))
        {
            // A live model: the user's Custom A and B settings are in it, keep them as they are.
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function,
                        L"PF_Cmd_SEQUENCE_RESETUP - InData is not flat, no need to do anything");
            // The same handle is passed back as it stands, with no re-initialisation.
            out_data->sequence_data = in_data->sequence_data;
            return err;
        }
        // A record of a newer version goes on to InitSequence, which tells the user why it cannot be read.
        if (header->isFlat == 1 &&
            (checkFlatDataSize(size, header->version) || header->version > kFlatEffectDataVersion))
        {
            DN_LOG_FROM(LogLevel::Info, kSourceFile, function, L"FlatData Size is good");
            const auto* bytes = static_cast<const std::byte*>(*in_data->sequence_data);
            // The span points into the host's block. `InitSequence` reads it before it disposes
            // that handle at its end.
            return InitSequence(handlers, in_data, std::span<const std::byte>(bytes, size_t(size)), out_data);
        }
        DN_LOG_FROM(LogLevel::Warn, kSourceFile, function,
                    L"FlatData Size is not good ! We reset the Source Settings");
        handles.host_dispose_handle(in_data->sequence_data);
        in_data->sequence_data = nullptr;
        err = InitSequence(handlers, in_data, {}, out_data);
    }
    catch (...)
    {
        showException(err, in_data, out_data, "SequenceReSetup");
    }
    return err;
}
