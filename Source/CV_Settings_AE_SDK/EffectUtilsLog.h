#pragma once
// The source file name the log lines of the framework's host helpers carry. The helpers live in several
// files but log under the one name they have always had, which people reading the logs search for.
constexpr const char* kEffectUtilsSourceFile = "Source/CV_Settings_AE_SDK/EffectUtils";
