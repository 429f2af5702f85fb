/*
 * Runs the hero during a level: health, money, carried resources, tools, armour looks, mining,
 * deliveries and the guidance marker. Physics contacts drive the gathering: touching a deposit
 * breaks it, standing in a mine collects from it, and touching a site starts short timed steps
 * that hand over one piece each. The carried count is what gets saved, and the drawn stack follows
 * it up to kMaxDrawnPieces. Stack changes can end in ChangeMark, which may stop every sequence on
 * this component, so the contact exits also clear the step flags. OnCreate has to load the saves
 * before OnStart draws from them.
 */
#include "hero/PlayerController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "buildings/ExchangerController.h"
#include "buildings/MineController.h"
#include "construction/BuildController.h"
#include "construction/ResourceController.h"
#include "construction/SpawnResource.h"
#include "hero/ExoskeletonController.h"
#include "hero/GuidanceMark.h"
#include "hero/MovementPlayer.h"
#include "hero/ShotController.h"
#include "hero/StackLayout.h"
#include "hero/TouchDynamicJoystick.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "level/WaveController.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/scene/TemplateCache.h"
#include "presentation/FeedbackRules.h"
#include "presentation/OffscreenMarker.h"
#include "presentation/SoundManager.h"
#include "units/TextController.h"
#include "level/Saturating.h"

