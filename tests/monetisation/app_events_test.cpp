/*
 * Checks the analytics events the game reports: their names, their parameters and whether a report
 * also asks for the buffer to be sent. A table pairs each reporting call with the exact event it
 * must produce, and one test runs every row against a recording analytics. The other tests cover
 * what a table cannot show: that ad events read the stored counters at the moment of the call, and
 * that repeated reports stay separate across a scene reload.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MonetisationFakes.h"
#include "TestWorld.h"
#include "level/SaveKeys.h"
#include "monetisation/AppEvents.h"

namespace outpost::testing {
namespace {

using Params = std::vector<std::pair<std::string, AnalyticsValue>>;

// One row of the table: the call to make and what the recorder must hold afterwards. Rows are
// filled by position, so a new field or a changed order here means changing every row.
struct EventCase {
    const char* what;
    // Takes the world as an argument because the table is built once and outlives the world of a
    // single test.
    std::function<void(World&)> call;
    std::string name;
    Params params;  // keys, order and types exactly as the dashboards read them
    // True when the report must be followed at once by a request to send; false when the event may
    // wait in the buffer.
    bool sendsNow;
};

class AppEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        analytics = InstallRecordingAnalytics(*world);
        // 7 and 12 differ from the level 3 and count 5 that the level rows pass in, so an event
        // that took its numbers from the wrong source would show.
        world->prefs.SetInt(keys::NumberWave, 7);
        world->prefs.SetInt(keys::AllAttempts, 12);
    }
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
};

const std::vector<EventCase>& Cases() {
    using S = std::string;
    // S makes the text values std::string, so the comparison with the recorded variant is between
    // equal types; the numbers stay numbers.
    static const std::vector<EventCase> cases = {
        {"level start",
         [](World& w) { AppEvents::LevelStartEvent(w, 3, "01_name", 5, 1); },
         "level_start",
         {{"level_number", 3}, {"level_name", S("01_name")}, {"level_count", 5}, {"level_loop", 1}},
         true},
        {"level finish",
         [](World& w) { AppEvents::LevelFinishEvent(w, 3, "01_name", 5, 1, "Win"); },
         "level_finish",
         {{"level_number", 3},
          {"level_name", S("01_name")},
          {"level_count", 5},
          {"level_loop", 1},
          {"result", S("Win")}},
         true},
        // The ad events carry the stored level and attempt count, whatever the caller knows.
        {"ads available",
         [](World& w) { AppEvents::AdsAvailable(w, "rewarded", "revive", "not_available", 0); },
         "video_ads_available",
         {{"ad_type", S("rewarded")},
          {"placement", S("revive")},
          {"result", S("not_available")},
          {"connection", 0},
          {"level_number", 7},
          {"level_count", 12}},
         false},
        {"ads started",
         [](World& w) { AppEvents::AdsStarted(w, "banner", "game", "start", 1); },
         "video_ads_started",
         {{"ad_type", S("banner")},
          {"placement", S("game")},
          {"result", S("start")},
          {"connection", 1},
          {"level_number", 7},
          {"level_count", 12}},
         false},
        {"ads watch",
         [](World& w) { AppEvents::AdsWatch(w, "rewarded", "open_skin", "watched", 1); },
         "video_ads_watch",
         {{"ad_type", S("rewarded")},
          {"placement", S("open_skin")},
          {"result", S("watched")},
          {"connection", 1},
          {"level_number", 7},
          {"level_count", 12}},
         false},
        {"rate us",
         [](World& w) { AppEvents::RateUs(w, "after_level_4", 5); },
         "rate_us",
         {{"show_reason", S("after_level_4")}, {"rate_result", 5}},
         false},
        {"skin unlock",
         [](World& w) { AppEvents::SkinUnlock(w, "hero", "skin3", "epic", "specific_ads"); },
         "skin_unlock",
         {{"skin_type", S("hero")},
          {"skin_name", S("skin3")},
          {"skin_rarity", S("epic")},
          {"unlock_type", S("specific_ads")}},
         false},
        {"skin select",
         [](World& w) { AppEvents::SkinSelected(w, "hero", "skin2"); },
         "skin_select",
         {{"skin_type", S("hero")}, {"skin_name", S("skin2")}},
         false},
        {"leveling",
         [](World& w) { AppEvents::Leveleing(w, "town_hall"); },
         "leveling",
         {{"leveling_name", S("town_hall")}},
         false},
        {"unit for reward",
         [](World& w) { AppEvents::UnitForReward(w, "Tank (UnitController)"); },
         "unit_for_reward",
         {{"unit_name", S("Tank (UnitController)")}},
         false},
        {"tutorial",
         [](World& w) { AppEvents::Tutorial(w, "open_new_buildings_Mine"); },
         "tutorial",
         {{"step_name", S("open_new_buildings_Mine")}},
         false},
    };
    return cases;
}

TEST_F(AppEventsTest, EveryEventHasItsKeysInOrderWithTheirTypesAndSendsOnlyAfterLevelEvents) {
    for (const EventCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Drops what the previous row recorded, so stream[0] is this row's event.
        analytics->Clear();
        c.call(*world);
        // A request to send is recorded as an entry of its own, so a level event leaves two
        // entries and the others one. This must be an assertion that stops the test, because the
        // lines below index into the stream.
        ASSERT_EQ(analytics->stream.size(), c.sendsNow ? 2u : 1u);
        const auto& e = analytics->stream[0];
        EXPECT_EQ(e.name, c.name);
        // With the sizes known to match, the loop cannot run past the recorded entries, and an
        // extra or missing key is caught before the keys are compared in pairs.
        ASSERT_EQ(e.params.Entries().size(), c.params.size());
        for (size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(e.params.Entries()[i].first, c.params[i].first) << "key " << i;
            // variant equality also checks the type: 1 and "1" differ
            EXPECT_EQ(e.params.Entries()[i].second, c.params[i].second) << c.params[i].first;
        }
        if (c.sendsNow) {
            EXPECT_EQ(analytics->stream[1].name, "") << "send now follows the event";
        }
    }
}

TEST_F(AppEventsTest, AdEventsReadTheStoreAtTheMomentOfReporting) {
    // Both calls pass the same arguments and only the stored values change between them, so the
    // step from 7 to 8 can come from nowhere but the store.
    AppEvents::AdsAvailable(*world, "rewarded", "revive", "success", 1);
    world->prefs.SetInt(keys::NumberWave, 8);
    world->prefs.SetInt(keys::AllAttempts, 13);
    AppEvents::AdsAvailable(*world, "rewarded", "revive", "success", 1);
    const auto events = analytics->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events[0].params.Find("level_number"), AnalyticsValue(7));
    EXPECT_EQ(*events[1].params.Find("level_number"), AnalyticsValue(8));
    EXPECT_EQ(*events[1].params.Find("level_count"), AnalyticsValue(13));
}

TEST_F(AppEventsTest, QuickRepeatsReportSeparateCompleteEventsAndRecordsLiveAcrossReloads) {
    // The scene carries the component itself, so the reload between the two reports also takes it
    // through a restart.
    world->scene().LoadFromString(
        R"({ "objects": [ { "name": "AppEvents", "components": [ { "type": "AppEvents" } ] } ] })");
    AppEvents::LevelFinishEvent(*world, 1, "01_name", 0, 1, "Win");
    world->scene().ReloadNow();
    AppEvents::LevelFinishEvent(*world, 1, "01_name", 1, 1, "Lose");
    // Each finish event also asks for a send, yet two entries are expected here: unlike stream,
    // Events() leaves the send requests out.
    const auto events = analytics->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events[0].params.Find("result"), AnalyticsValue(std::string("Win")));
    EXPECT_EQ(*events[1].params.Find("result"), AnalyticsValue(std::string("Lose")));
    EXPECT_EQ(*events[1].params.Find("level_count"), AnalyticsValue(1));
    // The same five keys as a first report: setting them again for the second event must neither
    // add duplicates nor leave extra ones behind.
    EXPECT_EQ(events[1].params.Size(), 5u);
    // one record per event kind, kept by the world
    EXPECT_EQ(world->AppState<AppEventsState>().records.count("level_finish"), 1u);
}

}  // namespace
}  // namespace outpost::testing
