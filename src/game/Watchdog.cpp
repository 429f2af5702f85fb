/*
 * Watches a running scene for states the game should not be in and writes each one to a shared
 * log. Every rendered frame OnRender advances its own clock, runs the checks and then drops the
 * conditions that were not looked at. Nearly all checks hand a yes or no to Expect, which keeps
 * one breach per key and passes it to Report once it has outlasted its grace; only a falling level
 * goes to Report directly. The clock must move before the checks run, since every grace is
 * measured against it. InstallWatchdog gives each scene a Watchdog of its own, all writing to the
 * same log.
 */
#include "game/Watchdog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

#include <glm/geometric.hpp>

#include "autopilot/ScreenReader.h"
#include "buildings/BarracksController.h"
#include "buildings/CompleteBuildingController.h"
#include "buildings/ExchangerController.h"
#include "buildings/HospitalController.h"
#include "buildings/LevelingPlayerBuildController.h"
#include "buildings/MainBuildController.h"
#include "buildings/MineController.h"
#include "buildings/TurretController.h"
#include "construction/BuildController.h"
#include "hero/CameraController.h"
#include "hero/ExoskeletonController.h"
#include "presentation/WindowQueue.h"
#include "hero/PlayerController.h"
#include "hero/SkinsReward.h"
#include "level/BackupUnitsController.h"
#include "level/WaveController.h"
#include "monetisation/AdsController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/CameraRig.h"
#include "platform/ui/Text.h"
#include "units/BotController.h"

namespace outpost {

std::string WatchdogViolation::Line() const {
    char when[96];
    // The casts make the arguments match %llu on platforms where uint64_t is unsigned long. Only
    // the numbers go through the fixed buffer; the invariant and detail are joined as strings and
    // may be of any length.
    std::snprintf(when, sizeof when, " at frame %llu, %.2f s, seed %llu: ", static_cast<unsigned long long>(frame),
                  time, static_cast<unsigned long long>(seed));
    return "watchdog: " + invariant + when + detail;
}

namespace {

// Rounds for the reports: Fixed(12.34) gives "12.3", and Fixed(600, 0) gives "600".
std::string Fixed(double v, int digits = 1) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

// Null counts as not shown, so callers can pass the result of a lookup straight in.
bool Shown(const SceneObject* o) { return o && !o->IsDestroyed() && o->ActiveInHierarchy(); }

bool ShownRef(const Ref<SceneObject>& o) { return Shown(o.Get()); }

// Every reward claim of the game's windows, with a name for the report and the window it
// belongs to where the game names one (null: any window on screen may be its own).
template <class F>
void ForEachClaim(const Scene& scene, F&& f) {
    for (auto* w : scene.FindAll<WaveController>(true)) {
        f("revive", w->isClaimRewardRevie, w->loseWindow.Get());
        f("win multiplier", w->isClaimRewardWin, w->winWindow.Get());
        f("win", w->isClaimInterReward, w->winWindow.Get());
    }
    for (auto* b : scene.FindAll<BackupUnitsController>(true)) {
        f("backup units", b->isClaimReward, b->backupUnitsWindow.Get());
        f("backup units (interstitial)", b->isClaimInterReward, b->backupUnitsWindow.Get());
    }
    for (auto* e : scene.FindAll<ExoskeletonController>(true)) {
        f("exoskeleton merge", e->isClaimRewardMerge, e->exoskeletonWindow.Get());
        f("exoskeleton time", e->isClaimRewardDuration, e->exoskeletonWindow.Get());
    }
    // Typed null handed on as the window. CheckWindows then has no window of its own to test for
    // these claims and asks instead whether anything at all is on screen.
    const SceneObject* any = nullptr;
    for (auto* s : scene.FindAll<SkinsReward>(true)) f("skin", s->isClaimReward, any);
    for (auto* b : scene.FindAll<CompleteBuildingController>(true)) f(b->object().name + " (interstitial)", b->isClaimInterReward, any);
    for (auto* b : scene.FindAll<BarracksController>(true)) f(b->object().name, b->isClaimReward, any);
    for (auto* b : scene.FindAll<MineController>(true)) f(b->object().name, b->isClaimReward, any);
    for (auto* b : scene.FindAll<TurretController>(true)) f(b->object().name, b->isClaimReward, any);
    for (auto* b : scene.FindAll<HospitalController>(true)) f(b->object().name, b->isClaimReward, any);
    for (auto* b : scene.FindAll<ExchangerController>(true)) f(b->object().name, b->isClaimReward, any);
    for (auto* b : scene.FindAll<MainBuildController>(true)) f(b->object().name, b->isClaimReward, any);
    for (auto* b : scene.FindAll<LevelingPlayerBuildController>(true)) {
        f(b->object().name + " armour", b->isClaimRewardArmour, any);
        f(b->object().name + " damage", b->isClaimRewardDamage, any);
    }
}

// The windows that hold the game up until they are answered. A building's own window (open
// while the hero stands at its door) and the tutorial's hints over it are not among them.
bool IsModal(const std::string& window) {
    static constexpr const char* kModal[] = {"WinWindow",  "LoseWindow", "PauseWindow", "PrivacyWindow",    "CallForBackupWindow",
                                             "RateUsWindow", "SkinsWindow", "SkinsShop", "ExoskeletonWindow"};
    // The comparison is between a std::string and each literal, so it goes by content, not by
    // pointer. The match is exact and case counts. PauseWindow is in the list, and CheckWindows
    // takes it out of the count again.
    return std::find(std::begin(kModal), std::end(kModal), window) != std::end(kModal);
}

// Accepts a text only if strtoll reads it to its very end: "250" gives 250 and "-5" gives -5,
// while "1,250" stops at the comma and "12k" at the letter, so both give nothing. The empty text
// needs its own test, because strtoll would stop at once on the terminator and pass for a 0.
std::optional<long long> WholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0') return std::nullopt;
    return v;
}

}  // namespace

