#include "hero/SkinsController.h"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

void FieldCodec<Skins>::Read(const nlohmann::json& j, Skins& out, LoadContext& ctx) {
    if (!j.is_object()) ctx.Fail("a skin is { \"skin\": ..., \"additionalHair\": ... }");
    for (auto it = j.begin(); it != j.end(); ++it) {
        PathScope scope(ctx, "." + it.key());
        if (it.key() == "skin")
            FieldCodec<Ref<SceneObject>>::Read(*it, out.skin, ctx);
        else if (it.key() == "additionalHair")
            FieldCodec<Ref<SceneObject>>::Read(*it, out.additionalHair, ctx);
        else
            ctx.Fail("unknown skin key '" + it.key() + "'");
    }
}

namespace {

constexpr int kConfirmed = 1;
constexpr int kUnlocked = 1;

void Show(const Ref<SceneObject>& o, bool shown) {
    if (o) o->SetActive(shown);
}

void ShowMarker(const Ref<OffscreenMarker>& marker, bool shown) {
    if (marker) marker->object().SetActive(shown);
}

std::string SkinName(int index) { return fmt::format("skin{0}", index); }

}  // namespace

void SkinsController::Initialization() {
    const Prefs& prefs = world().prefs;
    if (prefs.HasKey(keys::ConfirmSkin) && prefs.GetInt(keys::ConfirmSkin) != 0) {
        ShowMarker(_offscreenMarker, true);
        Show(skinsWindow, false);
        // Puts on what the store says is worn; a stored index outside the list reads as skin 0
        // and stays stored as it is until the player picks a skin.
        SelectSkin(ReadSkinIndex(prefs, SkinCount()), buttonsSkin, selectedSkin, unselectedSkin, false);
        return;
    }
    ShowMarker(_offscreenMarker, false);
    Show(skinsWindow, true);
    isFirstChoice = true;
    // The window opens on skin 0, and so must the hero and the worn skin: an unconfirmed pick
    // of an earlier start would otherwise be what "Confirm" unlocks, under a marked button 0.
    // A fresh store is left as it is: it already reads skin 0.
    SelectSkin(0, buttonsSkin, selectedSkin, unselectedSkin, prefs.GetInt(keys::IndexSkin) != 0);
}

void SkinsController::HoldFirstChoiceUnderPrivacy() {
    if (!isFirstChoice || !skinsWindow) return;
    const bool open = !(privacyWindow && privacyWindow->ActiveInHierarchy());
    // The shop on the HUD stays in reach under the privacy prompt: a skin worn from it meanwhile
    // is the one "Confirm" unlocks, so its card is the one marked.
    if (open && !skinsWindow->ActiveSelf())
        MarkButtons(buttonsSkin, ReadSkinIndex(world().prefs, SkinCount()), selectedSkin, unselectedSkin);
    skinsWindow->SetActive(open);
}

void SkinsController::SelectFirstSkin(int indexSkin) {
    SelectSkin(indexSkin, buttonsSkin, selectedSkin, unselectedSkin, true);
}

void SkinsController::SelectSkinInShop(int indexSkin) {
    if (world().prefs.GetInt(keys::UnlockedSkin(indexSkin)) != kUnlocked) return;
    SelectSkin(indexSkin, buttonsSkinShop, selectedSkinShop, unselectedSkinShop, true);
}

void SkinsController::SelectSkin(int index, const std::vector<Ref<Image>>& buttons, const Sprite& selected,
                                 const Sprite& unselected, bool store) {
    // A button bound to a skin the list does not have would leave the hero with no body.
    if (index < 0 || index >= SkinCount()) return;
    for (const Skins& s : skins) {
        Show(s.skin, false);
        Show(s.additionalHair, false);
    }
    const Skins& worn = skins[static_cast<size_t>(index)];
    Show(worn.skin, true);
    Show(worn.additionalHair, true);
    MarkButtons(buttons, index, selected, unselected);
    if (_playerController) _playerController->ChangeHairSkin();
    if (store) world().prefs.SetInt(keys::IndexSkin, index);
}

void SkinsController::MarkButtons(const std::vector<Ref<Image>>& buttons, int index, const Sprite& selected,
                                  const Sprite& unselected) {
    for (const auto& b : buttons)
        if (b) b->sprite = unselected;
    if (index >= 0 && index < static_cast<int>(buttons.size()))
        if (Image* b = buttons[static_cast<size_t>(index)].Get()) b->sprite = selected;
}

void SkinsController::UpdateButton() {
    MarkButtons(buttonsSkinShop, ReadSkinIndex(world().prefs, SkinCount()), selectedSkinShop, unselectedSkinShop);
}

void SkinsController::ConfirmSkin() {
    Prefs& prefs = world().prefs;
    const int index = ReadSkinIndex(prefs, SkinCount());
    prefs.SetInt(keys::ConfirmSkin, kConfirmed);
    prefs.SetInt(keys::UnlockedSkin(index), kUnlocked);
    AppEvents::SkinSelected(world(), "hero", SkinName(index));
    isFirstChoice = false;
    ShowMarker(_offscreenMarker, true);
    Show(skinsWindow, false);
}

void SkinsController::Reflect(Reflection<SkinsController>& r) {
    r.Field("skins", &SkinsController::skins);
    r.Field("_offscreenMarker", &SkinsController::_offscreenMarker);
    r.Field("_playerController", &SkinsController::_playerController);
    r.Field("skinsWindow", &SkinsController::skinsWindow);
    r.Field("buttonsSkin", &SkinsController::buttonsSkin);
    r.Field("buttonsSkinShop", &SkinsController::buttonsSkinShop);
    r.Field("selectedSkin", &SkinsController::selectedSkin);
    r.Field("unselectedSkin", &SkinsController::unselectedSkin);
    r.Field("selectedSkinShop", &SkinsController::selectedSkinShop);
    r.Field("unselectedSkinShop", &SkinsController::unselectedSkinShop);
    r.Field("privacyWindow", &SkinsController::privacyWindow);
    r.Method("SelectFirstSkin", &SkinsController::SelectFirstSkin);
    r.Method("SelectSkinInShop", &SkinsController::SelectSkinInShop);
    r.Method("UpdateButton", &SkinsController::UpdateButton);
    r.Method("ConfirmSkin", &SkinsController::ConfirmSkin);
}

void SkinsController::DumpState(nlohmann::json& out) const {
    int worn = -1;
    for (size_t i = 0; i < skins.size(); ++i)
        if (skins[i].skin && skins[i].skin->ActiveSelf()) worn = static_cast<int>(i);
    out["skins"] = {{"isFirstChoice", isFirstChoice}, {"worn", worn}};
}

}  // namespace outpost
