#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace outpost {

class Scene;
class SceneObject;
struct TemplateData;

// Builds objects from scene and template files (format: docs/scene-format.md). Built
// objects are not yet brought up: the caller activates them, so the hooks run in the
// order of the three start-up phases. On any error nothing of the file stays in the scene.
namespace SceneLoader {
std::vector<SceneObject*> LoadScene(Scene& scene, const nlohmann::json& doc, const std::string& file);
SceneObject* BuildTemplate(Scene& scene, const TemplateData& tmpl, SceneObject* parent);
}  // namespace SceneLoader

}  // namespace outpost
