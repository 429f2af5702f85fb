// Saved values that a damaged or edited store can hold, read the way the game can live with
// (docs/saves.md), and never written back by the reading itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <variant>

#include "TestWorld.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "level/WaveController.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// The two ends of the stored integer range. A double holds both exactly, so kMax can stand as an
// expected value in the table without rounding.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One row of the table: the value put under the key, the reading that is tried on it and the
// result it must give. A new case needs only a new row, as the test body below handles integers
// and floats alike.
struct Reading {
    const char* name;
    std::string key;
    // The type of the literal picks how the value is stored: 3 goes in as an integer and 0.0f as a
    // float. A plain double such as 2.5 fits neither and does not compile.
    std::variant<int32_t, float> stored;
    std::function<double(const Prefs&)> read;
    // A double, so that one column serves integer and float readings. Each int32_t widens to it
    // exactly, as does 2.25f, which is why the test can compare with plain equality.
    double expected;
};

// Lets gtest print the name of a failing row instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& o, const Reading& r) { return o << r.name; }

// Has to stay above kReadings: the table builds its site keys from this string during static
// initialization, which runs from top to bottom within a file.
const std::string kSite = "ConstructionBarracks";

// Values out of range do not all go the same way. Stage 9 of 4 looks is capped to the last one, 3,
// but skin 5 of 5 falls back to 0, and so does site state 3. Health and mine rate fall back to the
// scene's value, and to 1 when that is 0 as well. The kept rows for stage 3 and skin 4 sit on the
// last valid index, so a limit that is off by one shows up.
const Reading kReadings[] = {
    // the level, from 1
    {"LevelBelowOne", keys::NumberWave, 0, ReadLevelNumber, 1},
    {"LevelNegative", keys::NumberWave, -7, ReadLevelNumber, 1},
    {"LevelLowest", keys::NumberWave, kMin, ReadLevelNumber, 1},
    {"LevelKept", keys::NumberWave, 23, ReadLevelNumber, 23},
    {"LevelStoredAsFloat", keys::NumberWave, 4.9f, ReadLevelNumber, 4},
    // attempts, the current one included
    {"AttemptsNegative", keys::AllAttempts, -3, ReadAttempts, 1},
    {"AttemptsZero", keys::AllAttempts, 0, ReadAttempts, 1},
    {"AttemptsKept", keys::AllAttempts, 41, ReadAttempts, 41},
    // counts of money and pieces
    {"MoneyNegative", keys::Money, -250, [](const Prefs& p) { return ReadCount(p, keys::Money); }, 0},
    {"MoneyHugeKept", keys::Money, kMax, [](const Prefs& p) { return ReadCount(p, keys::Money); }, kMax},
    {"ResourcesNegative", keys::Resources, kMin, [](const Prefs& p) { return ReadCount(p, keys::Resources); }, 0},
    {"DeliveredNegative", keys::SiteResources(kSite), -1,
     [](const Prefs& p) { return ReadCount(p, keys::SiteResources(kSite)); }, 0},
    {"DeliveredKept", keys::SiteResources(kSite), 17,
     [](const Prefs& p) { return ReadCount(p, keys::SiteResources(kSite)); }, 17},
    // site states 0, 1, 2
    {"SiteStateCompletedKept", keys::SiteState(kSite), 1,
     [](const Prefs& p) { return ReadSiteState(p, keys::SiteState(kSite)); }, 1},
    {"SiteStateRebuildKept", keys::SiteState(kSite), 2,
     [](const Prefs& p) { return ReadSiteState(p, keys::SiteState(kSite)); }, 2},
    {"SiteStateThree", keys::SiteState(kSite), 3,
     [](const Prefs& p) { return ReadSiteState(p, keys::SiteState(kSite)); }, 0},
    {"SiteStateNegative", keys::SiteState(kSite), -1,
     [](const Prefs& p) { return ReadSiteState(p, keys::SiteState(kSite)); }, 0},
    // look stages, capped into a list of 4 looks
    {"StagePastTheEnd", keys::StageProgressionArmour, 9,
     [](const Prefs& p) { return ReadStage(p, keys::StageProgressionArmour, 4); }, 3},
    {"StageNegative", keys::StageProgressionDamage, -2,
     [](const Prefs& p) { return ReadStage(p, keys::StageProgressionDamage, 4); }, 0},
    {"StageLastKept", keys::StageProgressionDamage, 3,
     [](const Prefs& p) { return ReadStage(p, keys::StageProgressionDamage, 4); }, 3},
    {"StageOfNoLooks", keys::StageProgressionDamage, 2,
     [](const Prefs& p) { return ReadStage(p, keys::StageProgressionDamage, 0); }, 0},
    // skins: 5 of them
    {"SkinPastTheEnd", keys::IndexSkin, 5, [](const Prefs& p) { return ReadSkinIndex(p, 5); }, 0},
    {"SkinNegative", keys::IndexSkin, -1, [](const Prefs& p) { return ReadSkinIndex(p, 5); }, 0},
    {"SkinKept", keys::IndexSkin, 4, [](const Prefs& p) { return ReadSkinIndex(p, 5); }, 4},
    // the damage divisor
    {"ResistanceZero", keys::DamageResistance, 0.0f, ReadDamageResistance, 1},
    {"ResistanceNegative", keys::DamageResistance, -2.5f, ReadDamageResistance, 1},
    {"ResistanceNaN", keys::DamageResistance, kNaN, ReadDamageResistance, 1},
    {"ResistanceInfinite", keys::DamageResistance, kInf, ReadDamageResistance, 1},
    {"ResistanceKept", keys::DamageResistance, 2.25f, ReadDamageResistance, 2.25},
    {"ResistanceStoredAsInt", keys::DamageResistance, 3, ReadDamageResistance, 3},
    // the hero's maximum health; the scene's is 150
    {"MaxHealthNegative", keys::Health, -100, [](const Prefs& p) { return ReadMaxHealth(p, 150); }, 150},
    {"MaxHealthZero", keys::Health, 0, [](const Prefs& p) { return ReadMaxHealth(p, 150); }, 150},
    {"MaxHealthLowest", keys::Health, kMin, [](const Prefs& p) { return ReadMaxHealth(p, 150); }, 150},
    {"MaxHealthKept", keys::Health, 320, [](const Prefs& p) { return ReadMaxHealth(p, 150); }, 320},
    {"MaxHealthHugeKept", keys::Health, kMax, [](const Prefs& p) { return ReadMaxHealth(p, 150); }, kMax},
    {"MaxHealthStoredAsFloat", keys::Health, 99.5f, [](const Prefs& p) { return ReadMaxHealth(p, 150); }, 99},
    {"MaxHealthSceneZeroToo", keys::Health, -5, [](const Prefs& p) { return ReadMaxHealth(p, 0); }, 1},
    // the mine's rate, a divisor of its delay; the scene's rate is 12
    {"MineRateZero", keys::PerMinute, 0, [](const Prefs& p) { return ReadMineRate(p, 12); }, 12},
    {"MineRateNegative", keys::PerMinute, -6, [](const Prefs& p) { return ReadMineRate(p, 12); }, 12},
    {"MineRateKept", keys::PerMinute, 30, [](const Prefs& p) { return ReadMineRate(p, 12); }, 30},
    {"MineRateSceneZeroToo", keys::PerMinute, 0, [](const Prefs& p) { return ReadMineRate(p, 0); }, 1},
};

