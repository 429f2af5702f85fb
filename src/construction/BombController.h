#pragma once

#include <vector>

#include "level/SharedTypes.h"
#include "platform/core/Component.h"
#include "platform/core/LayerMask.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class BuildController;
class Collider;
class MovementPlayer;

// A landmine of one side. While armed it keeps the colliders within its blast radius, frame by
// frame; a unit of the other side (or the hero, for a bomb that is not the player's) stepping
// into its trigger sets it off, and everything of that latest check takes `damage`. A bomb
// built at a site marks the site for rebuilding when it goes off.
class BombController : public Component {
public:
    // --- set by the scene ---
    TypeBot _typeBot = TypeBot::Enemy;
    int damage = 0;
    float radiusDetect = 0;
    LayerMask layerMaskTarget;
    // The site that builds this bomb; empty for a bomb laid without one.
    Ref<BuildController> buildController;
    Ref<SceneObject> tutorialWindow;
    Ref<SceneObject> cameraUpLayer;
    Ref<MovementPlayer> _movementPlayer;
    Template explosion;

    // --- run time ---
    std::vector<Ref<Collider>> hitColliders;
    bool isDetonateBomb = false;

    // Armed anew each time it is shown.
    void OnEnable() override;
    void OnFrame() override;
    void OnTriggerEnter(Collider& other) override;

    void DetonateBomb();
    // The bomb tutorial window's button: the hero may move again and the HUD comes back.
    void CloseTutorialWindow();

    bool IsDetonateBomb() const { return isDetonateBomb; }

    static void Reflect(Reflection<BombController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    bool IsTarget(const Collider& other) const;
    void DeactivateBomb();

    std::vector<Collider*> queryBuffer_;
};

}  // namespace outpost
