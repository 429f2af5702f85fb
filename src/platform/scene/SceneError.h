#pragma once

#include <stdexcept>
#include <string>

namespace outpost {

// A bad scene, template or config file. The message names the file, the JSON path, the
// object path and the field, so the author can go straight to the mistake.
class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace outpost
