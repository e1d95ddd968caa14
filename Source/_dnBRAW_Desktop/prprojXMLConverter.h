#pragma once
// Premiere Pro project files are the project's XML text compressed with gzip. These two stream copies turn
// one into the other byte for byte, in constant memory, and replace their output only once it is whole.
#include "ResultStatus.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class ScratchFile;

// Given the XML bytes as they are unpacked, with how much of the project file they and the bytes before them
// came from (0 to 1).
using UnpackedBytesFeed = std::function<void(std::string_view bytes, double readFraction)>;

// Unpacks a gzip (or zlib) project into its XML text. A project that is empty, damaged, truncated or holds
// anything but XML text is refused and the XML file is left as it was. `workFile` marks an XML text of the
// Cache folder, which is not forced to disk on its own.
[[nodiscard]] ResultStatus convertPrprojToXML(const std::wstring& prprojPath, const std::wstring& xmlPath,
                                              bool workFile = false);
// The same into a command's own copy, which a `feed` also gets byte for byte.
[[nodiscard]] ResultStatus unpackProject(const std::wstring& prprojPath, ScratchFile& xml,
                                         const UnpackedBytesFeed& feed = {});
// Packs an XML text into a gzip project at zlib's default level; a failure leaves the project as it was.
[[nodiscard]] ResultStatus convertXMLToPrproj(const std::wstring& xmlPath, const std::wstring& prprojPath);
