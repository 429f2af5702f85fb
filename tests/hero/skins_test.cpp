#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestWorld.h"
#include "hero/PlayerController.h"
#include "hero/SkinsController.h"
#include "hero/SkinsReward.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/ui/Image.h"

namespace outpost::testing {
namespace {

// Three skins on a hero with two armour looks; the first-choice window, the shop with a card
// per skin, the guidance marker, a stand-in for the privacy prompt (shown or not, PRIVACY_SHOWN),
// and another window that pays with advertisements.
const char* kSkinsScene = R"({ "layers": ["Default", "UI"], "objects": [
  { "name": "Marker", "components": [ { "type": "OffscreenMarker" } ] },
  { "name": "Privacy", "active": PRIVACY_SHOWN },
  { "name": "Other", "components": [ { "type": "ClaimWindowProbe", "placement": "increase_hp" } ] },
  { "name": "Hero", "components": [ { "type": "PlayerController",
      "progressionArmours": [ { "ref": "Hero/Armour0" }, { "ref": "Hero/Armour1" } ],
      "hairSkins": [ { "ref": "Hero/Hair0" }, { "ref": "Hero/Hair1" }, { "ref": "Hero/Hair2" } ] } ],
    "children": [ { "name": "Armour0" }, { "name": "Armour1", "active": false },
                  { "name": "Body0" }, { "name": "Body1", "active": false }, { "name": "Body2", "active": false },
                  { "name": "Hair0" }, { "name": "Hair1", "active": false }, { "name": "Hair2", "active": false } ] },
  { "name": "Skins", "components": [ { "type": "SkinsController",
      "skins": [ { "skin": { "ref": "Hero/Body0" }, "additionalHair": { "ref": "Hero/Hair0" } },
                 { "skin": { "ref": "Hero/Body1" }, "additionalHair": { "ref": "Hero/Hair1" } },
                 { "skin": { "ref": "Hero/Body2" }, "additionalHair": { "ref": "Hero/Hair2" } } ],
      "_offscreenMarker": { "ref": "Marker" }, "_playerController": { "ref": "Hero" },
      "skinsWindow": { "ref": "Skins/Window" }, "privacyWindow": { "ref": "Privacy" },
      "buttonsSkin": [ { "ref": "Skins/Window/B0" }, { "ref": "Skins/Window/B1" }, { "ref": "Skins/Window/B2" } ],
      "buttonsSkinShop": [ { "ref": "Shop/Card0" }, { "ref": "Shop/Card1" }, { "ref": "Shop/Card2" } ],
      "selectedSkin": "on", "unselectedSkin": "off", "selectedSkinShop": "shop_on", "unselectedSkinShop": "shop_off" } ],
    "children": [ { "name": "Window", "active": false, "children": [
        { "name": "B0", "components": [ { "type": "Image" } ] },
        { "name": "B1", "components": [ { "type": "Image" } ] },
        { "name": "B2", "components": [ { "type": "Image" } ] } ] } ] },
  { "name": "Shop", "active": false, "children": [
      { "name": "Card0", "components": [ { "type": "Image" }, { "type": "SkinsReward", "skinID": 0, "rewardButton": { "ref": "Shop/Card0/Reward" } } ],
        "children": [ { "name": "Reward" } ] },
      { "name": "Card1", "components": [ { "type": "Image" }, { "type": "SkinsReward", "skinID": 1, "rewardButton": { "ref": "Shop/Card1/Reward" } } ],
        "children": [ { "name": "Reward" } ] },
      { "name": "Card2", "components": [ { "type": "Image" }, { "type": "SkinsReward", "skinID": 2, "rewardButton": { "ref": "Shop/Card2/Reward" } } ],
        "children": [ { "name": "Reward" } ] } ] }
] })";