namespace outpost {

namespace {

void Show(const Ref<SceneObject>& o, bool shown) {
    if (o) o->SetActive(shown);
}
// Reads the object's own flag, not its parents': a pickaxe under a hidden parent still counts as
// shown.
bool Shown(const Ref<SceneObject>& o) { return o && o->ActiveSelf(); }
template <class C>
void ShowOf(const Ref<C>& c, bool shown) {
    if (c) c->object().SetActive(shown);
}
template <class C>
bool ShownOf(const Ref<C>& c) {
    return c && c->object().ActiveSelf();
}

// Hides the whole list before showing one entry, so at most one look is up whatever was shown
// before. A stage outside the list shows nothing: with three looks, stage 2 shows the last and
// stage 3 leaves all hidden.
void ApplyStage(const std::vector<Ref<SceneObject>>& looks, int stage) {
    for (const auto& o : looks) Show(o, false);
    if (stage >= 0 && stage < static_cast<int>(looks.size())) Show(looks[static_cast<size_t>(stage)], true);
}

}  // namespace

// --- start-up --------------------------------------------------------------------------

void PlayerController::OnCreate() { InitializationSaves(); }

// For health, resistance and the site index a saved value replaces the authored one; on a first
// run the starting value is written out instead, so the key exists for later readers. `health` is
// the maximum here; the current points are `healthPoints`, filled by SetupHealth.
void PlayerController::InitializationSaves() {
    Prefs& prefs = world().prefs;
    if (prefs.HasKey(keys::Health))
        health = ReadMaxHealth(prefs, health);
    else
        prefs.SetInt(keys::Health, health);
    if (prefs.HasKey(keys::DamageResistance))
        damageResistance = ReadDamageResistance(prefs);
    else
        prefs.SetFloat(keys::DamageResistance, damageResistance);
    if (prefs.HasKey(keys::CurrentBuild))
        currentBuild = ReadCount(prefs, keys::CurrentBuild);
    else
        prefs.SetInt(keys::CurrentBuild, 0);
    currentMoney = ReadCount(prefs, keys::Money);
    currentResource = ReadCount(prefs, keys::Resources);
    // The stage is read against the number of looks, so the authored lists must already be filled
    // when this runs.
    stageProgressionArmour =
        ReadStage(prefs, keys::StageProgressionArmour, static_cast<int>(progressionArmours.size()));
    stageProgressionDamage =
        ReadStage(prefs, keys::StageProgressionDamage, static_cast<int>(progressionDamages.size()));
}

void PlayerController::OnStart() {
    _waveController = scene().FindFirst<WaveController>();
    _spawnResource = scene().FindFirst<SpawnResource>();
    _movementPlayer = scene().FindFirst<MovementPlayer>();
    _touchDynamicJoystick = scene().FindFirst<TouchDynamicJoystick>();
    _capsuleCollider = GetComponent<CapsuleCollider>();
    _rigidbody = GetComponent<RigidBody>();
    isDie = false;
    EnablePickaxe();
    UpdateText();
    // Redraws the saved stack without touching the count: AddInventoryResource only adds a piece
    // to look at. With more saved than kMaxDrawnPieces, the rest stays in the number alone.
    for (int i = 0; i < std::min(currentResource, kMaxDrawnPieces); ++i) AddInventoryResource();
    SetupHealth();
    ApplyLooks();
    ChangeHairSkin();
    // Comes last because it compares the restored resource count with the first site's need and
    // may start the search for a deposit.
    FirstMark();
}

// Counts down the pause between two broken deposits. BrokeResource raises the flag, and this
// clears it and sets the next pause to one second, in scaled game time as given by the scene's
// deltaTime.
void PlayerController::OnFrame() {
    if (!isDelayBrokeResource) return;
    delayBrokeResource -= scene().time.deltaTime;
    if (delayBrokeResource <= 0) {
        delayBrokeResource = 1;
        isDelayBrokeResource = false;
    }
}

// --- counters and saves -----------------------------------------------------------------

void PlayerController::UpdateSaves() {
    // Covers only money and resources. Health, the stages and the site index have their own keys
    // and must be written where they change.
    world().prefs.SetInt(keys::Money, currentMoney);
    world().prefs.SetInt(keys::Resources, currentResource);
}

// Saves before it looks at the label, so the counters reach the prefs even when the scene has no
// such text. GetResource and GiveResourceSequence rely on this save before they move the marker.
void PlayerController::ChangeText(Text* text, int count) {
    UpdateSaves();
    if (text) text->text = std::to_string(count);
}

void PlayerController::UpdateText() {
    ChangeText(currentResourceText.Get(), currentResource);
    ChangeText(currentMoneyText.Get(), currentMoney);
    ChangeText(currentCountArmyText.Get(), currentCountArmy);
    UpdateSaves();
}

// Without a place for the text nothing is spawned and the result is null, so callers may store it
// but must not assume a text is there.
Ref<TextController> PlayerController::SpawnText(const Template& tmpl, int amount) {
    if (!textPlace) return nullptr;
    TextController* text = TextController::Spawn(scene(), tmpl, textPlace->transform);
    if (text) text->ChangeText(TextController::GainText(amount));
    return text;
}

void PlayerController::GetCoins(int countGetMoney) {
    // The sum goes through SaturatingAdd, so a large balance stays at the limit instead of
    // wrapping round to a negative one. The coin sound is kept for real gains.
    currentMoney = SaturatingAdd(currentMoney, countGetMoney);
    if (countGetMoney > 0) PlayFeedback(&SoundManager::CoinSound);
    moneyText = SpawnText(moneyPrefabText, countGetMoney);
    UpdateText();
}

// --- health --------------------------------------------------------------------------

void PlayerController::ShowHealth() {
    if (healthText) healthText->text = std::to_string(healthPoints);
    if (healthBar) healthBar->Value(static_cast<float>(healthPoints));
}

// Fills the hero up to the maximum and also resets the bar's range. ShowHealth moves only the
// value, so a changed `health` needs this method or the bar keeps its old scale.
void PlayerController::SetupHealth() {
    healthPoints = health;
    if (healthText) healthText->text = std::to_string(healthPoints);
    if (healthBar) {
        healthBar->MaxValue(static_cast<float>(healthPoints));
        healthBar->Value(static_cast<float>(healthPoints));
    }
}

// Takes a pointer to one of the sound manager's getters, so the caller names the sound without
// first checking that a manager exists; without one the call does nothing.
void PlayerController::PlayFeedback(AudioSource* (SoundManager::*which)() const) {
    if (SoundManager* sounds = _soundManager.Get()) sounds->PlaySound((sounds->*which)());
}

// A hit lands in one place: on the exoskeleton's bar during a ride, otherwise on the hero's own
// points. A rider therefore loses no health of his own, and steps out with what he had when he
// climbed in.
void PlayerController::GetDamage(int damage) {
    // A hit is heard, a few times a second at most however many shots land.
    if (damage > 0 && !isDie && scene().time.time - lastHurtSoundAt >= kHurtSoundGap) {
        lastHurtSoundAt = scene().time.time;
        PlayFeedback(&SoundManager::HurtSound);
    }
    // The bar is hidden while the pickaxe is out, so the first hit brings it back. A dead hero or
    // a rider keeps it hidden.
    if (healthBar && !ShownOf(healthBar) && !isEquipExosceleton && !isDie) ShowOf(healthBar, true);
    if (isEquipExosceleton) {
        // The slider's value is itself the exoskeleton's remaining health; there is no separate
        // counter. The hero's damage resistance does not apply here.
        if (healthBarSceleton) healthBarSceleton->Value(healthBarSceleton->value - static_cast<float>(damage));
    } else {
        // The cast drops the fraction: a hit of 10 at resistance 1.5 gives 6.67 and costs 6
        // points, and a hit of 1 costs nothing.
        healthPoints -= static_cast<int>(static_cast<float>(damage) / damageResistance);
        ShowHealth();
    }
    // isDie lets the defeat run once, though further hits may still arrive while the points are at
    // or below zero.
    if (healthPoints <= 0 && !isDie) Death();
    // DeathExoskeleton leads back to RemoveExoskeleton, which sets isExoskeletonDie. The bar stays
    // at zero after that, so without the flag each later hit would end the ride again;
    // MergeExosceleton clears it for the next ride.
    if (healthBarSceleton && healthBarSceleton->value <= 0 && !isExoskeletonDie)
        if (ExoskeletonController* exoskeleton = _exosceletonController.Get()) exoskeleton->DeathExoskeleton();
}

void PlayerController::Death() {
    isDie = true;
    Show(cameraUpLayer, false);
    ChangeState(false, true, 0, StateAnim::Die);
}

// Health comes back from the saved maximum, not from the points left at death, which ChangeState
// had set to 0.
void PlayerController::Revive() {
    isDie = false;
    Show(cameraUpLayer, true);
    ChangeState(true, false, ReadMaxHealth(world().prefs, health), StateAnim::Idle);
}

// Shared by death and revival, which pass opposite values for `active` and `dead`. Everything the
// hero needs to move, collide and be seen follows `active`; `dead` decides between reporting the
// loss and getting the gun ready again.
void PlayerController::ChangeState(bool active, bool dead, int healthValue, StateAnim animation) {
    // Clears the last steering value, so the hero does not set off in the old direction when
    // movement is enabled again.
    if (_touchDynamicJoystick) _touchDynamicJoystick->_joystickValue = Vec2(0, 0);
    if (_movementPlayer) _movementPlayer->SetEnabled(active);
    healthPoints = healthValue;
    ShowHealth();
    ShowOf(healthBar, active);
    if (_animator) {
        _animator->SetInteger("StateUp", static_cast<int>(animation));
        _animator->SetInteger("StateDown", static_cast<int>(animation));
    }
    for (const auto& o : disableObjects) Show(o, active);
    // A kinematic body is not moved by forces or contacts, so the body stays where it fell while
    // its collider is off.
    if (_rigidbody) _rigidbody->IsKinematic(!active);
    if (_capsuleCollider) _capsuleCollider->SetEnabled(active);
    if (dead) {
        if (_waveController) _waveController->Lose();
    } else {
        Show(inventory, false);
        if (_shotController) _shotController->IsCanShot(true);
    }
}

void PlayerController::RecoveryHealth() {
    healthPoints = health;
    ShowHealth();
}

// Raises the maximum and heals fully: at 40 of 100 points, a rise of 20 gives 120 of 120.
// UpdateSaves does not include health, hence the separate write at the end.
void PlayerController::IncreaseHealth(int healthUp) {
    health += healthUp;
    UpdateSaves();
    SetupHealth();
    world().prefs.SetInt(keys::Health, health);
}

// --- looks and modes -------------------------------------------------------------------

void PlayerController::ApplyLooks() {
    // Helmet, armour and shoulder pads share one stage, so their lists must be kept in the same
    // order and length. A shorter list shows nothing once the stage passes its end.
    ApplyStage(progressionHelmets, stageProgressionArmour);
    ApplyStage(progressionArmours, stageProgressionArmour);
    ApplyStage(progressionhoulderPads, stageProgressionArmour);
    ApplyStage(progressionDamages, stageProgressionDamage);
}

// Hair goes from stage 1 on. It is not shown again here, which fits a stage that only rises.
void PlayerController::ChangeHairSkin() {
    if (stageProgressionArmour <= 0) return;
    for (const auto& o : hairSkins) Show(o, false);
}

// At the hero's x and z, at the template's own height and rotation. The effect bursts as it
// is enabled, inside Instantiate, so it must be created where it belongs.
void PlayerController::SpawnLevelingEffect() {
    if (!levelingEffect) return;
    const Vec3 p = transform().Position();
    scene().Instantiate(levelingEffect, Vec3(p.x, levelingEffect.Position().y, p.z), levelingEffect.Rotation());
}

void PlayerController::ChangeProgressionArmor() {
    // Stops at the last look: with four armours, stage 3 stays 3. An empty list gives a limit of
    // -1, which the outer max turns into 0, so the stage is never negative.
    stageProgressionArmour =
        std::max(0, std::min(stageProgressionArmour + 1, static_cast<int>(progressionArmours.size()) - 1));
    ApplyLooks();
    ChangeHairSkin();
    UpdateSaves();
    SpawnLevelingEffect();
    world().prefs.SetInt(keys::StageProgressionArmour, stageProgressionArmour);
}

void PlayerController::ChangeProgressionDamage() {
    stageProgressionDamage =
        std::max(0, std::min(stageProgressionDamage + 1, static_cast<int>(progressionDamages.size()) - 1));
    ApplyLooks();
    UpdateSaves();
    SpawnLevelingEffect();
    world().prefs.SetInt(keys::StageProgressionDamage, stageProgressionDamage);
}

// Mining, mine visits and deliveries all call this, so it returns at once when the pickaxe is
// already out. During a ride it must do nothing, or the tools would appear on the exoskeleton.
void PlayerController::EnablePickaxe() {
    if (Shown(pickaxe) || isEquipExosceleton) return;
    ShowOf(healthBar, false);
    Show(trajectoryShot, false);
    Show(weapon, false);
    Show(inventory, true);
    Show(pickaxe, true);
}

// The counterpart of EnablePickaxe: weapon, aim line and health bar come on together while the
// pickaxe and the carried stack go. Each method hides what the other shows, so the hero has one
// tool in hand.
void PlayerController::EnableWeapons() {
    if (Shown(weapon) || isEquipExosceleton) return;
    ShowOf(healthBar, true);
    Show(trajectoryShot, true);
    Show(weapon, true);
    Show(inventory, false);
    Show(pickaxe, false);
}

// Swaps only what differs between walking and riding. Weapon, pickaxe and inventory are left to
// the callers, since both tools go when a ride begins but only the pickaxe returns when it ends.
void PlayerController::SetMode(bool exoskeleton) {
    Show(trajectoryShot, !exoskeleton);
    Show(trailPlayer, !exoskeleton);
    if (_animator) _animator->SetEnabled(!exoskeleton);
    ShowOf(healthBar, !exoskeleton);
    Show(triggerShot, !exoskeleton);
    ShowOf(healthBarSceleton, exoskeleton);
    Show(triggerAttackExosceleton, exoskeleton);
}

void PlayerController::MergeExosceleton(int exosceletonHP) {
    // From here on EnablePickaxe and EnableWeapons do nothing, so the tools hidden below stay
    // hidden until RemoveExoskeleton.
    isEquipExosceleton = true;
    isExoskeletonDie = false;
    if (healthBarSceleton) {
        healthBarSceleton->MaxValue(static_cast<float>(exosceletonHP));
        healthBarSceleton->Value(static_cast<float>(exosceletonHP));
    }
    Show(weapon, false);
    Show(pickaxe, false);
    Show(inventory, false);
    SetMode(true);
}

void PlayerController::RemoveExoskeleton() {
    isExoskeletonDie = true;
    isEquipExosceleton = false;
    Show(pickaxe, true);
    Show(inventory, true);
    SetMode(false);
    // The gun's trigger was hidden for the ride, which stopped any cooldown under way: without
    // this the gun would stay cooling down, and silent, for the rest of the level.
    if (_shotController) _shotController->IsCanShot(true);
}

// --- feedback --------------------------------------------------------------------------

void PlayerController::PlayVibration() { VibrateIfEnabled(world(), scene().time.time); }

void PlayerController::PlaySound(bool mining) {
    SoundManager* sounds = _soundManager.Get();
    if (!sounds) return;
    if (mining)
        sounds->PlaySound(sounds->MiningSound());
    else
        sounds->PlaySoundBuild();
}

// --- the stack -------------------------------------------------------------------------

void PlayerController::AddInventoryResource() {
    // The cursor is the place of the top piece and moves before the piece is made. It moves even
    // if no piece can be drawn.
    SetStackCursor(stack_layout::Advance(StackCursor()));
    if (resourcePrefab.empty() || !inventory) return;
    const Template& look = resourcePrefab[static_cast<size_t>(world().random.Range(0, static_cast<int>(resourcePrefab.size())))];
    SceneObject* piece = scene().Instantiate(look, transform().Position(), Quat(1, 0, 0, 0), inventory.Get());
    if (!piece) return;
    // Only a piece with a ResourceController joins the list, and only listed pieces can later be
    // handed over or cleared.
    if (auto* rc = piece->GetComponent<ResourceController>()) resourceControllers.emplace_back(rc);
    // The piece was created at the hero's position with no turn; its pose is now set relative to
    // the inventory, so the stack lines up with the hero whichever way he faces.
    piece->transform.localRotation = Quat(1, 0, 0, 0);
    piece->transform.localPosition = StackCursor();
}

// Moves only the cursor; the caller takes the piece off the list afterwards. It has to run before
// that, because it reads the top piece's position and a list size that still includes it.
void PlayerController::RemoveInventoryResource() {
    if (resourceControllers.empty()) return;
    const ResourceController* top = resourceControllers.back().Get();
    const Vec3* topPosition = top ? &top->transform().localPosition : nullptr;
    SetStackCursor(stack_layout::Retreat(StackCursor(), topPosition, resourceControllers.size()));
}

// --- gathering -------------------------------------------------------------------------

void PlayerController::GetResource(int countGetResource) {
    if (countGetResource > 0) PlayFeedback(&SoundManager::PickupSound);
    resourceText = SpawnText(resourcePrefabText, countGetResource);
    for (int i = 0; i < countGetResource; ++i) {
        currentResource = SaturatingAdd(currentResource, 1);
        // The count keeps growing when the stack is full; only the drawing stops at
        // kMaxDrawnPieces.
        if (static_cast<int>(resourceControllers.size()) < kMaxDrawnPieces) AddInventoryResource();
    }
    // Saved first: the guidance reads the saved count, and pieces just taken from the mine
    // must send it to the exchanger, not back to the trees.
    ChangeText(currentResourceText.Get(), currentResource);
    if (world().prefs.GetInt(keys::TutorialEnd) == 0) ChangeMark();
}

// Empties the stack after an exchange. The amount is only heard and shown as a floating text:
// currentMoney is not changed here, just saved and displayed as it stands.
void PlayerController::ChangeResource(int countGetMoney) {
    if (countGetMoney > 0) PlayFeedback(&SoundManager::CoinSound);
    moneyText = SpawnText(moneyPrefabText, countGetMoney);
    for (int i = 0; i < currentResource && !resourceControllers.empty(); ++i) {
        if (ResourceController* top = resourceControllers.back().Get()) scene().Destroy(&top->object());
        resourceControllers.pop_back();
    }
    currentResource = 0;
    // The next piece starts a new stack from the bottom instead of floating at the old height.
    currentPositionX = currentPositionY = currentPositionZ = 0;
    ChangeText(currentResourceText.Get(), currentResource);
    ChangeText(currentMoneyText.Get(), currentMoney);
}

void PlayerController::BrokeResource(ResourceController& deposit) {
    // OnCollisionStay repeats for as long as the hero touches the deposit, so this pause sets the
    // mining pace and keeps two touching deposits from breaking together.
    if (isDelayBrokeResource) return;
    isDelayBrokeResource = true;
    EnablePickaxe();
    PlayVibration();
    PlaySound(true);
    if (_animator) _animator->SetInteger("StateUp", static_cast<int>(StateAnim::Mining));
    // Taken off the list before it breaks, so the nearest-deposit search no longer finds it and
    // the count below covers only what still stands.
    resources.erase(std::remove(resources.begin(), resources.end(), &deposit), resources.end());
    deposit.BrokeResource();
    if (SceneObject* root = deposit.MainPrefab(); root && _spawnResource) _spawnResource->AddFullResource(root);
    const size_t left = resources.size();
    // Before the mine is unlocked, the fall from three deposits to two starts the respawn, and the
    // fall from two to one does not ask again. With the mine unlocked it starts at one left and
    // again at none.
    if (_spawnResource && ((isUnlockMine && left <= 1) || (!isUnlockMine && left == 2))) _spawnResource->StartSpawn();
}

void PlayerController::OnCollisionStay(const Collision& collision) {
    SceneObject& other = collision.Object();
    // The site is looked for up the parents, because the touched collider may belong to a part of
    // the building; a deposit must carry its controller on the touched object itself.
    if (BuildController* site = other.GetComponentInParent<BuildController>(); site && !resourceControllers.empty())
        GiveResource(*site);
    if (ResourceController* deposit = other.GetComponent<ResourceController>()) BrokeResource(*deposit);
}

void PlayerController::OnCollisionExit(const Collision& collision) {
    if (collision.Object().GetComponentInParent<BuildController>()) isStartGiveResource = false;
}

void PlayerController::OnTriggerStay(Collider& other) {
    // This repeats while the hero stands in the volume; the flag limits it to one collection at a
    // time. Enemy mines give nothing.
    if (MineController* mine = other.object().GetComponentInParent<MineController>();
        mine && mine->GetTypeBuildings() != TypeBuildings::Enemy && !isGetResourceMine)
        getResourceMineCoroutine = StartSequence(GetResourceMineSequence(Ref<MineController>(mine)));
    if (BuildController* site = other.object().GetComponentInParent<BuildController>();
        site && !resourceControllers.empty())
        GiveResource(*site);
}

// A delivery step cut short by a new mark never clears its own flag; the site's volume is a
// trigger, so leaving it must end the pending step as leaving a solid site does, or the hero
// could never deliver again until the level reloads.
void PlayerController::OnTriggerExit(Collider& other) {
    if (other.object().GetComponentInParent<BuildController>()) isStartGiveResource = false;
    if (other.object().GetComponentInParent<MineController>()) isGetResourceMine = false;
}

Sequence PlayerController::GetResourceMineSequence(Ref<MineController> mine) {
    isGetResourceMine = true;
    Prefs& prefs = world().prefs;
    if (prefs.GetInt(keys::MainBuildActivate) == 1) {
        // Cleared before the marker moves: while the key is set and the mine stands,
        // ChooseGuidanceMark answers Mine ahead of every tutorial step.
        prefs.SetInt(keys::MainBuildActivate, 0);
        StartExchangerTutorial();
    }
    // A new mark on the way (the tutorial's, or the stock's GetResource) stops this sequence
    // here; the flag then stays set until the hero leaves the mine.
    if (mine) mine->GiveResource(this);
    EnablePickaxe();
    PlayVibration();
    // Staying in the mine collects again after three seconds. Leaving clears the flag sooner, so
    // coming back collects at once.
    co_await WaitForSeconds(3.0f);
    isGetResourceMine = false;
}

// The exchanger's step re-points the guidance itself; without an exchanger in the scene the
// guidance is pointed anew here, so it still leaves the mine now that the key reads 0.
void PlayerController::StartExchangerTutorial() {
    if (ExchangerController* exchanger = _exchangerController.Get())
        exchanger->ActivateTutorial();
    else
        ChangeMark();
}

void PlayerController::GiveResource(BuildController& site) {
    // One step at a time: contacts repeat, but a new step waits until the pending one has cleared
    // its flag, which spaces the pieces about a tenth of a second apart. The site is passed as a
    // Ref because it may be gone after the wait.
    if (site.remainderResource > 0 && !isStartGiveResource) StartSequence(GiveResourceSequence(Ref<BuildController>(&site)));
}

Sequence PlayerController::GiveResourceSequence(Ref<BuildController> site) {
    EnablePickaxe();
    isStartGiveResource = true;
    co_await WaitForSeconds(0.1f);
    // Cleared before the checks, so a step that returns early still lets the next one start.
    isStartGiveResource = false;
    // What was carried may have gone meanwhile (exchanged, or lost with the hero): a piece no
    // longer carried is handed to no one, or the count went below nothing and the site took a
    // piece that was paid for already.
    if (currentResource <= 0) co_return;
    currentResource -= 1;
    // Must come before the piece leaves the list, since the cursor is worked out from the piece
    // still on top.
    RemoveInventoryResource();
    if (!resourceControllers.empty()) {
        if (ResourceController* top = resourceControllers.back().Get()) {
            // A visible piece flies to the site and is from then on out of the stack's hands; a
            // hidden one, or one whose site is gone, is destroyed. It leaves the list either way,
            // so it cannot be handed over twice.
            if (top->object().ActiveSelf() && site)
                top->FlyToBuild(&site->object());
            else
                scene().Destroy(&top->object());
        }
        resourceControllers.pop_back();
    }
    // More carried than drawn: the next piece of the count takes the freed place on top.
    if (static_cast<int>(resourceControllers.size()) < std::min(currentResource, kMaxDrawnPieces)) AddInventoryResource();
    // The site gets its piece and the count is saved before ChangeMark, which reads both.
    // ChangeMark stays last because it may stop all sequences, this one included.
    if (site) site->GetResource();
    PlaySound(false);
    PlayVibration();
    ChangeText(currentResourceText.Get(), currentResource);
    ChangeMark();
}

// --- guidance --------------------------------------------------------------------------

SceneObject* PlayerController::FindNearestResource() {
    SceneObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    const Vec3 here = transform().Position();
    for (const auto& r : resources) {
        ResourceController* deposit = r.Get();
        if (!deposit) continue;
        currentDistance = glm::distance(here, deposit->transform().Position());
        if (currentDistance < bestDistance) {
            bestDistance = currentDistance;
            best = &deposit->object();
        }
    }
    distance = bestDistance;
    nearestResource = best;
    return best;
}

void PlayerController::DeleteMark() {
    if (_offscreenMarker) _offscreenMarker->Remove();
}

// Stops the running search first, or it would put its own mark back within half a second. Pending
// deliveries and mine waits stop with it, which is why their flags are cleared elsewhere too. A
// null target leaves no mark.
void PlayerController::MarkTarget(SceneObject* target, TypeIcon icon) {
    StopAllSequences();
    DeleteMark();
    if (_offscreenMarker && target) _offscreenMarker->Register(target, icon);
}

void PlayerController::StartFinder() { findNearestResourceCoroutine = StartSequence(FindNearestResourceSequence()); }

// One round of the search: it marks the nearest deposit, waits half a second and starts the next
// round, so the mark follows the hero and drops deposits that are gone. With no deposits the mark
// is removed but the rounds go on.
Sequence PlayerController::FindNearestResourceSequence() {
    DeleteMark();
    if (SceneObject* nearest = FindNearestResource(); nearest && _offscreenMarker)
        _offscreenMarker->Register(nearest, TypeIcon::Resource);
    co_await WaitForSeconds(0.5f);
    // StartFinder may have run during the wait, and the handle then names the newer search. If A
    // waits and B is started, A stops B, starts C and ends, so one search remains instead of two.
    StopSequence(findNearestResourceCoroutine);
    findNearestResourceCoroutine = StartSequence(FindNearestResourceSequence());
}

// Gathers the saved keys and the hero's state into plain values and leaves the choice to
// ChooseGuidanceMark. The saved resource count is read from the prefs, so callers that change the
// count must save it first.
void PlayerController::ChangeMark() {
    const Prefs& prefs = world().prefs;
    GuidanceState state;
    state.mainBuildActivate = prefs.GetInt(keys::MainBuildActivate);
    state.mineAbsent = !mineResources || !mineResources->ActiveInHierarchy();
    state.tutorialFinger = prefs.GetInt(keys::TutorialFinger);
    state.tutorialFingerLeveling = prefs.GetInt(keys::TutorialFingerLeveling);
    state.savedResources = prefs.GetInt(keys::Resources);
    state.tutorialFingerStarted = isStartTutorialFinger;
    // An index past the end means that every site is built. For a site that no longer exists the
    // need reads 0, but siteLive keeps it from being chosen.
    state.sitesLeft = currentBuild < static_cast<int>(_buildControllers.size());
    BuildController* site = state.sitesLeft ? _buildControllers[static_cast<size_t>(currentBuild)].Get() : nullptr;
    state.siteLive = site != nullptr;
    state.carried = currentResource;
    state.siteNeeds = site ? site->remainderResource : 0;
    switch (ChooseGuidanceMark(state)) {
        case GuidanceMark::Keep:
            break;
        case GuidanceMark::Remove:
            DeleteMark();
            break;
        case GuidanceMark::Mine:
            MarkTarget(mineResources.Get(), TypeIcon::Resource);
            break;
        case GuidanceMark::Exchanger:
            MarkTarget(tutorialBuildExchange.Get(), TypeIcon::InteractionBuildingExchange);
            break;
        case GuidanceMark::Leveling:
            MarkTarget(tutorialBuildLeveling.Get(), TypeIcon::InteractionBuildingLeveling);
            break;
        case GuidanceMark::Site:
            // `site` cannot be null here: ChooseGuidanceMark answers Site only when siteLive is
            // set. Outside the tutorial steps, 4 carried for a need of 5 still leads to a deposit,
            // and 5 leads here.
            MarkTarget(&site->object(), TypeIcon::Building);
            break;
        case GuidanceMark::NearestResource:
            // Unlike MarkTarget this stops no other sequence, so a mine wait under way runs on.
            StartFinder();
            break;
    }
}

// Sets the marker at level start while the tutorial is not finished. Either finger key at 1 means
// that step is under way, and the marker is left alone; only 0 and 2 pass.
void PlayerController::FirstMark() {
    const Prefs& prefs = world().prefs;
    const int finger = prefs.GetInt(keys::TutorialFinger);
    const int leveling = prefs.GetInt(keys::TutorialFingerLeveling);
    if (prefs.GetInt(keys::TutorialEnd) != 0 || currentBuild >= static_cast<int>(_buildControllers.size()) ||
        (finger != 0 && finger != 2) || (leveling != 0 && leveling != 2))
        return;
    BuildController* site = _buildControllers[static_cast<size_t>(currentBuild)].Get();
    if (!site) return;
    site->CounterReminder();
    if (currentResource >= site->remainderResource)
        MarkTarget(&site->object(), TypeIcon::Building);
    else
        StartFinder();
}

// Resets the upper body only; the legs keep the state they have.
void PlayerController::ResetAnimator() {
    if (_animator) _animator->SetInteger("StateUp", static_cast<int>(StateAnim::Idle));
}

// --- reflection ------------------------------------------------------------------------

void PlayerController::Reflect(Reflection<PlayerController>& r) {
    r.Field("health", &PlayerController::health);
    r.Field("cameraUpLayer", &PlayerController::cameraUpLayer);
    r.Field("hairSkins", &PlayerController::hairSkins);
    r.Field("progressionArmours", &PlayerController::progressionArmours);
    r.Field("progressionHelmets", &PlayerController::progressionHelmets);
    r.Field("progressionhoulderPads", &PlayerController::progressionhoulderPads);
    r.Field("progressionDamages", &PlayerController::progressionDamages);
    r.Field("inventory", &PlayerController::inventory);
    r.Field("resourcePrefab", &PlayerController::resourcePrefab);
    r.Field("_buildControllers", &PlayerController::_buildControllers);
    r.Field("_animator", &PlayerController::_animator);
    r.Field("_shotController", &PlayerController::_shotController);
    r.Field("weapon", &PlayerController::weapon);
    r.Field("trajectoryShot", &PlayerController::trajectoryShot);
    r.Field("pickaxe", &PlayerController::pickaxe);
    r.Field("textPlace", &PlayerController::textPlace);
    r.Field("moneyPrefabText", &PlayerController::moneyPrefabText);
    r.Field("resourcePrefabText", &PlayerController::resourcePrefabText);
    r.Field("levelingEffect", &PlayerController::levelingEffect);
    r.Field("trailPlayer", &PlayerController::trailPlayer);
    r.Field("_offscreenMarker", &PlayerController::_offscreenMarker);
    r.Field("tutorialBuildExchange", &PlayerController::tutorialBuildExchange);
    r.Field("tutorialBuildLeveling", &PlayerController::tutorialBuildLeveling);
    r.Field("mineResources", &PlayerController::mineResources);
    r.Field("_exchangerController", &PlayerController::_exchangerController);
    r.Field("disableObjects", &PlayerController::disableObjects);
    r.Field("healthBarSceleton", &PlayerController::healthBarSceleton);
    r.Field("triggerShot", &PlayerController::triggerShot);
    r.Field("_exosceletonController", &PlayerController::_exosceletonController);
    r.Field("triggerAttackExosceleton", &PlayerController::triggerAttackExosceleton);
    r.Field("currentResourceText", &PlayerController::currentResourceText);
    r.Field("currentMoneyText", &PlayerController::currentMoneyText);
    r.Field("currentCountArmyText", &PlayerController::currentCountArmyText);
    r.Field("healthText", &PlayerController::healthText);
    r.Field("healthBar", &PlayerController::healthBar);
    r.Field("_soundManager", &PlayerController::_soundManager);
    r.Method("ResetAnimator", &PlayerController::ResetAnimator);
    r.Method("Revive", &PlayerController::Revive);
    r.Method("UpdateText", &PlayerController::UpdateText);
    r.Method("GetCoins", &PlayerController::GetCoins);
    r.Method("GetDamage", &PlayerController::GetDamage);
    r.Method("EnablePickaxe", &PlayerController::EnablePickaxe);
    r.Method("EnableWeapons", &PlayerController::EnableWeapons);
}

void PlayerController::DumpState(nlohmann::json& out) const {
    // "health" is the current points and "maxHealth" the `health` field. "resources" may be larger
    // than "stack", which counts only the drawn pieces.
    out["hero"] = {{"health", healthPoints},      {"maxHealth", health},           {"money", currentMoney},
                   {"resources", currentResource}, {"stack", resourceControllers.size()},
                   {"deposits", resources.size()}, {"currentBuild", currentBuild}, {"isDie", isDie}};
}

}  // namespace outpost