// The plain tests below can share this suite name: the rows of the table run under the prefix
// Readings/, so the two groups never mix their fixtures.
class CorruptValue : public ::testing::TestWithParam<Reading> {};

TEST_P(CorruptValue, ReadsSanelyAndIsNotRewritten) {
    const Reading& r = GetParam();
    TempDir dir;
    Prefs prefs;
    ASSERT_TRUE(prefs.Open(dir / "prefs.sqlite"));
    // std::get throws when asked for the alternative that is not held, so the type is checked
    // first.
    if (std::holds_alternative<int32_t>(r.stored))
        prefs.SetInt(r.key, std::get<int32_t>(r.stored));
    else
        prefs.SetFloat(r.key, std::get<float>(r.stored));
    // Committed before the reading, so that a key found dirty further down can only come from the
    // reading itself.
    ASSERT_TRUE(prefs.Commit());
    // A copy rather than a reference, so that a change to the entry would not change the value it
    // is compared with.
    const Prefs::Value before = prefs.All().at(r.key);

    EXPECT_EQ(r.read(prefs), r.expected);
    EXPECT_EQ(prefs.DirtyCount(), 0u) << "a reading must not write";
    const Prefs::Value after = prefs.All().at(r.key);
    // The float is compared by its bytes because NaN is not equal to itself: with == the
    // ResistanceNaN row would fail though nothing had changed. Bytes also tell 0.0f from -0.0f.
    EXPECT_TRUE(after.type == before.type && after.i == before.i &&
                std::memcmp(&after.f, &before.f, sizeof(float)) == 0);  // NaN included
}

