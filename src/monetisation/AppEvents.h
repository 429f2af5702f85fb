#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"
#include "platform/services/AnalyticsSdk.h"

namespace outpost {

class World;

// The records of AppEvents: one per event kind, made once for the run of the app.
struct AppEventsState {
    std::map<std::string, AnalyticsParams> records;
};

// The game's one way to analytics. Event names, keys and values are read by dashboards on
// the analytics side and must stay exactly as they are. The operations belong to the class;
// the component placed in the scene holds nothing.
class AppEvents : public Component {
public:
    static void LevelStartEvent(World& world, int number, const std::string& name, int count, int loop);
    static void LevelFinishEvent(World& world, int number, const std::string& name, int count, int loop,
                                 const std::string& result);
    static void AdsAvailable(World& world, const std::string& type, const std::string& placement,
                             const std::string& result, int connection);
    static void AdsStarted(World& world, const std::string& type, const std::string& placement,
                           const std::string& result, int connection);
    static void AdsWatch(World& world, const std::string& type, const std::string& placement,
                         const std::string& result, int connection);
    static void RateUs(World& world, const std::string& reason, int rateResult);
    static void SkinUnlock(World& world, const std::string& skinType, const std::string& skinName,
                           const std::string& skinRarity, const std::string& unlockType);
    static void SkinSelected(World& world, const std::string& skinType, const std::string& skinName);
    static void Leveleing(World& world, const std::string& levelingName);
    static void UnitForReward(World& world, const std::string& unitName);
    static void Tutorial(World& world, const std::string& stepName);

    static void Reflect(Reflection<AppEvents>&) {}

private:
    // The record of an event, emptied for writing afresh: no key survives from a call before.
    static AnalyticsParams& Record(World& world, const std::string& eventName);
    static void Report(World& world, const std::string& eventName);
    // The four level keys in their order, which both level events begin with.
    static AnalyticsParams& LevelRecord(World& world, const std::string& eventName, int number,
                                        const std::string& name, int count, int loop);
    static void AdEvent(World& world, const std::string& eventName, const std::string& type,
                        const std::string& placement, const std::string& result, int connection);
};

}  // namespace outpost
