/*
 * Fills and sends the game's analytics events. A public method takes the stored record of its
 * event from Record, sets its keys and passes the same event name to Report, which looks the
 * record up again and hands it to the SDK. The records live in the app state, so they are reused
 * for the whole run. Without an analytics SDK the records are still filled, but nothing is sent.
 */
#include "monetisation/AppEvents.h"

#include "level/SaveKeys.h"
#include "platform/app/World.h"

namespace outpost {

// The reference stays valid while other events are added, since a std::map never moves its
// entries. A second call with the same name empties the record the first caller still holds, so
// fill and report one before starting the next.
AnalyticsParams& AppEvents::Record(World& world, const std::string& eventName) {
    AnalyticsParams& r = world.AppState<AppEventsState>().records[eventName];
    r.Clear();
    return r;
}

// The name must match the one given to Record: operator[] would create an empty record for an
// unknown name, and that would be sent.
void AppEvents::Report(World& world, const std::string& eventName) {
    if (world.analytics) world.analytics->ReportEvent(eventName, world.AppState<AppEventsState>().records[eventName]);
}

AnalyticsParams& AppEvents::LevelRecord(World& world, const std::string& eventName, int number,
                                        const std::string& name, int count, int loop) {
    AnalyticsParams& r = Record(world, eventName);
    r.Set("level_number", number);
    r.Set("level_name", name);
    r.Set("level_count", count);
    r.Set("level_loop", loop);
    return r;
}

void AppEvents::LevelStartEvent(World& world, int number, const std::string& name, int count, int loop) {
    LevelRecord(world, "level_start", number, name, count, loop);
    Report(world, "level_start");
    // Comes after Report so that the buffer being sent already includes this event.
    if (world.analytics) world.analytics->SendEventsBuffer();
}

void AppEvents::LevelFinishEvent(World& world, int number, const std::string& name, int count, int loop,
                                 const std::string& result) {
    // The result is added to the returned reference before Report, so it goes out as a fifth key
    // after the four level keys.
    LevelRecord(world, "level_finish", number, name, count, loop).Set("result", result);
    Report(world, "level_finish");
    if (world.analytics) world.analytics->SendEventsBuffer();
}

// The three ad events share this body and differ only in name, so their keys stay the same. The
// connection is the caller's value, 1 or 0 when it comes from AdsController::Connection.
void AppEvents::AdEvent(World& world, const std::string& eventName, const std::string& type,
                        const std::string& placement, const std::string& result, int connection) {
    AnalyticsParams& r = Record(world, eventName);
    r.Set("ad_type", type);
    r.Set("placement", placement);
    r.Set("result", result);
    r.Set("connection", connection);
    // Always what is stored at this moment, whatever the caller holds.
    r.Set("level_number", world.prefs.GetInt(keys::NumberWave));
    r.Set("level_count", world.prefs.GetInt(keys::AllAttempts));
    Report(world, eventName);
}

void AppEvents::AdsAvailable(World& world, const std::string& type, const std::string& placement,
                             const std::string& result, int connection) {
    AdEvent(world, "video_ads_available", type, placement, result, connection);
}

void AppEvents::AdsStarted(World& world, const std::string& type, const std::string& placement,
                           const std::string& result, int connection) {
    AdEvent(world, "video_ads_started", type, placement, result, connection);
}

void AppEvents::AdsWatch(World& world, const std::string& type, const std::string& placement,
                         const std::string& result, int connection) {
    AdEvent(world, "video_ads_watch", type, placement, result, connection);
}

void AppEvents::RateUs(World& world, const std::string& reason, int rateResult) {
    AnalyticsParams& r = Record(world, "rate_us");
    // RateUsController passes 5 for a rating and 0 for a refusal; these differ from the answer
    // codes it saves.
    r.Set("show_reason", reason);
    r.Set("rate_result", rateResult);
    Report(world, "rate_us");
}

void AppEvents::SkinUnlock(World& world, const std::string& skinType, const std::string& skinName,
                           const std::string& skinRarity, const std::string& unlockType) {
    AnalyticsParams& r = Record(world, "skin_unlock");
    r.Set("skin_type", skinType);
    r.Set("skin_name", skinName);
    r.Set("skin_rarity", skinRarity);
    r.Set("unlock_type", unlockType);
    Report(world, "skin_unlock");
}

void AppEvents::SkinSelected(World& world, const std::string& skinType, const std::string& skinName) {
    AnalyticsParams& r = Record(world, "skin_select");
    r.Set("skin_type", skinType);
    r.Set("skin_name", skinName);
    Report(world, "skin_select");
}

void AppEvents::Leveleing(World& world, const std::string& levelingName) {
    Record(world, "leveling").Set("leveling_name", levelingName);
    Report(world, "leveling");
}

void AppEvents::UnitForReward(World& world, const std::string& unitName) {
    Record(world, "unit_for_reward").Set("unit_name", unitName);
    Report(world, "unit_for_reward");
}

void AppEvents::Tutorial(World& world, const std::string& stepName) {
    Record(world, "tutorial").Set("step_name", stepName);
    Report(world, "tutorial");
}

}  // namespace outpost
