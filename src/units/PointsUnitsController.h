#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class BotController;

// The rally spots of one group of units. Free spots are a stack: the last spot of `allPoints`
// goes first, a freed spot goes back on top. When the last free spot is taken the stack fills
// up again at once, so a group larger than its spots doubles up on them in the same order.
// Spots carry no occupancy of their own: the stack alone says which one is next.
class PointsUnitsController : public Component {
public:
    std::vector<Ref<SceneObject>> allPoints;  // authoring order; at least one

    std::vector<Ref<SceneObject>> emptyPoints;
    Ref<SceneObject> currentPosition;
    int indexPoint = -1;

    void OnCreate() override { Fill(); }

    // The spot on top of the free stack, not taken yet.
    SceneObject* GetPoint();
    // The unit takes the spot on top.
    void AddUnit(BotController* bot);
    // The unit that held `point` is gone: the spot goes back on top.
    void RemoveUnit(SceneObject* point);

    static void Reflect(Reflection<PointsUnitsController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void Fill();
};

}  // namespace outpost