class SkinsTest : public ::testing::Test {
public:
    // A start of the game on `store` (memory only when empty), with `keys` written first.
    void Start(const std::vector<std::pair<std::string, int>>& keys = {}, const std::filesystem::path& store = {},
               bool privacyShown = false) {
        world.reset();  // the previous run quits first: its store commits
        world = MakeWorld(store);
        RegisterMonetisationProbes(*world);
        analytics = InstallRecordingAnalytics(*world);
        auto s = std::make_unique<ScriptedAdsSdk>();
        sdk = s.get();
        world->ads = std::move(s);
        for (const auto& [key, value] : keys) world->prefs.SetInt(key, value);
        std::string text = kSkinsScene;
        const std::string mark = "PRIVACY_SHOWN";
        text.replace(text.find(mark), mark.size(), privacyShown ? "true" : "false");
        scene().LoadFromString(text, "skins.json");
        skins = Find("Skins")->GetComponent<SkinsController>();
        Step(scene(), 1);
    }
    Scene& scene() { return world->scene(); }
    Prefs& prefs() { return world->prefs; }
    SceneObject* Find(const std::string& path) { return scene().Find(path); }
    bool Shown(const std::string& path) { return Find(path)->ActiveSelf(); }
    SkinsReward* Card(int i) { return Find("Shop/Card" + std::to_string(i))->GetComponent<SkinsReward>(); }
    // The bodies and hairs shown, as "Body1 Hair1".
    std::string Worn() {
        std::string out;
        for (const char* part : {"Body", "Hair"})
            for (int i = 0; i < 3; ++i)
                if (Shown("Hero/" + std::string(part) + std::to_string(i)))
                    out += (out.empty() ? "" : " ") + std::string(part) + std::to_string(i);
        return out;
    }
    // The sprites of a list of buttons, as "on off off".
    std::string Marks(const std::string& prefix) {
        std::string out;
        for (int i = 0; i < 3; ++i)
            out += (i ? " " : "") + Find(prefix + std::to_string(i))->GetComponent<Image>()->sprite.name;
        return out;
    }
    void OpenShop() {
        Find("Shop")->SetActive(true);
        skins->UpdateButton();
        Step(scene(), 1);
    }
    void WatchAd() {
        const std::string unit = AdsController::adUnitReward(*world);
        sdk->Reward(unit);
        sdk->Hidden(unit);
        Step(scene(), 1);
    }
    std::vector<std::string> SkinEvents() {
        std::vector<std::string> out;
        for (const auto& e : analytics->Events()) {
            if (e.name.rfind("skin_", 0) != 0) continue;
            std::string line = e.name;
            for (const char* k : {"skin_type", "skin_name", "skin_rarity", "unlock_type"})
                if (const AnalyticsValue* v = e.params.Find(k)) line += " " + std::get<std::string>(*v);
            out.push_back(line);
        }
        return out;
    }

    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    ScriptedAdsSdk* sdk = nullptr;
    SkinsController* skins = nullptr;
};

const std::vector<std::pair<std::string, int>> kConfirmedOne = {
    {"ConfirmSkin", 1}, {"IndexSkin", 1}, {"UnlockedSkin1", 1}};

// --- the first choice ---------------------------------------------------------------------------

TEST_F(SkinsTest, AnySkinCanBeTheFirstChoiceAndConfirmingItUnlocksIt) {
    for (int chosen = 0; chosen < 3; ++chosen) {
        SCOPED_TRACE(chosen);
        Start();
        ASSERT_TRUE(Shown("Skins/Window"));
        EXPECT_FALSE(Shown("Marker"));
        skins->SelectFirstSkin(chosen);
        const std::string n = std::to_string(chosen);
        EXPECT_EQ(Worn(), "Body" + n + " Hair" + n);
        EXPECT_EQ(prefs().GetInt("IndexSkin"), chosen);
        EXPECT_FALSE(prefs().HasKey("UnlockedSkin" + n));  // a locked skin may be chosen
        skins->ConfirmSkin();
        EXPECT_EQ(prefs().GetInt("ConfirmSkin"), 1);
        EXPECT_EQ(prefs().GetInt("UnlockedSkin" + n), 1);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(prefs().HasKey("UnlockedSkin" + std::to_string(other)), other == chosen);
        EXPECT_EQ(SkinEvents(), std::vector<std::string>{"skin_select hero skin" + n});
        EXPECT_FALSE(Shown("Skins/Window"));
        EXPECT_TRUE(Shown("Marker"));
    }
    EXPECT_EQ(Marks("Skins/Window/B"), "off off on");
}

