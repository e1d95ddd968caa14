#include "SourceSettingsInitialization.h"

#include "RecordText.h"
#include "StringUtils.h"
#include "com/ComPtr.h"

#include <exception>

using corvanta::com::ComPtr;
using corvanta::com::UniqueBstr;
using corvanta::com::UniqueVariant;

namespace
{
constexpr size_t kMaxTimecodeLength = 11;

template <typename T>
bool readFrameAttribute(IBlackmagicRawFrameProcessingAttributes* attributes,
                        BlackmagicRawFrameProcessingAttribute code, T VARIANT::*member, T& out)
{
    UniqueVariant value;
    if (attributes->GetFrameAttribute(code, value.get()) != S_OK)
        return false;
    out = (*value).*member;
    return true;
}

ResultStatus readFrameAttributes(IBlackmagicRawFrame* frame, FrameAttributes& attributes)
{
    ComPtr<IBlackmagicRawFrameProcessingAttributes> processing;
    if (frame == nullptr ||
        FAILED(frame->QueryInterface(IID_IBlackmagicRawFrameProcessingAttributes, processing.putVoid())) ||
        !processing)
        return makeFailure(L"Querying interface IID_IBlackmagicRawClipProcessingAttributes failed !");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeISO, &VARIANT::uintVal,
                            attributes.iso))
        return makeFailure(L"Impossible to get ISO from BM");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeWhiteBalanceKelvin,
                            &VARIANT::uintVal, attributes.colorTemp))
        return makeFailure(L"Impossible to get ColorTemp from BM");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeWhiteBalanceTint,
                            &VARIANT::iVal, attributes.tint))
        return makeFailure(L"Impossible to get Tint from BM");
    if (!readFrameAttribute(processing.get(), blackmagicRawFrameProcessingAttributeExposure, &VARIANT::fltVal,
                            attributes.exposure))
        return makeFailure(L"Impossible to get Exposure from BM");
    // A frame without a timecode gives an empty text.
    UniqueBstr timecode;
    if (FAILED(frame->GetTimecode(timecode.put())))
        timecode.put();
    const std::wstring text = timecode.str();
    corvanta::records::setFieldText(attributes.timecode, std::wstring_view(text).substr(0, kMaxTimecodeLength));
    return {};
}
} // namespace

ResultStatus getFrameAttributesFromBM(IBlackmagicRawFrame* frame, FrameAttributes& attributes)
{
    try
    {
        return readFrameAttributes(frame, attributes);
    }
    catch (const std::exception& error)
    {
        return makeFailure(L"Exception raised : " + stringToWString(error.what()));
    }
    catch (...)
    {
        return makeFailure(L"Unknown exception raised");
    }
}
