/*
 * The command that opens the preset manager window for the slot named in argument 1. The slot is
 * parsed and range-checked first, so the window never receives an index outside the preset count.
 */
#include "command_presetManager.h"

#include "CV_Presets_Manager.h"
#include "DesktopCommands.h"
#include "PresetManagerPopup.h"
#include "os/Text.h"

#include <charconv>

std::optional<int> presetSlotIndex(const std::wstring& argument)
{
    const std::string text = corvanta::text::wideToUtf8(argument);
    size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos)
        return std::nullopt;
    // from_chars accepts no plus sign, so a leading '+' is skipped and "+3" reads as 3. With "+-3"
    // the '+' is kept, parsing fails and the argument is refused; a lone "+" fails the same way.
    if (text[start] == '+' && start + 1 < text.size() && text[start + 1] != '-')
        ++start;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // A number beyond int32 gives result_out_of_range. A negative value, or one equal to or above
    // kPresetCount, is refused too, so "20" names no slot.
    if (error != std::errc() || value < 0 || static_cast<size_t>(value) >= CV_Presets_Manager::kPresetCount)
        return std::nullopt;
    return value;
}

int32_t command_presetManager(const ArgumentList& arguments)
{
    constexpr const char* kFunction = "command_presetManager";
    if (arguments.size() < 2)
        return refuseArguments("Impossible to call command_presetManager with less than 2 parameters",
                               __FILE__, kFunction);
    // The window indexes the 20 slots without a check of its own.
    const std::optional<int> index = presetSlotIndex(arguments[1]);
    if (!index)
        return refuseArguments("The preset index must be a slot number from 0 to 19 : " +
                                   corvanta::text::wideToUtf8(arguments[1]),
                               __FILE__, kFunction);
    // Exit code 0 tells the panel the window was shown and closed.
    const WindowToolkitScope toolkit;
    if (!toolkit.usable())
        return refuseWithoutDisplay(__FILE__, kFunction);
    // The manager is initialised only after the toolkit check, so no window work is attempted
    // without a display.
    CV_Presets_Manager::init();
    bool changed = false;
    CV_Presets_Manager::openPopup(*index, changed);
    return kExitSuccess;
}
