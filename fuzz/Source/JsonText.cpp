// Any text as a JSON file may hold it: the verdict that tells valid JSON beyond the loader's limits from text
// that is no JSON must agree with the loader itself, or a sidecar update would replace JSON it took for
// invalid, or keep text it could have replaced.
#include "JsonText.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool loadable = isLoadableJsonText(withoutByteOrderMark(text));
    if ((judgeJsonText(text) == JsonTextVerdict::Loadable) != loadable)
        std::abort();
    return 0;
}
