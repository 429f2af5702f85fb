/*
 * Answers the rate-us and privacy prompts in a small scene and checks what each answer leaves
 * behind in the prefs, the analytics events, the opened URLs and the calls to the ads SDK. The
 * fixture can start the game more than once on the same prefs file, so a test can save something
 * in one run and look for it in the next. Answers are given by calling the controllers directly,
 * with no clicks. The last two tests turn to the links themselves: what happens when a prompt
 * holds an unusable address, and which link files are accepted.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MonetisationFakes.h"
#include "TestWorld.h"
#include "monetisation/LinksConfig.h"
#include "monetisation/PrivacyPoliceController.h"
#include "monetisation/RateUsController.h"

namespace outpost::testing {
namespace {

// The two prompts as the level has them: the rate-us window open over a paused game with the
// HUD layer hidden and the guidance marker off, and the privacy window up.
const char* kPromptScene = R"({
  "objects": [
    { "name": "HUD", "active": false },
    { "name": "Marker", "active": false, "components": [ { "type": "OffscreenMarker" } ] },
    { "name": "RateUs", "components": [ { "type": "RateUsController", "windowRateUs": { "ref": "RateUs/Window" },
        "cameras": [ { "ref": "HUD" } ], "_offscreenMarker": { "ref": "Marker" } } ],
      "children": [ { "name": "Window" } ] },
    { "name": "Privacy", "components": [ { "type": "PrivacyPoliceController",
        "privacyPoliceGameOjcet": { "ref": "Privacy/Window" } } ],
      "children": [ { "name": "Window" } ] },
    { "name": "IDFA", "components": [ { "type": "IDFAController" } ] }
  ] })";

class Prompts : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    // A run of the game on the store file, the window open as the level shows it.
    void Start() {
        // The old world has to go first. A plain assignment would build the new world while the
        // old one still existed, with both on the same prefs.db.
        world.reset();
        world = MakeWorld(store / "prefs.db");
        analytics = InstallRecordingAnalytics(*world);
        auto sdk = std::make_unique<ScriptedAdsSdk>();
        // The raw pointer is taken before the move, which leaves sdk null. The world owns the
        // object from then on, so the pointer is good until the next Start.
        ads = sdk.get();
        world->ads = std::move(sdk);
        // The scene is loaded after the scripted SDK is in place, so whatever the controllers do
        // as they start reaches that SDK.
        scene().LoadFromString(kPromptScene, "prompts.json");
        Step(scene(), 1);
        // Paused by hand after the first frame. The answer tests look for a time scale of 1 again
        // as proof that the game was resumed.
        scene().time.timeScale = 0;
    }
    Scene& scene() { return world->scene(); }
    // Looked up afresh on each call, because Start replaces the scene and a kept reference would
    // dangle.
    RateUsController& rateUs() { return *scene().FindFirst<RateUsController>(); }
    PrivacyPoliceController& privacy() { return *scene().FindFirst<PrivacyPoliceController>(); }
    bool Shown(const char* path) { return scene().Find(path)->ActiveSelf(); }
    // Gives an empty string while nothing has been reported. Otherwise the last event must carry a
    // show_reason holding a string, since std::get throws on another type.
    std::string LastReason() {
        const auto events = analytics->Events();
        return events.empty() ? "" : std::get<std::string>(*events.back().params.Find("show_reason"));
    }
    // Has no check for an empty log, so call it only after an answer has been reported.
    int LastResult() { return std::get<int>(*analytics->Events().back().params.Find("rate_result")); }
    int ConsentCalls() {
        int n = 0;
        // The comparison adds 1 or 0. It matches the whole call text, so a consent call with
        // another value is not counted.
        for (const std::string& c : ads->calls) n += c == "SetHasUserConsent 1";
        return n;
    }

    // Declared before the world and so destroyed after it: the directory outlives the world that
    // keeps its prefs there.
    TempDir store;
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    ScriptedAdsSdk* ads = nullptr;
};

TEST_F(Prompts, StartUpWritesBothAnswersAsNotGivenOnlyWhenMissing) {
    EXPECT_EQ(world->prefs.GetInt("RateUs"), 0);
    EXPECT_TRUE(world->prefs.HasKey("RateUs"));
    EXPECT_TRUE(world->prefs.HasKey("PrivacyPolicy"));
    // 2 differs from the 0 written at start-up, so a start that wrote its default over an existing
    // key would show in the last check.
    world->prefs.SetInt("RateUs", 2);
    Step(scene(), 1);
    Start();
    EXPECT_EQ(world->prefs.GetInt("RateUs"), 2);
}

TEST_F(Prompts, RatingReportsResumesOpensTheStorePageAndLaterAnswersTellTheyCameLater) {
    rateUs().RateUs();
    EXPECT_EQ(analytics->Events().back().name, "rate_us");
    EXPECT_EQ(LastReason(), "after_level_4");
    EXPECT_EQ(LastResult(), 5);
    EXPECT_EQ(world->prefs.GetInt("RateUs"), 2);
    EXPECT_FALSE(Shown("RateUs/Window"));
    EXPECT_TRUE(Shown("HUD"));
    EXPECT_TRUE(Shown("Marker"));
    EXPECT_EQ(scene().time.timeScale, 1);
    ASSERT_EQ(world->device.OpenedUrls().size(), 1u);
    EXPECT_EQ(world->device.OpenedUrls()[0], LinksConfig::Get(*world).storeLink);
    // Stricter than the link check in the last test, which also takes an id further along the
    // query, as in "?x=1&id=com.a.b".
    EXPECT_NE(world->device.OpenedUrls()[0].find("?id="), std::string::npos);

    // The stored answer is now 2 instead of 0, and this second answer gives the other reason. The
    // decline test does the same starting from a stored 1.
    rateUs().Cancel();
    EXPECT_EQ(LastReason(), "after_days_3");
}

TEST_F(Prompts, DecliningReportsResumesAndOpensNothing) {
    rateUs().Cancel();
    EXPECT_EQ(LastReason(), "after_level_4");
    EXPECT_EQ(LastResult(), 0);
    // The stored value has three states in these tests: 0 for no answer yet, 1 for declined, 2 for
    // rated. It is separate from the reported rate_result, which is 0 here and 5 for a rating.
    EXPECT_EQ(world->prefs.GetInt("RateUs"), 1);
    EXPECT_FALSE(Shown("RateUs/Window"));
    EXPECT_FALSE(Shown("HUD"));  // only the rate answer brings the layers back
    EXPECT_TRUE(Shown("Marker"));
    EXPECT_EQ(scene().time.timeScale, 1);
    EXPECT_TRUE(world->device.OpenedUrls().empty());

    rateUs().RateUs();
    EXPECT_EQ(LastReason(), "after_days_3");
}

TEST_F(Prompts, ThePrivacyWindowStaysUntilAcceptedAndAcceptingGivesTheSdkConsent) {
    // Many frames pass without an answer. The window must not close by itself, and no consent may
    // reach the SDK in the meantime.
    Step(scene(), 120);
    EXPECT_TRUE(Shown("Privacy/Window"));
    EXPECT_EQ(world->prefs.GetInt("PrivacyPolicy"), 0);
    EXPECT_EQ(ConsentCalls(), 0);
    privacy().PrivacyPolicyOpen();  // reading the policy accepts nothing
    ASSERT_EQ(world->device.OpenedUrls().size(), 1u);
    EXPECT_EQ(world->device.OpenedUrls()[0], LinksConfig::Get(*world).privacyPolicy);
    EXPECT_TRUE(Shown("Privacy/Window"));

    privacy().Accept();
    EXPECT_EQ(world->prefs.GetInt("PrivacyPolicy"), 1);
    EXPECT_FALSE(Shown("Privacy/Window"));
    EXPECT_EQ(ConsentCalls(), 1);
    privacy().Accept();  // again: stored again, told again
    EXPECT_EQ(world->prefs.GetInt("PrivacyPolicy"), 1);
    EXPECT_EQ(ConsentCalls(), 2);

    // Accepted once, it is not asked again in a later run.
    Step(scene(), 1);
    // Start also installs a new scripted SDK, so a consent count taken after this would leave out
    // the two calls above.
    Start();
    EXPECT_FALSE(Shown("Privacy/Window"));
    EXPECT_EQ(world->prefs.GetInt("PrivacyPolicy"), 1);
}

TEST_F(Prompts, AnAddressThatIsNotHttpIsNeverOpened) {
    // As a damaged build configuration would give them, past its own check.
    LinksConfig& links = world->AppState<LinksConfig>();
    // Set so that the controllers get the addresses put in below, not the ones from the build's
    // file.
    links.read = true;
    for (const char* bad :
         {"javascript:alert(1)", "file:///etc/passwd", "intent://scan#Intent;end", "https://example.org/a b",
          "https://example.org/\"; rm -rf ~", "market://details?id=x"}) {
        links.storeLink = links.privacyPolicy = bad;
        ::testing::internal::CaptureStderr();
        rateUs().RateUs();
        privacy().PrivacyPolicyOpen();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(world->device.OpenedUrls().empty()) << bad;
        // Both calls write into one capture, so this shows that the message came at least once.
        // That neither call opened anything rests on the check above.
        EXPECT_NE(err.find("only http and https addresses are opened"), std::string::npos)
            << bad << ": " << err;
    }
}

TEST(LinksConfigFile, TheBuildsLinksAreWebAddressesAndAnythingElseIsRefusedByField) {
    auto world = MakeWorld();
    const LinksConfig shipped = LinksConfig::Parse(LinksConfig::File(*world));
    EXPECT_TRUE(shipped.problems.empty());
    EXPECT_TRUE(LinksConfig::IsStoreLink(shipped.storeLink));

    const std::string store = "$.storeLink is missing or not an http(s) address with an \"id\" query key";
    const std::string policy = "$.privacyPolicy is missing or not an http(s) address";
    struct Case {
        const char* text;
        // Compared as a whole vector, so order counts: when both fields are bad, the store link's
        // problem comes before the policy's.
        std::vector<std::string> problems;
    };
    // The id may stand anywhere in the query but needs a value: "?x=1&id=com.a.b" passes, while
    // "?ref=1" and "?id=" are refused. A value of the wrong type, such as the number 7, gives the
    // same problem text as a missing field.
    const Case cases[] = {
        {R"({ "storeLink": "https://store.example/app?id=com.a.b", "privacyPolicy": "https://a.example/p" })",
         {}},
        {R"({ "storeLink": "https://s.example/?x=1&id=com.a.b", "privacyPolicy": "http://a.example/p" })",
         {}},
        {R"({ "storeLink": "https://store.example/app?ref=1", "privacyPolicy": "https://a.example/p" })",
         {store}},
        {R"({ "storeLink": "https://store.example/app?id=", "privacyPolicy": "https://a.example/p" })",
         {store}},
        {R"({ "storeLink": "market://details?id=com.a.b", "privacyPolicy": "javascript:alert" })",
         {store, policy}},
        {R"({ "storeLink": "https://store.example/app?id=a", "privacyPolicy": "file:///etc/passwd" })",
         {policy}},
        {R"({ "storeLink": "https://store.example/app?id=a", "privacyPolicy": 7 })", {policy}},
        {"{}", {store, policy}},
    };
    TempDir dir;
    auto parse = [&](const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Parse opens the file. Each call overwrites the previous text.
        std::ofstream(dir / "links.json") << text;
        return LinksConfig::Parse((dir / "links.json").string()).problems;
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.problems) << c.text;
    const auto broken = parse("{ \"storeLink\": ");
    // A file cut off in the middle gives one problem about the syntax, not one for each field.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken[0].find("is not valid JSON"), std::string::npos);
}

}  // namespace
}  // namespace outpost::testing