Watchdog::Watchdog(Scene& scene, std::shared_ptr<WatchdogLog> log, WatchdogOptions options)
    : scene_(scene), log_(std::move(log)), options_(options) {}

void Watchdog::OnSceneLoaded() {
    // A restart plays the level again from its start; what was learnt of the last one goes.
    cycleStarted_ = false;
    // The keys are unit addresses. A unit of the new level may be given an address used before,
    // and would then be compared with a place that was never its own.
    attackerPlaces_.clear();
    breaches_.clear();
}

void Watchdog::Report(const std::string& invariant, const std::string& detail) {
    WatchdogViolation v;
    v.invariant = invariant;
    v.detail = detail;
    v.frame = frame_;
    v.time = now_;
    v.seed = scene_.world().options().seed;
    // Stored before the callback is told, so a callback that reads the log already finds this
    // entry in it. The error stream is used only when no callback is set.
    log_->violations.push_back(v);
    if (log_->report)
        log_->report(v);
    else
        std::cerr << v.Line() << std::endl;
}

// Holds the state of one condition under its key. The first broken look notes the time, later ones
// leave that time alone, and a single sound look erases the breach so that the next one starts
// from nothing. The detail is a function so that its text is built only when there is something to
// report.
void Watchdog::Expect(const std::string& key, bool broken, double grace, const std::string& invariant,
                      const std::function<std::string()>& detail) {
    seenThisFrame_[key] = true;
    if (!broken) {
        breaches_.erase(key);
        return;
    }
    auto [it, fresh] = breaches_.try_emplace(key, Breach{now_, false});
    // With a grace of 0.5 and a first broken look at 10.0 s, nothing is said until 10.5 s. A grace
    // of 0 reports on the first look. The tiny allowance keeps rounding in the summed frame times
    // from putting the report off by a frame.
    if (it->second.told || now_ - it->second.since < grace - 1e-9) return;
    it->second.told = true;
    Report(invariant, detail());
}

void Watchdog::OnRender() {
    ++frame_;
    // Unscaled time keeps running while the game's time scale is 0, so graces also run out during
    // a pause.
    now_ += scene_.time.unscaledDeltaTime;
    seenThisFrame_.clear();
    CheckFlow();
    CheckRegistries();
    CheckProgress();
    // Reading the screen lays the UI out: ten times a second is enough for graces of half a
    // second and more, and halves what the watchdog costs a headless run.
    const bool lookAtScreen = now_ - lastScreenLook_ >= kScreenLookSeconds - 1e-9;
    if (lookAtScreen) {
        lastScreenLook_ = now_;
        CheckWindows();
    }
    CheckField();
    // A condition no longer looked at (its object went) starts afresh when it comes back; the
    // screen's conditions are looked at only when the screen is.
    std::erase_if(breaches_, [this, lookAtScreen](const auto& b) {
        // rfind with position 0 tests for a prefix. A new check in CheckWindows needs a key
        // starting with one of these three words; under another, its breach would be dropped in
        // the frames between two looks at the screen and a longer grace would never run out.
        const bool screen = b.first.rfind("windows", 0) == 0 || b.first.rfind("claims", 0) == 0 || b.first.rfind("camera", 0) == 0;
        return (lookAtScreen || !screen) && !seenThisFrame_.count(b.first);
    });
}