// The row names become test names, so each must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Readings, CorruptValue, ::testing::ValuesIn(kReadings),
                         [](const auto& info) { return std::string(info.param.name); });

// The store is never opened here, so the readings meet no keys at all. The last two return the
// scene's value they are given, 10 and 150.
TEST(CorruptValue, MissingKeysReadAsAFreshStart) {
    Prefs prefs;  // nothing stored at all
    EXPECT_EQ(ReadLevelNumber(prefs), 1);
    EXPECT_EQ(ReadAttempts(prefs), 1);
    EXPECT_EQ(ReadCount(prefs, keys::Money), 0);
    EXPECT_EQ(ReadSiteState(prefs, keys::SiteState(kSite)), 0);
    EXPECT_EQ(ReadStage(prefs, keys::StageProgressionArmour, 4), 0);
    EXPECT_EQ(ReadSkinIndex(prefs, 5), 0);
    EXPECT_EQ(ReadDamageResistance(prefs), 1.0f);
    EXPECT_EQ(ReadMineRate(prefs, 10), 10);
    EXPECT_EQ(ReadMaxHealth(prefs, 150), 150);
}

// The level controller reads its keys through the readings: the level shown is sane, and the
// stored values stay until a win or a restart writes them.
TEST(CorruptValue, LevelControllerStartsAtASaneLevelAndKeepsTheStoredValue) {
    TempDir dir;
    {
        // The inner scope ends this world before the next one opens the same file. Its last
        // commit, made as it goes, is what puts the two odd values on disk.
        auto w = MakeWorld(dir / "prefs.sqlite");
        w->prefs.SetInt(keys::NumberWave, -4);
        w->prefs.SetInt(keys::AllAttempts, kMin);
    }
    auto w = MakeWorld(dir / "prefs.sqlite");
    // The controller and the label both come from the game's own main scene. The frames that
    // follow let them start and fill in the text.
    w->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    Step(w->scene(), 10);
    auto* wc = w->scene().FindFirst<WaveController>();
    ASSERT_NE(wc, nullptr);
    EXPECT_EQ(wc->NumberWave(), 1);
    EXPECT_EQ(wc->AllAttempts(), 1);
    EXPECT_EQ(w->scene().Find("Canvas/Top/LevelText")->GetComponent<Text>()->text, "Level 1");
    // Ending the world makes its last commit, so a value corrected in memory and marked for
    // writing would reach the file before it is checked.
    w.reset();
    Prefs stored;
    ASSERT_TRUE(stored.Open(dir / "prefs.sqlite"));
    // Read with GetInt and not ReadLevelNumber, which would turn the stored -4 into 1 and hide
    // whether it was kept.
    EXPECT_EQ(stored.GetInt(keys::NumberWave), -4);
    EXPECT_EQ(stored.GetInt(keys::AllAttempts), kMin);
}

}  // namespace
}  // namespace outpost::testing
