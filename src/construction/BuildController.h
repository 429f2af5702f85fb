#pragma once

#include <vector>

#include "construction/PartController.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Text.h"

namespace outpost {

class PlayerController;
class MovementPlayer;
class OffscreenMarker;

// One stage of a site: the parts that glide into place when its piece arrives.
struct Constuction {
    std::vector<Ref<PartController>> parts;
};

template <>
struct FieldCodec<Constuction> {
    static void Read(const nlohmann::json& j, Constuction& out, LoadContext& ctx) {
        if (!j.is_object()) ctx.Fail("a stage is { \"parts\": [ ... ] }");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "parts") ctx.Fail("unknown stage key '" + it.key() + "'");
        if (j.contains("parts")) {
            PathScope scope(ctx, ".parts");
            FieldCodec<std::vector<Ref<PartController>>>::Read(j["parts"], out.parts, ctx);
        }
    }
};

// A construction site: the hero hands it resource pieces one by one, each raising a stage of
// its scaffold; when all have arrived the site gives way to its building, the guidance moves
// on and the site's state is saved.
class BuildController : public Component {
public:
    bool isTutorialBomb = false;
    bool isTutorialTurret = false;
    bool isBomb = false;
    std::vector<Constuction> constuction;
    int neededResource = 0;
    Ref<Text> currentResourceText;
    Ref<SceneObject> completeBuilding;
    Ref<SceneObject> nextConstruction;
    Ref<OffscreenMarker> _offscreenMarker;
    std::vector<Ref<SceneObject>> additiveObjects;
    Ref<BuildController> tutorialBomb;
    Ref<Component> animationBuilding;  // the site's construction animation
    Ref<SceneObject> tutorialWindow;
    Ref<SceneObject> cameraUpLayer;
        Ref<AudioSource> soundComplete;
    // Shown over the site the moment its last piece arrives, before the building stands.
    Template completeEffect;

    int remainderResource = 0;
    int currentResource = 0;
    bool isAddBomb = false;
    Ref<PlayerController> _playerController;
    Ref<MovementPlayer> _movementPlayer;

    int RemainderResource() const { return remainderResource; }
    void RemainderResource(int value) { remainderResource = value; }

    void OnEnable() override;
    void GetResource();
    void CounterReminder() { remainderResource = neededResource - currentResource; }

    void CompleteBuildings();
    void EnableMainBuild();
    void EnableBomb();
    // Its building has been destroyed: the site is to be rebuilt from nothing and shows again.
    void ResetSite();

    static void Reflect(Reflection<BuildController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    int SiteState() const;
    void SetSiteState(int state);
    void ShowCounter();
    void ChangeMark();
    // Appends `site` to the hero's guided sites unless one of that name is listed; true when
    // it was appended.
    bool AddToGuidance(BuildController* site);
    void OpenTutorial();
    Sequence CompletionDelay();
};

}  // namespace outpost