void Watchdog::CheckFlow() {
    const WaveController* wave = scene_.FindFirst<WaveController>();
    if (!wave) return;

    // The level never goes down, and under a bound a level ends within it.
    const int level = wave->numberWave;
    // Only a change of level gets in here, so a fall is told once and needs no breach to remember
    // it. The comparison is with the highest level reached: after 5, a drop to 3 is reported, and
    // so is a later move to 4.
    if (!levelSeen_ || *levelSeen_ != level) {
        if (levelSeen_ && level < highestLevel_)
            Report("progress", "the level went down from " + std::to_string(highestLevel_) + " to " + std::to_string(level));
        levelSeen_ = level;
        levelSince_ = now_;
        highestLevel_ = std::max(highestLevel_, level);
    }
    if (options_.levelBoundSeconds > 0)
        Expect("flow.level-bound", now_ - levelSince_ > options_.levelBoundSeconds, 0, "flow", [&] {
            return "level " + std::to_string(level) + " not ended within " + Fixed(options_.levelBoundSeconds, 0) + " s";
        });

    // What the player's attackers did lately: moved, or fought.
    bool anyAttacker = false;
    for (const Ref<BotController>& ref : wave->attackPlayerUnits) {
        const BotController* unit = ref.Get();
        if (!unit || unit->isDie) continue;
        anyAttacker = true;
        const Vec3 at = unit->transform().Position();
        // A unit seen for the first time counts as activity. After that its distance is taken from
        // the last recorded place, which moves only when activity is noted, so slow steps add up:
        // at 0.01 a frame, the unit passes 0.05 by the sixth frame.
        auto [it, fresh] = attackerPlaces_.try_emplace(unit, at);
        if (fresh || glm::length(at - it->second) > 0.05f || std::string(unit->StateName()) == "engaging") {
            lastAttackerActivity_ = now_;
            it->second = at;
        }
    }
    // Between waves the idle clock is held at the present, so a new wave gets the full idle
    // allowance from its start.
    if (!wave->isStartWave) {
        attackerPlaces_.clear();
        lastAttackerActivity_ = now_;
    }
    if (wave->isStartTimer || wave->isStartWave) cycleStarted_ = true;
    if (!cycleStarted_) return;

    const PlayerController* hero = wave->_playerController.Get();
    // Reasons for the cycle to stand still that are no stall: a pause, an end window, the privacy
    // window, an advertisement or a dead hero.
    const bool held = wave->isPaused || scene_.time.timeScale <= 0 || ShownRef(wave->winWindow) ||
                      ShownRef(wave->loseWindow) || Shown(scene_.Find("PrivacyWindow/Window")) ||
                      AdsController::IsShowAD(scene_.world()) || (hero && hero->isDie);
    // The idle limit comes first and the grace after it. With the default 30 s and 5 s, idle
    // attackers are reported about 35 s after they last moved or fought.
    const bool waveGoesOn = wave->isStartWave && now_ - lastAttackerActivity_ <= options_.attackerIdleSeconds;
    Expect("flow.stalled", !(wave->isStartTimer || waveGoesOn || held), options_.flowGraceSeconds, "flow", [&] {
        if (!wave->isStartWave) return std::string("no wave timer runs and no wave is under way");
        return std::string(anyAttacker ? "the wave's attackers have neither moved nor fought for "
                                       : "the wave has no live attacker left, for ") +
               Fixed(now_ - lastAttackerActivity_) + " s, and no timer runs";
    });
}

