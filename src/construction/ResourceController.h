#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/physics/RigidBody.h"
#include "platform/core/Enum.h"
#include "platform/scene/Reflection.h"

namespace outpost {

enum class TypeResource { FullResource = 0, DropResourse = 1, InventoryResource = 2 };
}  // namespace outpost
OUTPOST_ENUM(outpost::TypeResource, FullResource, DropResourse, InventoryResource)

namespace outpost {

class MineController;
class PlayerController;

// A resource in the world: a deposit the hero breaks, a dropped piece that tumbles and flies
// to the hero, or an inventory piece in the hero's stack (or a mine's) that flies into a site.
class ResourceController : public Component {
public:
    TypeResource typeResource = TypeResource::FullResource;
    Ref<SceneObject> dropResource;
    Ref<SceneObject> mainPrefab;
    float speedResource = 0;
    float delayToCollect = 0;
    bool isFakeResource = false;
    int countCollectResource = 0;

    Ref<MineController> _mineController;  // the mine that made this piece (set by the mine)
    Ref<PlayerController> _playerController;
    Ref<RigidBody> _rigidbody;
    Vec3 currentPosition{0, 0, 0};

    SceneObject* MainPrefab() const { return mainPrefab.Get(); }
    void SetMine(MineController* mine);
    // A mine piece's way into the mine's stack: straight to `firstPoint`, gliding towards
    // `secondPoint`, then handed to the mine and settled in the stack slot it is given.
    void GoToPoint(Vec3 firstPoint, Vec3 secondPoint);
    // The route into the mine is under way (hiding the piece ends it).
    bool IsOnRoute() const { return IsRunning(routeHandle_); }

    void OnEnable() override;
    void BrokeResource();
    void FlyToBuild(SceneObject* site);

    static void Reflect(Reflection<ResourceController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence FlyToPlayer();
    Sequence FlyToSite(Ref<SceneObject> site);
    Sequence RouteToMine(Vec3 firstPoint, Vec3 secondPoint);
    Vec3 ApproachStep(const Vec3& from, const Vec3& to, float rate) const;

    SequenceHandle routeHandle_;
};

}  // namespace outpost
