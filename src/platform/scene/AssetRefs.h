#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/MathTypes.h"

namespace outpost {

struct TemplateData;

// A template file named by a scene field ("templates/piece_wood.json"); instantiate it with
// Scene::Instantiate. An empty template is a missing optional reference.
struct Template {
    std::string path;
    const TemplateData* data = nullptr;
    explicit operator bool() const { return data != nullptr; }
    // The template's own name: the root object's name, as copies are named.
    std::string Name() const;
    // The pose its root is authored with, for spawning a copy partly at its own pose: a copy's
    // enable hooks run inside Instantiate, so moving it afterwards comes too late for them.
    Vec3 Position() const;
    Quat Rotation() const;
};

// A sprite by name; the renderer draws it from its atlas of generated and loaded images.
struct Sprite {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const Sprite&) const = default;
};

// A sound by name; the mixer plays it from assets or synthesizes it at load.
struct AudioClip {
    std::string name;
    explicit operator bool() const { return !name.empty(); }
    bool operator==(const AudioClip&) const = default;
};

}  // namespace outpost
