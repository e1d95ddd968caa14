#pragma once
// The After Effects project as the effect host shows it to the effects through the AEGP suites: footage
// items, comps, layers with their time remapping, and the effect instances on them. Tests and scripts change
// it between calls (relink, make missing, change a comment or an interpretation).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hostsim
{
struct FootageItem
{
    std::u16string path;
    bool missing = false;
    int32_t itemType = 4; // 4 footage; anything else stands for a precomp or a solid
    double nativeFps = 24.0;
    double conformFps = 0.0;
    std::u16string comment;
    // The footage's length at its own rate and its frame size; 0 when unknown, and a layer of it then lasts
    // as long as its comp and has the comp's size.
    double durationSeconds = 0.0;
    int32_t width = 0;
    int32_t height = 0;
};

struct Comp
{
    double fps = 24.0;
    int32_t width = 1920;
    int32_t height = 1080;
    double durationSeconds = 2.0;
};

struct Layer
{
    FootageItem* source = nullptr; // null: a layer without source
    Comp* comp = nullptr;
    int32_t stretchNum = 100;
    uint32_t stretchDen = 100;
    uint32_t flags = 0; // 0x400 time remapping
    // (comp seconds, source seconds) keys, linear between them.
    std::vector<std::pair<double, double>> timeRemap;
    double remapAt(double seconds) const;
};

struct ProjectModel
{
    std::vector<std::unique_ptr<FootageItem>> footage;
    std::vector<std::unique_ptr<Comp>> comps;
    std::vector<std::unique_ptr<Layer>> layers;

    // One comp, one layer of a footage item at `path`.
    static ProjectModel withClip(const std::u16string& path);
};
} // namespace hostsim
