// The dump reads back as what the run held: numbers that are not finite included.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "TestWorld.h"
#include "platform/app/Dump.h"

namespace outpost::testing {
namespace {

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Dump, FloatsThatAreNotFiniteReadBackAsThemselves) {
    TempDir dir;
    auto world = MakeWorld();
    world->scene().LoadFromString(R"({ "objects": [ { "name": "Lost" } ] })", "one.json");
    // The infinities go into a position as well as into prefs, because the dump writes both and
    // both must read back.
    world->scene().Find("Lost")->transform.SetPosition(Vec3(kInf, -kInf, 2.5f));
    Prefs& prefs = world->prefs;
    prefs.SetFloat("Up", kInf);
    prefs.SetFloat("Down", -kInf);
    prefs.SetFloat("Nothing", kNaN);
    // The smallest subnormal and the largest finite float are compared exactly below, so the dump
    // must write enough digits at both ends of the range.
    prefs.SetFloat("Tiny", std::numeric_limits<float>::denorm_min());
    prefs.SetFloat("Most", std::numeric_limits<float>::max());
    prefs.SetInt("Level", -7);
    ASSERT_TRUE(WriteDump(*world, dir / "dump.json"));

    std::ifstream in(dir / "dump.json");
    const nlohmann::json back = nlohmann::json::parse(in);
    // Equal counts catch a key that only the dump has, which the loop over the prefs would never
    // visit.
    ASSERT_EQ(back["prefs"].size(), prefs.All().size());
    for (const auto& [key, v] : prefs.All()) {
        const nlohmann::json& e = back["prefs"][key];
        if (v.type == Prefs::Type::Int) {
            // Comparing the whole object also fails on a member beside type and value.
            EXPECT_EQ(e, (nlohmann::json{{"type", "int"}, {"value", v.i}})) << key;
            continue;
        }
        EXPECT_EQ(e["type"], "float") << key;
        const float read = static_cast<float>(DumpedNumber(e["value"]));
        // NaN is unequal even to itself, so an equality check would fail on a correct dump.
        if (std::isnan(v.f))
            EXPECT_TRUE(std::isnan(read)) << key;
        else
            EXPECT_EQ(read, v.f) << key;
    }
    // JSON has no literal for these three, so they are stored as strings, and the exact spelling
    // is part of the format.
    EXPECT_EQ(back["prefs"]["Up"]["value"], "Infinity");
    EXPECT_EQ(back["prefs"]["Down"]["value"], "-Infinity");
    EXPECT_EQ(back["prefs"]["Nothing"]["value"], "NaN");
    const nlohmann::json& lost = back["objects"][0];
    ASSERT_EQ(lost["path"], "Lost");
    EXPECT_EQ(DumpedNumber(lost["position"][0]), std::numeric_limits<double>::infinity());
    EXPECT_EQ(DumpedNumber(lost["position"][1]), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(DumpedNumber(lost["position"][2]), 2.5);
}

TEST(Dump, OnlyNumbersAndTheThreeSpellingsAreNumbers) {
    EXPECT_EQ(DumpedNumber(nlohmann::json(3)), 3.0);
    EXPECT_EQ(DumpedNumber(nlohmann::json(-0.5)), -0.5);
    // The JSON library writes a number that is not finite as null by default, so null must throw
    // too rather than pass for a value.
    for (const nlohmann::json& other : {nlohmann::json(nullptr), nlohmann::json("inf"), nlohmann::json("nan"),
                                        nlohmann::json(true), nlohmann::json::array()})
        EXPECT_THROW(DumpedNumber(other), std::invalid_argument) << other;
}

}  // namespace
}  // namespace outpost::testing