// The window opens on button 0: the hero must wear skin 0 and "Confirm" must unlock it, not a
// skin picked at an earlier start and left unconfirmed.
TEST_F(SkinsTest, AnUnconfirmedFirstChoiceOpensAgainOnSkinZero) {
    for (const auto& keys : std::vector<std::vector<std::pair<std::string, int>>>{
             {{"IndexSkin", 2}}, {{"IndexSkin", 2}, {"ConfirmSkin", 0}}}) {
        SCOPED_TRACE(keys.size());
        Start(keys);
        EXPECT_TRUE(Shown("Skins/Window"));
        EXPECT_FALSE(Shown("Marker"));
        EXPECT_EQ(Marks("Skins/Window/B"), "on off off");
        EXPECT_EQ(Worn(), "Body0 Hair0");
        skins->ConfirmSkin();
        EXPECT_EQ(prefs().GetInt("UnlockedSkin0"), 1);
        EXPECT_FALSE(prefs().HasKey("UnlockedSkin2"));
        EXPECT_EQ(SkinEvents(), std::vector<std::string>{"skin_select hero skin0"});
    }
}

// The privacy prompt of a fresh install comes first and keeps the taps: the first choice waits
// under it, hidden, and opens once it is accepted.
TEST_F(SkinsTest, TheFirstChoiceWaitsForThePrivacyPrompt) {
    Start({}, {}, true);
    EXPECT_FALSE(Shown("Skins/Window"));
    EXPECT_FALSE(Shown("Marker"));
    Find("Privacy")->SetActive(false);
    Step(scene(), 1);
    EXPECT_TRUE(Shown("Skins/Window"));
    EXPECT_EQ(Marks("Skins/Window/B"), "on off off");
    skins->ConfirmSkin();
    Find("Privacy")->SetActive(true);  // nothing brings the choice back once it is made
    Step(scene(), 1);
    EXPECT_FALSE(Shown("Skins/Window"));
}

// The shop is in reach under the prompt (it is no modal screen): a skin unlocked and worn there
// is the one the first choice opens on, and the one "Confirm" reports.
TEST_F(SkinsTest, ASkinWornFromTheShopUnderThePrivacyPromptIsTheOneMarked) {
    Start({}, {}, true);
    OpenShop();
    prefs().SetInt("UnlockedSkin2", 1);  // as an advertisement on its card would
    skins->SelectSkinInShop(2);
    Find("Shop")->SetActive(false);
    Find("Privacy")->SetActive(false);
    Step(scene(), 1);
    ASSERT_TRUE(Shown("Skins/Window"));
    EXPECT_EQ(Worn(), "Body2 Hair2");
    EXPECT_EQ(Marks("Skins/Window/B"), "off off on");
    skins->ConfirmSkin();
    EXPECT_EQ(SkinEvents(), std::vector<std::string>{"skin_select hero skin2"});
}

TEST_F(SkinsTest, ARestartWearsTheSavedSkin) {
    TempDir dir;
    Start({}, dir / "p.sqlite");
    skins->SelectFirstSkin(2);
    skins->ConfirmSkin();
    Step(scene(), 1);
    Start({}, dir / "p.sqlite");
    EXPECT_FALSE(Shown("Skins/Window"));
    EXPECT_TRUE(Shown("Marker"));
    EXPECT_EQ(Worn(), "Body2 Hair2");
    EXPECT_EQ(Marks("Skins/Window/B"), "off off on");
    // A worn skin outside the list reads as skin 0, and stays stored as it is.
    Start({{"ConfirmSkin", 1}, {"IndexSkin", 7}});
    EXPECT_EQ(Worn(), "Body0 Hair0");
    EXPECT_EQ(prefs().GetInt("IndexSkin"), 7);
}

TEST_F(SkinsTest, WhileTheArmourStageIsAboveZeroEverySkinsHairIsHidden) {
    for (const int stage : {0, 1}) {
        SCOPED_TRACE(stage);
        Start({{"StageProgressionArmour", stage}, {"ConfirmSkin", 1}, {"UnlockedSkin1", 1}, {"UnlockedSkin2", 1}});
        EXPECT_EQ(Worn(), stage ? "Body0" : "Body0 Hair0");
        skins->SelectFirstSkin(2);
        EXPECT_EQ(Worn(), stage ? "Body2" : "Body2 Hair2");
        skins->SelectSkinInShop(1);
        EXPECT_EQ(Worn(), stage ? "Body1" : "Body1 Hair1");
    }
}

// --- the shop -------------------------------------------------------------------------------------