void Watchdog::CheckRegistries() {
    const WaveController* wave = scene_.FindFirst<WaveController>();
    if (!wave) return;
    struct List {
        const char* name;
        const std::vector<Ref<BotController>>* units;
        // Left empty for a list whose units are not held to one side; the side count then stays at
        // 0.
        std::optional<TypeBot> side;
    };
    const List lists[] = {
        {"allEnemyUnits", &wave->allEnemyUnits, TypeBot::Enemy},
        {"allPlayerUnits", &wave->allPlayerUnits, TypeBot::Player},
        {"activeUnits", &wave->activeUnits, std::nullopt},
        {"activePlayerUnits", &wave->activePlayerUnits, TypeBot::Player},
        {"attackPlayerUnits", &wave->attackPlayerUnits, TypeBot::Player},
    };
    for (const List& list : lists) {
        int vanished = 0, dead = 0, wrongSide = 0;
        for (const Ref<BotController>& ref : *list.units) {
            const BotController* unit = ref.Get();
            // The order matters: a unit must be known to exist before its other fields are read.
            // Each entry falls under one count at most, so a dead unit is not also reported for
            // its side.
            if (!unit || unit->IsDestroyed() || unit->object().IsDestroyed())
                ++vanished;
            else if (unit->isDie)
                ++dead;
            else if (list.side && unit->_typeBot != *list.side)
                ++wrongSide;
        }
        const std::string name = list.name;
        // The key names the list and the kind of fault, not the unit. If one vanished entry
        // follows another with no clean frame between them, they run on as a single breach with
        // one grace.
        Expect("registries.vanished." + name, vanished > 0, options_.registryGraceSeconds, "registries",
               [&] { return name + " lists " + std::to_string(vanished) + " vanished unit(s)"; });
        Expect("registries.dead." + name, dead > 0, options_.registryGraceSeconds, "registries",
               [&] { return name + " lists " + std::to_string(dead) + " dead unit(s)"; });
        Expect("registries.side." + name, wrongSide > 0, options_.registryGraceSeconds, "registries",
               [&] { return name + " lists " + std::to_string(wrongSide) + " unit(s) of the other side"; });
    }
}

void Watchdog::CheckProgress() {
    for (const PlayerController* hero : scene_.FindAll<PlayerController>()) {
        Expect("progress.money", hero->currentMoney < 0, 0, "progress",
               [&] { return "money is " + std::to_string(hero->currentMoney); });
        Expect("progress.pieces", hero->currentResource < 0, 0, "progress",
               [&] { return "carried pieces are " + std::to_string(hero->currentResource); });
        Expect("progress.army", hero->currentCountArmy < 0, 0, "progress",
               [&] { return "the army counter is " + std::to_string(hero->currentCountArmy); });
        struct Hud {
            const char* what;
            const Ref<Text>* text;
            int value;
        };
        const Hud huds[] = {{"money", &hero->currentMoneyText, hero->currentMoney},
                            {"carried pieces", &hero->currentResourceText, hero->currentResource}};
        for (const Hud& hud : huds) {
            const Text* text = hud.text->Get();
            // A missing text is skipped without calling Expect, so a breach already open for it is
            // dropped at the end of the frame.
            if (!text) continue;
            const auto shown = WholeNumber(text->text);
            // Text that is not a plain whole number counts as a mismatch too. The grace leaves the
            // display time to catch up with the value.
            Expect(std::string("progress.hud.") + hud.what, !shown || *shown != hud.value, options_.hudGraceSeconds,
                   "progress", [&] {
                       return std::string("the HUD shows ") + hud.what + " \"" + text->text + "\", the game holds " +
                              std::to_string(hud.value);
                   });
        }
    }
    for (const BuildController* site : scene_.FindAll<BuildController>(true)) {
        // (More delivered than needed is allowed: the last pieces may be in flight as it completes.)
        const bool negative = site->currentResource < 0 || site->neededResource < 0;
        Expect("progress.site." + site->object().Path(), negative, 0, "progress", [&] {
            return "the site " + site->object().Path() + " counts " + std::to_string(site->currentResource) + " of " +
                   std::to_string(site->neededResource);
        });
    }
}

