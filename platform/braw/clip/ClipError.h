#pragma once
// The one error type of the clip container: damaged or unexpected input, with a text a user can act on.
#include <stdexcept>
#include <string>

namespace corvanta::braw
{
class ClipError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
} // namespace corvanta::braw