TEST_F(SkinsTest, InTheShopOnlyUnlockedSkinsCanBeWorn) {
    Start({{"ConfirmSkin", 1}, {"IndexSkin", 1}, {"UnlockedSkin1", 1}, {"UnlockedSkin2", 1}});
    OpenShop();
    EXPECT_EQ(Marks("Shop/Card"), "shop_off shop_on shop_off");
    skins->SelectSkinInShop(0);  // locked
    EXPECT_EQ(Worn(), "Body1 Hair1");
    EXPECT_EQ(prefs().GetInt("IndexSkin"), 1);
    EXPECT_EQ(Marks("Shop/Card"), "shop_off shop_on shop_off");
    skins->SelectSkinInShop(2);
    EXPECT_EQ(Worn(), "Body2 Hair2");
    EXPECT_EQ(prefs().GetInt("IndexSkin"), 2);
    EXPECT_EQ(Marks("Shop/Card"), "shop_off shop_off shop_on");
    EXPECT_EQ(Marks("Skins/Window/B"), "off on off");  // the first-choice buttons are not the shop's
    EXPECT_TRUE(SkinEvents().empty());                  // wearing is no choice to report
}

TEST_F(SkinsTest, AnUnlockedSkinsRewardButtonIsHiddenWheneverItsCardIsShown) {
    Start(kConfirmedOne);
    OpenShop();
    EXPECT_TRUE(Shown("Shop/Card0/Reward"));
    EXPECT_FALSE(Shown("Shop/Card1/Reward"));
    EXPECT_TRUE(Shown("Shop/Card2/Reward"));
    // Unlocked while the shop was closed (say by the first choice): hidden at the next opening.
    Find("Shop")->SetActive(false);
    prefs().SetInt("UnlockedSkin2", 1);
    Find("Shop/Card2/Reward")->SetActive(true);
    OpenShop();
    EXPECT_FALSE(Shown("Shop/Card2/Reward"));
}

TEST_F(SkinsTest, AWatchedAdvertisementUnlocksTheSkinOnce) {
    Start(kConfirmedOne);
    OpenShop();
    Card(2)->OpenSkin();
    EXPECT_TRUE(Card(2)->isClaimReward);
    EXPECT_EQ(sdk->Count("ShowRewardedAd"), 1u);
    EXPECT_EQ(AdsController::State(*world).rewardedADPlacement, "open_skin");
    WatchAd();
    Step(scene(), 3);
    EXPECT_EQ(prefs().GetInt("UnlockedSkin2"), 1);
    EXPECT_FALSE(Shown("Shop/Card2/Reward"));
    EXPECT_FALSE(Card(2)->isClaimReward);
    EXPECT_EQ(SkinEvents(), std::vector<std::string>{"skin_unlock hero skin2 epic specific_ads"});
    skins->SelectSkinInShop(2);
    EXPECT_EQ(Worn(), "Body2 Hair2");
}

// A claim left by an advertisement that was not available must end with the card's request: a
// rewarded advertisement watched later for anything else would otherwise unlock the skin.
TEST_F(SkinsTest, AClaimLeftUnpaidNeverUnlocksASkinLater) {
    const std::vector<std::pair<const char*, std::function<void(SkinsTest&)>>> endings = {
        {"the shop closed, another window pays", [](SkinsTest& t) {
             t.Find("Shop")->SetActive(false);
             t.Find("Other")->GetComponent<ClaimWindowProbe>()->RequestReward();
         }},
        {"another skin asked for", [](SkinsTest& t) { t.Card(0)->OpenSkin(); }},
    };
    for (const auto& [how, end] : endings) {
        SCOPED_TRACE(how);
        Start(kConfirmedOne);
        OpenShop();
        sdk->ready = false;
        Card(2)->OpenSkin();
        ASSERT_TRUE(Card(2)->isClaimReward);
        sdk->ready = true;
        end(*this);
        WatchAd();
        Step(scene(), 2);
        EXPECT_FALSE(prefs().HasKey("UnlockedSkin2"));
        EXPECT_FALSE(Card(2)->isClaimReward);
        Find("Shop")->SetActive(true);
        Step(scene(), 2);
        EXPECT_FALSE(prefs().HasKey("UnlockedSkin2"));
        EXPECT_TRUE(Shown("Shop/Card2/Reward"));
    }
}

}  // namespace
}  // namespace outpost::testing
