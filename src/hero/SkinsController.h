#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Image.h"

namespace outpost {

class OffscreenMarker;
class PlayerController;

// One look of the hero: the body and the hair that goes with it.
struct Skins {
    Ref<SceneObject> skin;
    Ref<SceneObject> additionalHair;
};

template <>
struct FieldCodec<Skins> {
    static void Read(const nlohmann::json& j, Skins& out, LoadContext& ctx);
};

// The hero's skins: the first choice at the very first start (any skin, unlocked for good by
// confirming it), the shop that switches between unlocked skins, and the worn skin put on
// again at every start. The index in `skins` is the skin number of the saved keys.
class SkinsController : public Component {
public:
    // --- set by the scene ---
    std::vector<Skins> skins;
    Ref<OffscreenMarker> _offscreenMarker;
    Ref<PlayerController> _playerController;
    Ref<SceneObject> skinsWindow;
    std::vector<Ref<Image>> buttonsSkin;
    std::vector<Ref<Image>> buttonsSkinShop;
    Sprite selectedSkin, unselectedSkin;
    Sprite selectedSkinShop, unselectedSkinShop;
    // The privacy prompt of a fresh install. It is asked first: the first choice waits, hidden,
    // while it is shown, so the prompt keeps every tap until it is accepted.
    Ref<SceneObject> privacyWindow;

    // --- run time ---
    bool isFirstChoice = false;  // the first-choice window is owed to the player

    void OnCreate() override { Initialization(); }
    void OnStart() override { HoldFirstChoiceUnderPrivacy(); }
    void OnFrame() override { HoldFirstChoiceUnderPrivacy(); }

    void SelectFirstSkin(int indexSkin);
    void SelectSkinInShop(int indexSkin);
    // Marks the worn skin's shop button; bound to the shop's opening.
    void UpdateButton();
    void ConfirmSkin();

    static void Reflect(Reflection<SkinsController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void Initialization();
    // Wears skin `index` and marks its button in `buttons`; `store` saves it as the worn skin.
    void SelectSkin(int index, const std::vector<Ref<Image>>& buttons, const Sprite& selected,
                    const Sprite& unselected, bool store);
    void MarkButtons(const std::vector<Ref<Image>>& buttons, int index, const Sprite& selected,
                     const Sprite& unselected);
    int SkinCount() const { return static_cast<int>(skins.size()); }
    void HoldFirstChoiceUnderPrivacy();
};

}  // namespace outpost
