#pragma once
// A debugging aid: three lines about the frame (number and timecode, size and layout, clip name) burnt into
// the top of the host image after the conversion.
#include "PixelConversion.h"

#include <array>
#include <cstdint>
#include <string>

struct FrameInfoOverlay
{
    bool drawFrameInfo = false;
    uint64_t frameIndex = 0;
    std::string timecode;
    std::string name;
    bool isPProRequest = false;
};

std::array<std::string, 3> frameInfoLines(const FrameInfoOverlay& overlay, uint32_t width, uint32_t height,
                                          uint8_t targetPixelFormat);
int frameInfoFontPointSize(uint32_t height);

// Draws with the window toolkit, which must be running. Every touched pixel gets the text's brightness in
// its first four bytes, whatever the layout's pixel size; rows run downward from `host.buffer`.
void drawFrameInfoOverlay(const HostBuffer& host, uint8_t targetPixelFormat, const FrameInfoOverlay& overlay);
