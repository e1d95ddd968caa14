/*
 * Interpolates a layer's time-remap keys and builds the smallest project: one footage item, one
 * comp and one layer whose plain pointers lead into objects the project's vectors own.
 */
#include "ProjectModel.h"

namespace hostsim
{
double Layer::remapAt(double seconds) const
{
    if (timeRemap.empty())
        return seconds;
    // Times before the first key take its value and times after the last take the last one's, so
    // the curve is flat outside its keys.
    if (seconds <= timeRemap.front().first)
        return timeRemap.front().second;
    for (size_t i = 1; i < timeRemap.size(); ++i)
        if (seconds <= timeRemap[i].first)
        {
            const auto& [t0, v0] = timeRemap[i - 1];
            const auto& [t1, v1] = timeRemap[i];
            // Keys (0,0) and (2,4) at 1 s give 0 + 4 × (1 − 0) / (2 − 0) = 2; two keys at the same
            // time answer the later value instead of dividing by zero.
            return t1 == t0 ? v1 : v0 + (v1 - v0) * (seconds - t0) / (t1 - t0);
        }
    return timeRemap.back().second;
}

ProjectModel ProjectModel::withClip(const std::u16string& path)
{
    ProjectModel model;
    model.footage.push_back(std::make_unique<FootageItem>());
    model.footage.back()->path = path;
    model.comps.push_back(std::make_unique<Comp>());
    model.layers.push_back(std::make_unique<Layer>());
    model.layers.back()->source = model.footage.back().get();
    model.layers.back()->comp = model.comps.back().get();
    return model;
}
} // namespace hostsim
