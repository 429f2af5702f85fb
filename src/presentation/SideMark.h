#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class Scene;

// A mark on the ground under a unit of one side, shown in the colour-blind-safe mode, so the
// two armies are told apart by shape and not by colour alone. The mark (`markPrefab`) is made
// under the unit at its start, `scale` times its authored size, and follows the setting.
class SideMark : public Component {
public:
    Template markPrefab;
    float scale = 1;

    void OnStart() override;
        // Shows or hides the mark of every unit of the scene.
    static void Refresh(Scene& scene, bool shown);

    bool IsMarkShown() const;

    static void Reflect(Reflection<SideMark>& r);

private:
    void Show(bool shown);
    Ref<SceneObject> mark_;
};

}  // namespace outpost
