#include "autopilot/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

#include <fmt/format.h>
#include <glm/glm.hpp>

#include "platform/app/ScriptPlayer.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

namespace outpost {

using autopilot::MarkerReading;
using autopilot::ScreenReader;
using autopilot::ShownButton;
using autopilot::ShownWindow;

namespace {

// Where the thumb rests on the joystick's pad, and how far it pushes (reference pixels).
constexpr Vec2 kPad{540, 1500};
constexpr float kPush = 150;

// How high the hero's gun reaches over the ground (its box is 3 m high; flying units cruise at
// 10 m and more), and how long it stands before one enemy that does not fall.
constexpr float kGunReachesUp = 6;
constexpr double kLongestFight = 40;
// A pinned marker is the dead target still when the target's point on the screen lies on the
// arrow's way from the icon: within a few degrees of it, or a few pixels (of the screen's
// height) right at the edge. The target well in view (this far inside every edge, as a fraction
// of the screen) is where an icon over it would stand unpinned.
constexpr float kSameWayTan = 0.07f;  // 4 degrees
constexpr float kEdgeSlack = 0.005f;
constexpr float kWellInView = 0.2f;
// Gathering this long with the carried count standing still: the deposits give this bag no
// more, and what it holds goes to coins, however little.
constexpr double kGatheredForNothing = 60;
// The levels of the guided start, whose sites go up in the tutorial's order: the first, and the
// second, which opens the hospital's site, the tutorial's last (the later levels' new barracks
// sites are built as they are found).
constexpr int kGuidedStartLevels = 2;

// The HUD a player reads, and the windows that end a level.
constexpr const char* kLevelText = "Canvas/Top/LevelText";
constexpr const char* kMoneyText = "Canvas/Top/Money/Count";
constexpr const char* kCarriedText = "Canvas/Top/Resources/Count";
constexpr const char* kArmyText = "Canvas/Top/Army/Count";
constexpr const char* kHud = "Canvas/Top";
constexpr const char* kHeroHealth = "Hero/HealthCanvas/Bar";
constexpr const char* kWinWindow = "WinWindow";
constexpr const char* kLoseWindow = "LoseWindow";
// The advertisement's countdown, and what it says once the reward is earned.
constexpr const char* kAdCountdown = "LocalAd/Countdown";
constexpr const char* kAdRewardEarned = "Reward earned";

// The marker's pictures: what it asks the player to do.
constexpr const char* kIconResource = "icon_resource";
constexpr const char* kIconBuilding = "icon_building";
constexpr const char* kIconExchange = "icon_exchange";
constexpr const char* kIconLeveling = "icon_leveling";
constexpr const char* kArrow = "arrow";

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A building of the base that trains units (its window sells places).
bool TrainsUnits(const std::string& zonePath) {
    return Contains(zonePath, "Barracks") || Contains(zonePath, "Factory") || Contains(zonePath, "Airfield") ||
           Contains(zonePath, "Helipad");
}

std::optional<int> PriceOn(const ShownButton* b) { return b && !b->advert ? b->price : std::nullopt; }

float Flat(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

}  // namespace

Autopilot::Autopilot(AutopilotOptions options)
    : options_(std::move(options)),
      random_(options_.seed * 2654435761u + 17),
      chaosRandom_(options_.seed * 40503u + 101),
      trace_(std::getenv("OUTPOST_AUTOPILOT_TRACE") != nullptr) {
    if (!options_.record.empty()) {
        record_.open(options_.record, std::ios::trunc);
        if (!record_) throw std::runtime_error(options_.record.string() + ": cannot be written");
        record_ << "// the input of an autopilot run" << (options_.chaos ? " (chaos player)" : "") << ", seed "
                << options_.seed << "\n";
        record_.flush();
    }
}

// --- reading the screen -----------------------------------------------------------------------

void Autopilot::Read(Scene& scene, double elapsed) {
    now_ = elapsed;
    const ScreenReader screen(scene);
    if (const auto n = screen.NumberOf(kMoneyText)) money_ = *n;
    if (const auto n = screen.NumberOf(kCarriedText)) {
        if (*n != carried_) {
            carriedChanged_ = elapsed;
            siteEntries_ = 0;
            gatheredForNothing_ = false;
        }
        carried_ = *n;
    }
    if (const auto n = screen.NumberOf(kArmyText)) army_ = *n;
    // The bar over the hero shows with the gun and goes with the pickaxe: the last reading stays.
    if (const auto f = screen.FillOf(kHeroHealth)) health_ = *f;
    const SceneObject* hero = scene.Find("Hero");
    heroShown_ = hero && hero->ActiveInHierarchy();
    if (hero) hero_ = hero->transform.Position();
    SeeSites(screen.SiteCounters());
}

void Autopilot::SeeSites(std::vector<autopilot::SiteCounter> counters) {
    sites_ = std::move(counters);
    std::vector<std::pair<int, int>> sites;
    for (const auto& c : sites_)
        sites.emplace_back(static_cast<int>(std::lround(c.at.x)), static_cast<int>(std::lround(c.at.z)));
    std::sort(sites.begin(), sites.end());
    // A site finished or a new one shown: the guidance may have a new target.
    if (sites != sitesSeen_) ForgetDeadTarget("the sites to build changed");
    sitesSeen_ = std::move(sites);
}

void Autopilot::ForgetDeadTarget(const char* why) {
    if (!deadTarget_) return;
    if (trace_)
        std::cerr << fmt::format("autopilot: t {:.1f} marker's dead target ({:.1f}, {:.1f}) forgotten: {}\n", now_,
                                 deadTarget_->x, deadTarget_->z, why);
    deadTarget_.reset();
}

bool Autopilot::PointsAtDeadTarget(const ScreenReader& screen, const MarkerReading& marker) const {
    if (!deadTarget_ || !marker.pinned || marker.icon != kIconBuilding) return false;
    const auto target = screen.OnScreen(*deadTarget_);
    const auto pixels = screen.ScreenPixels();
    const Vec2 way = marker.arrow - marker.screen;
    if (!target || !pixels || glm::length(way) < 1e-3f) return false;
    // The icon is held at the edge where the way to its target leaves the marker's area, and
    // its arrow points on along that way.
    const Vec2 n = glm::normalize(way), d = *target - marker.screen;
    const float along = glm::dot(d, n), across = std::abs(d.x * n.y - d.y * n.x);
    const float slack = kEdgeSlack * pixels->y;
    return along > -slack && across < slack + along * kSameWayTan;
}

void Autopilot::Report(const std::string& result, double elapsed) {
    std::ostream& out = options_.out ? *options_.out : std::cout;
    out << fmt::format("level {0}: {1} in {2:.1f} s, money {3}, army {4}", level_, result, elapsed - levelStart_,
                       money_, army_)
        << std::endl;
}

void Autopilot::FollowLevel(Scene& scene, double elapsed) {
    const ScreenReader screen(scene);
    const auto shownLevel = screen.NumberOf(kLevelText);
    if (shownLevel && level_ == 0) {
        level_ = *shownLevel;
        levelStart_ = elapsed;
    } else if (shownLevel && *shownLevel > level_ && !wonAt_) {
        wonAt_ = elapsed;  // the level text rose: won; the report waits for the win window's answer
    }

    const bool winShown = screen.Shown(kWinWindow);
    if (wonAt_) {
        if (winShown && options_.screenshots && !screenshot_)
            screenshot_ = options_.screenshotDir / fmt::format("autopilot-level-{0}.png", level_);
        const bool settled = !winShown && screen.Shown(kHud) && elapsed - *wonAt_ > 5;
        if (settled || elapsed - *wonAt_ > 60) {
            Report("won", elapsed);
            ++won_;
            wonAt_.reset();
            level_ = shownLevel.value_or(level_ + 1);
            levelStart_ = elapsed;
            revived_ = false;
            screenshot_.reset();
            prices_.clear();  // each level opens new places
            ForgetDeadTarget("a new level");
            zoneRestUntil_.clear();
            if (static_cast<uint64_t>(won_) >= options_.levels) finished_ = true;
            return;
        }
    }

    const bool loseShown = screen.Shown(kLoseWindow);
    if (loseShown && !loseSeen_) {
        Report("lost", elapsed);
        health_ = 1;  // a revive or a restart brings the hero back whole
    }
    loseSeen_ = loseShown;

    if (!wonAt_ && level_ > 0 && elapsed - levelStart_ > options_.levelCapSeconds) {
        std::ostream& err = options_.err ? *options_.err : std::cerr;
        err << fmt::format("outpost: autopilot: level {0} not won within {1:.0f} s of play; stopping", level_,
                           options_.levelCapSeconds)
            << std::endl;
        finished_ = true;
        exitCode_ = 4;
    }
}

// --- the frame --------------------------------------------------------------------------------

void Autopilot::BeforeFrame(World& world, double elapsed) {
    if (finished_) return;
    Scene& scene = world.scene();
    Read(scene, elapsed);
    FollowLevel(scene, elapsed);
    if (options_.chaos && finished_ && exitCode_ == 0) finished_ = false;  // it plays on, whatever it won
    if (finished_) {
        Release(scene);
        return;
    }
    if (options_.chaos && Mischief(scene, elapsed)) {
        lastElapsed_ = elapsed;
        return;
    }
    lastElapsed_ = elapsed;
    const ScreenReader screen(scene);
    const std::vector<ShownWindow> windows = screen.Windows();
    if (AnswerWindows(scene, windows)) return;
    if (!heroShown_) {
        Release(scene);
        return;
    }
    const Goal goal = ChooseGoal(scene);
    if (goal.kind != goal_.kind || Flat(goal.at, goal_.at) > 0.5f || goal.zone != goal_.zone) {
        goal_ = goal;
        goalSince_ = elapsed;
        arrivedAt_ = -1;
        stuckTimes_ = 0;
        siteEntries_ = 0;
        lastProgressAt_ = hero_;
        lastProgressTime_ = elapsed;
    }
    // A fight that goes on and on where it stands is one the gun does not win: left for a while.
    if (goal_.kind == Goal::Kind::Fight && elapsed - goalSince_ > kLongestFight) {
        LeaveAlone(goal_.at, 60);
        goal_ = Goal{};
        goalSince_ = elapsed;
    }
    Pursue(scene, goal_);
    if (trace_ && elapsed >= nextTrace_) {
        nextTrace_ = elapsed + 5;
        static constexpr const char* kKinds[] = {"none", "walk", "gather", "zone", "site", "fight"};
        std::cerr << fmt::format("autopilot: t {:.0f} level {} goal {} ({:.1f}, {:.1f}) {} hero ({:.1f}, {:.1f}) money {} "
                                 "carried {} army {} health {:.2f} walls {}\n",
                                 elapsed, level_, kKinds[static_cast<int>(goal_.kind)], goal_.at.x, goal_.at.z, goal_.zone,
                                 hero_.x, hero_.z, money_, carried_, army_, health_, stuckTimes_);
    }
}

std::optional<std::filesystem::path> Autopilot::TakeScreenshotRequest() {
    if (!screenshot_ || screenshot_->empty()) return std::nullopt;
    std::filesystem::path shot = *screenshot_;
    screenshot_ = std::filesystem::path();  // taken: none more until the next level
    std::ostream& out = options_.out ? *options_.out : std::cout;
    out << "screenshot " << shot.string() << std::endl;
    return shot;
}

int Autopilot::EndRun(World&) {
    // The chaos player plays for the run's time, not for levels: the run's end is its own.
    if (options_.chaos) return exitCode_;
    if (!finished_) {
        std::ostream& err = options_.err ? *options_.err : std::cerr;
        err << fmt::format("outpost: autopilot: the run ended with {0} of {1} levels won", won_, options_.levels)
            << std::endl;
        return 4;
    }
    return exitCode_;
}

// --- windows ----------------------------------------------------------------------------------

bool Autopilot::AnswerWindows(Scene& scene, const std::vector<ShownWindow>& windows) {
    // A window that went is forgotten: its next showing is answered afresh.
    for (auto it = pressesOn_.begin(); it != pressesOn_.end();) {
        const bool up = std::any_of(windows.begin(), windows.end(), [&](const ShownWindow& w) { return w.name == it->first; });
        if (!up) {
            chosen_.erase(it->first);
            answeredAt_[it->first] = now_;
            it = pressesOn_.erase(it);
        } else {
            ++it;
        }
    }
    // A window that comes back as soon as it was answered is opened by where the hero stands
    // (something that walks into it, a pad): once it is answered again, the hero walks off.
    for (const ShownWindow& w : windows) {
        const auto it = answeredAt_.find(w.name);
        if (!pressesOn_.count(w.name) && it != answeredAt_.end() && now_ - it->second < 10 && zoneAt_.empty()) {
            const float a = random_.Range(0.0f, 6.2831853f);
            sidestep_ = Vec3(std::cos(a), 0, std::sin(a)) * 6.0f;
            sidestepUntil_ = now_ + 3.0;  // counted from when the window goes
            walkOffAfterWindow_ = true;
        }
    }
    const auto ad = std::find_if(windows.begin(), windows.end(), [](const ShownWindow& w) { return w.name == "LocalAd"; });
    if (ad == windows.end()) adChoice_.clear();
    const auto countdown = ScreenReader(scene).TextOf(kAdCountdown);
    adRewarded_ = countdown && countdown->rfind(kAdRewardEarned, 0) == 0;
    if (windows.empty()) {
        if (walkOffAfterWindow_) {
            sidestepUntil_ = now_ + 1.5;
            walkOffAfterWindow_ = false;
        }
        return false;
    }

    Release(scene);
    if (now_ < nextPress_) return true;
    // An advertisement covers everything; otherwise the window laid out last is on top.
    const ShownWindow& top = ad != windows.end() ? *ad : windows.back();
    if (!pressesOn_.count(top.name)) {
        pressesOn_[top.name] = 0;
        nextPress_ = now_ + 0.5;  // a player reads a window before pressing
        return true;
    }
    const ShownButton* b = Choose(top);
    if (!b) return true;
    Press(scene, *b);
    if (trace_) std::cerr << fmt::format("autopilot: t {:.1f} press {}/{} money {}\n", now_, top.name, b->name, money_);
    ++pressesOn_[top.name];
    nextPress_ = now_ + 0.4;
    if (b->name == "Close" && !zoneAt_.empty()) {
        zoneRestUntil_[zoneAt_] = now_ + 25;
        zoneAt_.clear();
    }
    return true;
}

const ShownButton* Autopilot::Choose(const ShownWindow& w) {
    const auto has = [&](const char* name) { return w.Button(name); };
    // The chaos player presses any button of a window now and then, whatever it asks.
    if (options_.chaos && chaosRandom_.Value() < 0.3f) {
        std::vector<const ShownButton*> any;
        for (const ShownButton& b : w.buttons)
            if (b.name != "Quit") any.push_back(&b);  // leaving is its own mischief, recorded as such
        if (!any.empty()) return any[static_cast<size_t>(chaosRandom_.Range(0, static_cast<int>(any.size())))];
    }
    const int presses = pressesOn_[w.name];
    std::string& choice = chosen_[w.name];

    if (w.name == "LocalAd") {
        // As a player does: mostly watch it to its reward, sometimes close it at once.
        if (adChoice_.empty()) adChoice_ = Chance(0.75f) ? "wait" : "close";
        // Watched: closed once its countdown says the reward is earned.
        if (adChoice_ == "close" || adRewarded_) return has("Close");
        return nullptr;
    }
    // A window that stays up whatever is pressed is closed, or answered the way that asks for
    // no advertisement.
    if (presses >= 6) {
        for (const char* name : {"Close", "Restart", "Cancel", "Continue", "OK", "Confirm", "Skip", "No"})
            if (const ShownButton* b = has(name)) return b;
    }
    for (const ShownButton& b : w.buttons) {
        if (!b.hand) continue;
        // The tutorial's hand shows what to press; a price it cannot pay yet waits for coins.
        const auto price = PriceOn(&b);
        if (!price || *price <= money_) return &b;
        if (!zoneAt_.empty()) prices_[zoneAt_] = price;
        return has("Close");
    }

    // A first choice among pictures (a skin, ...), then its confirmation.
    std::vector<const ShownButton*> options;
    for (const ShownButton& b : w.buttons)
        if (b.name.rfind("Skin", 0) == 0) options.push_back(&b);
    if (!options.empty()) {
        if (choice.empty()) {
            choice = options[static_cast<size_t>(random_.Range(0, static_cast<int>(options.size())))]->name;
            return w.Button(choice);
        }
        if (const ShownButton* c = has("Confirm")) return c;
    }
    if (has("Revive") || has("Restart")) {
        if (choice.empty()) choice = !revived_ && has("Revive") && Chance(0.6f) ? "Revive" : "Restart";
        // One revive a level; one whose advertisement did not come leaves the window up:
        // restart then.
        if (choice == "Revive" && presses == 0) {
            revived_ = true;
            return has("Revive");
        }
        return has("Restart");
    }
    if (has("Buy") || has("Exchange") || has("ExchangeAD") || has("Damage") || has("Heal") || has("Upgrade"))
        return ChooseInBuilding(w);
    if (has("Claim") || (has("Accept") && has("Close"))) {
        // Rewards for an advertisement (the win's multiplier, backup, the exoskeleton): taken
        // sometimes, as a player would; a claim whose advertisement did not come is closed.
        const char* yes = has("Claim") ? "Claim" : "Accept";
        if (choice.empty()) choice = Chance(0.5f) ? yes : "Close";
        if (presses >= 2) choice = "Close";
        return has(choice.c_str());
    }
    for (const char* name : {"OK", "Confirm", "Continue", "Accept", "Cancel", "Close", "Skip", "No", "Yes"})
        if (const ShownButton* b = has(name)) return b;
    return nullptr;
}

const ShownButton* Autopilot::ChooseInBuilding(const ShownWindow& w) {
    const auto has = [&](const char* name) { return w.Button(name); };
    const int reserve = Reserve();
    const auto remember = [&](std::optional<int> price) {
        if (!zoneAt_.empty()) prices_[zoneAt_] = price;
    };

    if (const ShownButton* buy = has("Buy")) {
        const auto cost = PriceOn(buy);
        remember(cost);
        if (cost && *cost <= money_) return buy;
        if (const ShownButton* advert = has("Advert"); advert && chosen_[w.name].empty() && Chance(0.2f)) {
            chosen_[w.name] = "Advert";
            return advert;
        }
        return has("Close");
    }
    if (has("Exchange") || has("ExchangeAD")) {
        if (carried_ == 0) return has("Close");
        const char* pick = Chance(0.5f) && has("ExchangeAD") ? "ExchangeAD" : "Exchange";
        return has(pick) ? has(pick) : has("Close");
    }
    // Upgrades for what is left over once the barracks are paid for.
    const auto affordable = [&](const ShownButton* b) {
        const auto cost = PriceOn(b);
        return b && cost && money_ - *cost >= reserve;
    };
    if (const ShownButton* heal = has("Heal"); heal && health_ < 0.9f && PriceOn(heal).value_or(0) <= money_) {
        health_ = 1;  // healed whole
        return heal;
    }
    for (const char* name : {"Damage", "Armour", "Upgrade", "LevelUp"})
        if (affordable(has(name))) return has(name);
    std::optional<int> cheapest;
    for (const char* name : {"Damage", "Armour", "Upgrade", "LevelUp"})
        if (const auto cost = PriceOn(has(name))) cheapest = cheapest ? std::min(*cheapest, *cost) : *cost;
    remember(cheapest);
    return has("Close");
}

// --- where to go ------------------------------------------------------------------------------

int Autopilot::Reserve() const {
    // Coins kept for the cheapest barracks place seen, which wins levels.
    int reserve = 0;
    for (const auto& [zone, price] : prices_)
        if (TrainsUnits(zone) && price) reserve = reserve == 0 ? *price : std::min(reserve, *price);
    return reserve;
}

bool Autopilot::LeftAlone(const Vec3& place) const {
    return std::any_of(placesLeft_.begin(), placesLeft_.end(),
                       [&](const auto& left) { return now_ < left.second && Flat(left.first, place) < 2; });
}

void Autopilot::LeaveAlone(const Vec3& place, double seconds) {
    std::erase_if(placesLeft_, [&](const auto& left) { return now_ >= left.second; });
    placesLeft_.emplace_back(place, now_ + seconds);
}

bool Autopilot::Resting(const std::string& zone) const {
    const auto it = zoneRestUntil_.find(zone);
    return it != zoneRestUntil_.end() && now_ < it->second;
}

std::optional<Autopilot::Goal> Autopilot::FromMarker(Scene& scene) {
    pinnedBuilding_ = false;
    auto goal = MarkedGoal(scene);
    // A site (or the building to come on it) asks for pieces: empty-handed, fetch some first,
    // whether the marker stands over it or points at it from the edge, and go on gathering
    // until something is carried. (Walking empty-handed towards a pinned marker, the site came
    // into the marker's area and the hero turned to gather, which took it out of the area again,
    // and the hero turned back: on a small screen, whose margins in pixels take more of it, the
    // hero went to and fro there for good.)
    if (carried_ > 0) gatherFirst_ = false;
    const bool site = goal && (goal->kind == Goal::Kind::Site || (goal->kind == Goal::Kind::Walk && pinnedBuilding_));
    if ((site || gatherFirst_) && carried_ == 0)
        if (const auto deposit = NearestDeposit(scene)) {
            gatherFirst_ = true;
            return deposit;
        }
    return goal;
}

std::optional<Autopilot::Goal> Autopilot::NearestDeposit(Scene& scene) const {
    const SceneObject* best = nullptr;
    for (const SceneObject* d : ScreenReader(scene).ShownOnLayer("Resource"))
        if (!best || Flat(d->transform.Position(), hero_) < Flat(best->transform.Position(), hero_)) best = d;
    if (!best) return std::nullopt;
    return Goal{Goal::Kind::Gather, best->transform.Position(), {}};
}

std::optional<Autopilot::Goal> Autopilot::MarkedGoal(Scene& scene) {
    const ScreenReader screen(scene);
    // The marker may stand on several things at once (deposits one after another): the one
    // on screen nearest the hero is the one to take.
    markerOverFinishedSite_ = false;
    const auto markers = screen.Markers({kIconResource, kIconBuilding, kIconExchange, kIconLeveling}, kArrow);
    const auto heroOnScreen = screen.OnScreen(hero_).value_or(Vec2(0, 0));
    const autopilot::MarkerReading* marker = nullptr;
    for (const auto& m : markers) {
        const auto rank = [&](const autopilot::MarkerReading& r) {
            return (r.pinned ? 1e6f : 0.0f) + glm::length(r.screen - heroOnScreen);
        };
        if (!marker || rank(m) < rank(*marker)) marker = &m;
    }
    if (!marker) return std::nullopt;
    // Deposits are what the hero gathers anyway when there is nothing better to do.
    if (marker->icon == kIconResource) return std::nullopt;
    const auto ground = screen.GroundUnder(marker->screen);
    if (!ground) return std::nullopt;
    if (marker->pinned) {
        // Right at the edge of the marker's area, as the camera follows each step, the marker over
        // a finished building is pinned one frame and over the building the next: pinned towards
        // the dead target it is no goal either.
        if (PointsAtDeadTarget(screen, *marker)) {
            markerOverFinishedSite_ = true;
            return std::nullopt;
        }
        // Pinned elsewhere while the dead target is well in view: the marker is not over it.
        if (deadTarget_) {
            const auto at = screen.OnScreen(*deadTarget_);
            const auto pixels = screen.ScreenPixels();
            if (at && pixels && glm::all(glm::greaterThan(*at, kWellInView * *pixels)) &&
                glm::all(glm::lessThan(*at, (1 - kWellInView) * *pixels)))
                ForgetDeadTarget("the marker is pinned elsewhere");
        }
        pinnedBuilding_ = marker->icon == kIconBuilding;
        return Goal{Goal::Kind::Walk, *ground, {}};  // towards the edge it points at
    }
    // Seen over another place: the guidance moved on.
    if (deadTarget_ && Flat(*deadTarget_, *ground) > 5) ForgetDeadTarget("the marker stands elsewhere");
    if (marker->icon == kIconBuilding) {
        // A marker over a site finished already (no counter of pieces there), or over one that
        // takes nothing however often it is entered, is not followed for a while.
        const bool unfinished = std::any_of(sites_.begin(), sites_.end(), [&](const auto& c) { return Flat(c.at, *ground) < 5; });
        markerOverFinishedSite_ = !unfinished || LeftAlone(*ground);
        if (!unfinished && !deadTarget_) {
            deadTarget_ = *ground;
            if (trace_)
                std::cerr << fmt::format("autopilot: t {:.1f} marker over a finished building at ({:.1f}, {:.1f})\n", now_,
                                         ground->x, ground->z);
        }
        if (markerOverFinishedSite_) return std::nullopt;
        lastMarkedSite_ = *ground;
        return Goal{Goal::Kind::Site, *ground, {}};
    }
    // A building to use: its zone, the pad before its door nearest the icon.
    const SceneObject* zone = nullptr;
    for (const SceneObject* z : screen.ShownNamed("Zone"))
        if (!zone || Flat(z->transform.Position(), *ground) < Flat(zone->transform.Position(), *ground)) zone = z;
    // No building there yet: its site is what the marker stands on.
    if (!zone || Flat(zone->transform.Position(), *ground) > 6) return Goal{Goal::Kind::Site, *ground, {}};
    // A building whose window asked more coins than there are, or just visited: earn first.
    const std::string path = zone->Path();
    if (Resting(path)) return std::nullopt;
    if (const auto it = prices_.find(path); it != prices_.end() && it->second && *it->second > money_) return std::nullopt;
    return Goal{Goal::Kind::Zone, zone->transform.Position(), path};
}

Autopilot::Goal Autopilot::ChooseGoal(Scene& scene) {
    const ScreenReader screen(scene);
    const auto zone = [&](const std::string& building) -> std::optional<Goal> {
        const std::string path = "Base/" + building + "/Zone";
        const SceneObject* z = scene.Find(path);
        if (!z || !z->ActiveInHierarchy()) return std::nullopt;
        if (Resting(path)) return std::nullopt;
        return Goal{Goal::Kind::Zone, z->transform.Position(), path};
    };

    // Hurt: to the hospital.
    if (health_ < 0.4f)
        if (const auto g = zone("Hospital")) return *g;
    // The enemy close by: stand and let the gun work. The gun reaches a few metres up: what
    // flies (airplanes, helicopters) is the army's to fight, and an enemy the hero stood before
    // for long without an end is left for a while.
    const SceneObject* enemy = nullptr;
    for (const SceneObject* e : screen.ShownOnLayer("Enemy")) {
        const Vec3 p = e->transform.Position();
        if (p.y > kGunReachesUp || LeftAlone(p)) continue;
        if (!enemy || Flat(p, hero_) < Flat(enemy->transform.Position(), hero_)) enemy = e;
    }
    if (enemy && Flat(enemy->transform.Position(), hero_) < 11 && health_ >= 0.4f)
        return Goal{Goal::Kind::Fight, enemy->transform.Position(), {}};

    const auto marked = FromMarker(scene);
    if (marked) return *marked;

    // No guidance: the economy of a player who knows the game.
    if (now_ - lastMineVisit_ > 45)
        if (const auto g = zone("Mine")) return *g;
    // Pieces carried go to a site in view that still asks for some. In the guided start (the
    // first two levels, whose tutorial builds the base in its order), while the guidance leads, to
    // the site it showed last (it sends the hero gathering in between); otherwise to the
    // nearest.
    const bool guiding = !screen.Markers({kIconResource, kIconBuilding, kIconExchange, kIconLeveling}, kArrow).empty();
    if (carried_ > 0) {
        const bool anySite = level_ > kGuidedStartLevels || !guiding || markerOverFinishedSite_;
        std::optional<Vec3> site;
        for (const auto& c : sites_) {
            if (LeftAlone(c.at) || (!anySite && (!lastMarkedSite_ || Flat(c.at, *lastMarkedSite_) > 5))) continue;
            if (!site || Flat(c.at, hero_) < Flat(*site, hero_)) site = c.at;
        }
        if (site) return Goal{Goal::Kind::Site, Vec3(site->x, 0, site->z), {}};
    }
    // Pieces go to coins, but not those a site shown by the marker will ask for.
    const bool guided = !ScreenReader(scene).Markers({kIconResource, kIconBuilding}, kArrow).empty();
    if (goal_.kind == Goal::Kind::Gather && carried_ > 0 && now_ - carriedChanged_ > kGatheredForNothing)
        gatheredForNothing_ = true;
    if (carried_ >= (guided ? 30 : 12) || (carried_ > 0 && gatheredForNothing_))
        if (const auto g = zone("Exchanger")) return *g;
    // Purchases: barracks places first, then what is left.
    std::vector<const SceneObject*> zones = screen.ShownNamed("Zone");
    std::stable_sort(zones.begin(), zones.end(), [](const SceneObject* a, const SceneObject* b) {
        return TrainsUnits(a->Path()) > TrainsUnits(b->Path());
    });
    const int reserve = Reserve();
    for (const SceneObject* z : zones) {
        const std::string path = z->Path();
        if (path.rfind("Base/", 0) != 0 || Contains(path, "Exchanger") || Contains(path, "Mine")) continue;
        if (Resting(path)) continue;
        const auto known = prices_.find(path);
        const bool trains = TrainsUnits(path);
        if (known == prices_.end()) {
            if (money_ >= 10) return Goal{Goal::Kind::Zone, z->transform.Position(), path};
            continue;
        }
        if (!known->second) continue;  // sold out
        if (money_ >= *known->second + (trains ? 0 : reserve)) return Goal{Goal::Kind::Zone, z->transform.Position(), path};
    }
    if (carried_ > 0 && money_ < 10)
        if (const auto g = zone("Exchanger")) return *g;
    return NearestDeposit(scene).value_or(Goal{});
}

void Autopilot::Pursue(Scene& scene, const Goal& goal) {
    if (goal.kind == Goal::Kind::None) {
        Release(scene);
        return;
    }
    const float d = Flat(hero_, goal.at);
    // Walking into something (a wall, a trunk): a step aside, then on.
    if (now_ < sidestepUntil_) {
        Steer(scene, hero_ + sidestep_);
        return;
    }
    if (Flat(hero_, lastProgressAt_) > 0.4f) {
        lastProgressAt_ = hero_;
        lastProgressTime_ = now_;
    }
    const float arrive = goal.kind == Goal::Kind::Zone ? 0.6f : goal.kind == Goal::Kind::Fight ? 7.0f : 0.5f;
    const bool stuck = stickHeld_ && now_ - lastProgressTime_ > 1.0;
    // Against a wall close by is there too: a zone's pad or a site reaches out from the building.
    const bool against = stuck && d < (goal.kind == Goal::Kind::Gather ? 1.6f : 2.5f) && goal.kind != Goal::Kind::Walk;
    if (d <= arrive || against) {
        Release(scene);
        if (arrivedAt_ < 0) arrivedAt_ = now_;
        if (goal.kind == Goal::Kind::Zone) {
            zoneAt_ = goal.zone;
            if (Contains(goal.zone, "Mine")) lastMineVisit_ = now_;
            // A zone whose window did not open (a tutorial window had it, or there is no window):
            // out and back in later.
            if (now_ - arrivedAt_ > 2.5) {
                zoneRestUntil_[goal.zone] = now_ + (Contains(goal.zone, "Mine") ? 45 : 8);
                sidestep_ = Vec3(0, 0, -4);
                sidestepUntil_ = now_ + 0.6;
            }
        }
        // A site that stopped taking pieces while some are carried: out of it and in again,
        // as a player does when the counter stands still.
        if (goal.kind == Goal::Kind::Site && carried_ > 0 && now_ - carriedChanged_ > 1.5 && now_ - arrivedAt_ > 1.5) {
            const Vec3 out = hero_ - goal.at;
            sidestep_ = (glm::length(out) > 0.1f ? glm::normalize(out) : Vec3(0, 0, -1)) * 3.5f;
            sidestepUntil_ = now_ + 0.8;
            carriedChanged_ = now_ + 0.8;
            // Entered again and again for nothing: a site that takes no pieces.
            if (++siteEntries_ >= 4) LeaveAlone(goal.at, 90);
        }
        // A deposit being chopped, a site taking its pieces: stand until the goal changes,
        // but not for ever.
        if (goal.kind == Goal::Kind::Gather && now_ - arrivedAt_ > 6) {
            sidestep_ = glm::normalize(Vec3(random_.Range(-1.0f, 1.0f), 0, random_.Range(-1.0f, 1.0f)) + Vec3(0.01f, 0, 0)) * 3.0f;
            sidestepUntil_ = now_ + 0.8;
        }
        return;
    }
    if (stuck) {
        // Round the wall: always the same side for one goal, a longer way each time it stops
        // the hero again.
        if (stuckTimes_ == 0) stuckSide_ = Chance(0.5f) ? 1.0f : -1.0f;
        const double aside = std::min(0.7 * (1 + stuckTimes_), 3.0);
        ++stuckTimes_;
        const Vec3 way = goal.at - hero_;
        sidestep_ = glm::normalize(Vec3(-way.z, 0, way.x)) * 3.0f * stuckSide_;
        sidestepUntil_ = now_ + aside;
        lastProgressTime_ = now_ + aside;
        return;
    }
    Steer(scene, goal.at);
}

// --- hands ------------------------------------------------------------------------------------

void Autopilot::Steer(Scene& scene, const Vec3& target) {
    const ScreenReader screen(scene);
    // The way on the screen, from the hero to where it should go, is the way to push.
    Vec2 way;
    const auto from = screen.OnScreen(hero_);
    const auto to = screen.OnScreen(target);
    if (from && to && glm::length(*to - *from) > 1) {
        way = *to - *from;
    } else {
        way = Vec2(target.x - hero_.x, -(target.z - hero_.z));  // the camera looks along +z
    }
    if (glm::length(way) < 1e-4f) return;
    if (!stickHeld_) {
        GivePointer(scene, "down", kPad);
        stickHeld_ = true;
    }
    GivePointer(scene, "drag", kPad + glm::normalize(way) * kPush);
}

void Autopilot::Release(Scene& scene) {
    if (!stickHeld_) return;
    GivePointer(scene, "up", kPad);
    stickHeld_ = false;
}

void Autopilot::Press(Scene& scene, const ShownButton& button) {
    Release(scene);
    GivePointer(scene, "down", button.centre);
    GivePointer(scene, "up", button.centre);
}

void Autopilot::GivePointer(Scene& scene, const char* kind, Vec2 at) {
    Give(scene, {{"pointer", kind}, {"x", static_cast<double>(at.x)}, {"y", static_cast<double>(at.y)}});
}

void Autopilot::Give(Scene& scene, nlohmann::json event) {
    if (record_.is_open()) {
        // "t" first, as scripts are written; the time is the run's, so the line is due in the
        // frame it was given in.
        nlohmann::json line = {{"t", now_}};
        line.update(event);
        record_ << line.dump() << "\n";
        record_.flush();  // a run that stops anyhow leaves what it gave
    }
    ScriptPlayer::Apply(scene.world(), scene, event);
}

// --- the chaos player -------------------------------------------------------------------------

namespace {

// The reference screen, where a careless finger lands anywhere.
constexpr float kScreenWidth = 1080, kScreenHeight = 1920;
// About how often a mischief starts while none is under way, in seconds.
constexpr double kMischiefEvery = 6;
constexpr const char* kPauseButton = "PauseButton/Button";
constexpr const char* kAdOutcomes[] = {"reward", "close", "late", "fail", "click"};

}  // namespace

void Autopilot::StartMischief(Scene& scene, double elapsed) {
    Random& r = chaosRandom_;
    const Vec2 anywhere(r.Range(0.0f, kScreenWidth), r.Range(0.0f, kScreenHeight));
    const float pick = r.Value();
    prank_ = Prank{};
    if (pick < 0.25f) {  // a drag anywhere, on windows and off them
        Release(scene);
        prank_.kind = Prank::Kind::Drag;
        prank_.at = anywhere;
        prank_.until = elapsed + r.Range(0.3f, 4.0f);
        GivePointer(scene, "down", anywhere);
    } else if (pick < 0.5f) {  // taps here and there
        Release(scene);
        prank_.kind = Prank::Kind::Taps;
        prank_.steps = r.Range(1, 6);
        prank_.next = elapsed;
    } else if (pick < 0.65f) {  // how the next advertisement ends
        Give(scene, {{"ad", kAdOutcomes[r.Range(0, static_cast<int>(std::size(kAdOutcomes)))]}});
    } else if (pick < 0.72f) {  // another window takes the focus a while
        Release(scene);
        prank_.kind = Prank::Kind::Focus;
        prank_.until = elapsed + r.Range(0.2f, 5.0f);
        Give(scene, {{"focus", false}});
    } else if (pick < 0.79f) {  // the app goes to the background a while
        Release(scene);
        prank_.kind = Prank::Kind::Background;
        prank_.until = elapsed + r.Range(0.2f, 8.0f);
        Give(scene, {{"background", true}});
    } else if (pick < 0.86f) {  // the pause button
        Release(scene);
        if (const SceneObject* b = scene.Find(kPauseButton); b && b->ActiveInHierarchy()) Give(scene, {{"click", kPauseButton}});
    } else if (pick < 0.95f) {  // a walk into the enemy's fire
        prank_.kind = Prank::Kind::IntoFire;
        prank_.until = elapsed + r.Range(20.0f, 70.0f);
    } else if (pick < 0.98f) {  // the player quits the game
        Release(scene);
        if (record_.is_open()) {
            // Due in the frame that does not come: the replay stops where this run stops.
            record_ << nlohmann::json({{"t", elapsed + 1e-6}, {"quit", true}}).dump() << "\n";
            record_.flush();
        }
        std::ostream& out = options_.out ? *options_.out : std::cout;
        out << fmt::format("chaos: quit at {:.3f} s", elapsed) << std::endl;
        finished_ = true;
    }
}

bool Autopilot::Mischief(Scene& scene, double elapsed) {
    Random& r = chaosRandom_;
    const double dt = std::max(0.0, elapsed - lastElapsed_);
    if (prank_.kind == Prank::Kind::None) {
        if (elapsed > 3 && r.Value() < dt / kMischiefEvery) StartMischief(scene, elapsed);
        if (prank_.kind == Prank::Kind::None) return finished_;
    }
    switch (prank_.kind) {
        case Prank::Kind::Drag:
            if (elapsed >= prank_.until) {
                GivePointer(scene, "up", prank_.at);
                break;
            }
            prank_.at = glm::clamp(prank_.at + Vec2(r.Range(-60.0f, 60.0f), r.Range(-60.0f, 60.0f)), Vec2(0, 0),
                                   Vec2(kScreenWidth, kScreenHeight));
            GivePointer(scene, "drag", prank_.at);
            return true;
        case Prank::Kind::Taps:
            if (prank_.steps <= 0) break;
            if (elapsed >= prank_.next) {
                const Vec2 at(r.Range(0.0f, kScreenWidth), r.Range(0.0f, kScreenHeight));
                GivePointer(scene, "down", at);
                GivePointer(scene, "up", at);
                --prank_.steps;
                prank_.next = elapsed + r.Range(0.1f, 0.8f);
            }
            return true;
        case Prank::Kind::Focus:
            if (elapsed < prank_.until) return true;
            Give(scene, {{"focus", true}});
            break;
        case Prank::Kind::Background:
            if (elapsed < prank_.until) return true;
            Give(scene, {{"background", false}});
            break;
        case Prank::Kind::IntoFire: {
            // Windows are answered on the way (the lose window among them); otherwise north, to
            // the enemy's base, and stand in its fire.
            if (elapsed >= prank_.until || !heroShown_) break;
            if (!ScreenReader(scene).Windows().empty()) return false;
            Steer(scene, Vec3(hero_.x * 0.5f, 0, 80));
            return true;
        }
        case Prank::Kind::None: break;
    }
    prank_ = Prank{};
    return false;
}

}  // namespace outpost
