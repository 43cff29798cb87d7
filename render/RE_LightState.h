// The render's light state (private to the render library).
#pragma once

#include <memory>
#include <vector>

class RE_Light;

// One non-ambient light of a render's list with its fixed-function form.
struct RE_LightRecord
{
    int slot = -1;
    RE_Light *light = nullptr;
    float position[4] = {0, 0, 0, 1};
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {1, 1, 1, 1};
    float spotDirection[3] = {0, 0, -1};
    float spotCutoff = 180;
    float spotExponent = 0;
    int spot = 0;
};

struct RE_LightState
{
    // Removed records leave null holes that later lights reuse.
    std::vector<std::unique_ptr<RE_LightRecord>> list;
    // Records of removed lights, taken again by the next lights added: a
    // light added and removed every frame allocates nothing.
    std::vector<std::unique_ptr<RE_LightRecord>> spare;
    int slots[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float ambient[4] = {0, 0, 0, 1};
    int modelSet = 0;
    int word = 0;
};
