#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWorld.h"
#include "units/PointsUnitsController.h"

namespace outpost::testing {
namespace {

// One step of a group's life: a unit takes the spot on top ("+"), or the unit on a spot dies
// ("-A"). Each case lists the spots handed out, in order.
struct StackCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> handedOut;
};

class RallySpots : public ::testing::TestWithParam<StackCase> {
protected:
    void SetUp() override {
        world = MakeWorld();
        world->scene().LoadFromString(R"({ "objects": [
          { "name": "A" }, { "name": "B" }, { "name": "C" },
          { "name": "Group", "components": [ { "type": "PointsUnitsController", "allPoints": ["A", "B", "C"] } ] } ] })");
        group = world->scene().FindFirst<PointsUnitsController>();
    }
    std::string Take() {
        SceneObject* spot = group->GetPoint();
        group->AddUnit(nullptr);
        return spot ? spot->name : "-";
    }
    std::unique_ptr<World> world;
    PointsUnitsController* group = nullptr;
};

TEST_P(RallySpots, HandsOutSpotsLastInFirstOut) {
    std::vector<std::string> got;
    for (const std::string& step : GetParam().steps) {
        if (step == "+") got.push_back(Take());
        else group->RemoveUnit(world->scene().Find(step.substr(1)));
        EXPECT_EQ(group->indexPoint, static_cast<int>(group->emptyPoints.size()) - 1);
    }
    EXPECT_EQ(got, GetParam().handedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Stack, RallySpots,
    ::testing::Values(
        StackCase{"LastSpotFirstAndRefilledWhenTheLastIsTaken", {"+", "+", "+", "+", "+"}, {"C", "B", "A", "C", "B"}},
        StackCase{"AFreedSpotIsNextNotTheOneBelow", {"+", "+", "-C", "+", "+"}, {"C", "B", "C", "A"}},
        // After the refill C is in the stack twice: it goes out once for each entry.
        StackCase{"ASpotFreedAfterARefillGoesOutOnceForEachEntry",
                  {"+", "+", "+", "-C", "+", "+", "+", "+"},
                  {"C", "B", "A", "C", "C", "B", "A"}}),
    [](const ::testing::TestParamInfo<StackCase>& info) { return std::string(info.param.name); });

TEST_F(RallySpots, GetPointTwiceWithoutTakingGivesTheSameSpot) {
    SceneObject* first = group->GetPoint();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(group->GetPoint(), first);
    EXPECT_EQ(group->currentPosition.Get(), first);
    EXPECT_EQ(first->name, "C");
    EXPECT_EQ(group->emptyPoints.size(), 3u);
}

}  // namespace
}  // namespace outpost::testing
