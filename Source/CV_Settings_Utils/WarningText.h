#pragma once
// Values as the settings model's warnings print them.
#include <string>

// Six decimals, as printf's "%f" writes them. A value of a million or more, either way from zero, in the
// shortest form that reads back as the same float ("3.4028235e+38"), where "%f" would print up to 39 digits
// before the point.
std::wstring warningValueText(float value);