void Watchdog::CheckWindows() {
    const autopilot::ScreenReader screen(scene_);
    std::vector<std::string> modal;
    bool advert = AdsController::IsShowAD(scene_.world());
    bool anyWindow = false;
    for (const autopilot::ShownWindow& w : screen.Windows()) {
        if (w.name == "LocalAd")
            advert = true;
        else if (IsModal(w.name))
            modal.push_back(w.name);
        anyWindow = true;
    }
    // The pause window may stand over another window (the app went to the background with an
    // offer up): it is the game's own stop, not a window of it.
    const size_t paused = std::count(modal.begin(), modal.end(), std::string("PauseWindow"));
    // The subtraction cannot wrap, since the paused ones were counted in the same list.
    // PauseWindow over WinWindow gives 2 - 1 = 1 and passes; WinWindow with LoseWindow gives 2 and
    // is broken.
    Expect("windows.modal", modal.size() - paused > 1, options_.windowsGraceSeconds, "windows", [&] {
        std::string names;
        for (const std::string& n : modal) names += (names.empty() ? "" : ", ") + n;
        return std::to_string(modal.size()) + " modal windows at once: " + names;
    });
    // A window the queue holds back behind another (a building's window under the news of a
    // new building) is still open: its camera stays with it until it is answered.
    const WindowQueue* queue = WindowQueue::Of(scene_);
    if (queue && queue->OpenCount() > 0) anyWindow = true;
    if (anyWindow || advert) lastWindowShown_ = now_;
    // Exactly 0 while a window or an advertisement is up at this look, otherwise the seconds since
    // the last one. Before any has been shown it is huge, which reads as a screen long clear.
    const double quiet = now_ - lastWindowShown_;

    // No claim stays set once its window has gone and no advertisement is on screen.
    std::vector<std::string> claims;
    ForEachClaim(scene_, [&](const std::string& name, bool set, const SceneObject* window) {
        const bool windowUp = window ? Shown(window) : quiet <= 0;
        if (set && !windowUp && !advert) claims.push_back(name);
    });
    // All claims share one key, so the grace runs from the first one left over, and the text names
    // those still set when it is reported.
    Expect("claims", !claims.empty(), options_.claimGraceSeconds, "claims", [&] {
        std::string names;
        for (const std::string& n : claims) names += (names.empty() ? "" : ", ") + n;
        return "a reward claim left set with no window and no advertisement on screen: " + names;
    });

    // The camera comes back to its framing once the windows have gone.
    for (const CameraController* camera : scene_.FindAll<CameraController>()) {
        const FramingTransposer* framing = camera->_framingTransposer.Get();
        if (!framing || camera->defaultDistance <= 0) continue;
        // Only a camera too near is broken. With a default of 20, a distance of 19.6 passes and
        // 19.4 does not; one farther out than the default passes.
        const bool off = quiet > 0 && framing->cameraDistance < camera->defaultDistance - 0.5f;
        Expect("camera", off, options_.cameraGraceSeconds, "camera", [&] {
            return "the camera stands " + Fixed(framing->cameraDistance) + " m off instead of " +
                   Fixed(camera->defaultDistance) + " m with no window up";
        });
    }
}

void Watchdog::CheckField() {
    // The field: the ground's boxes, seen from above.
    const int ground = scene_.LayerIndex("Ground");
    if (ground < 0) return;
    // The limits start inside out, so the first ground box replaces all of them.
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minZ = minX, maxZ = -minX, top = -minX;
    bool any = false;
    for (const BoxCollider* box : scene_.FindAll<BoxCollider>()) {
        const SceneObject& o = box->object();
        if (o.layer != ground || box->isTrigger) continue;
        const Vec3 scale = o.transform.LossyScale();
        const Vec3 centre = o.transform.Position() + box->center * scale;
        // A mirrored object has a negative scale, and abs keeps its half size positive: size 10 at
        // scale -2 gives 10, not -10.
        const Vec3 half = glm::abs(box->size * scale) * 0.5f;
        minX = std::min(minX, centre.x - half.x), maxX = std::max(maxX, centre.x + half.x);
        minZ = std::min(minZ, centre.z - half.z), maxZ = std::max(maxZ, centre.z + half.z);
        top = std::max(top, centre.y + half.y);
        any = true;
    }
    // With no solid ground box there are no limits to judge by, and every hero would seem to be
    // outside.
    if (!any) return;
    for (const PlayerController* hero : scene_.FindAll<PlayerController>()) {
        const Vec3 at = hero->transform().Position();
        const float margin = 0.5f;
        // The limits are one rectangle round all the ground boxes, so a gap between boxes still
        // counts as inside. If x ends at 20, then 20.4 passes and 20.6 does not. Height is
        // measured from the highest ground top: more than 2 below it is outside, while there is no
        // limit upwards.
        const bool outside = at.x < minX - margin || at.x > maxX + margin || at.z < minZ - margin ||
                             at.z > maxZ + margin || at.y < top - 2.0f;
        Expect("field", outside, 0, "field", [&] {
            return "the hero is outside the field at (" + Fixed(at.x) + ", " + Fixed(at.y) + ", " + Fixed(at.z) + ")";
        });
    }
}

void InstallWatchdog(World& world, std::shared_ptr<WatchdogLog> log, WatchdogOptions options) {
    // Captures by value, because the copy kept in the world's installers runs long after this
    // function has returned. Each call adds another installer, so installing twice would report
    // everything twice.
    auto install = [log, options](Scene& scene) { scene.AddSystem(std::make_unique<Watchdog>(scene, log, options)); };
    if (world.HasScene()) install(world.scene());
    world.sceneInstallers.push_back(install);
}

bool WatchdogRequestedByEnvironment() {
    const char* v = std::getenv("OUTPOST_WATCHDOG");
    // The pointer is tested before it is read, since getenv gives null for an unset variable. Only
    // the exact text "0" switches it off; "false" or "00" counts as on.
    return v && *v && std::string(v) != "0";
}

}  // namespace outpost
