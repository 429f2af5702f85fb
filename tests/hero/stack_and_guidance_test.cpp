/*
 * Checks two sets of rules against tables of inputs and wanted results, without loading a scene:
 * where the next carried piece is stacked, and what the guidance marker points at. The stacking
 * tests follow a cursor that holds the place of the last piece laid; Advance moves it on and
 * Retreat moves it back. The guidance test starts each case from the same state and changes only
 * the fields the case is about.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hero/GuidanceMark.h"
#include "hero/StackLayout.h"

namespace outpost::testing {
namespace {

using stack_layout::kColumnStep;
using stack_layout::kLayerStep;
using stack_layout::kRowStep;

// Compares with a small tolerance, since steps added one by one need not equal the products in the
// tables exactly.
void ExpectNear(const Vec3& got, const Vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(StackLayout, PiecesFillRowsOfTwoThenClimb) {
    struct Case {
        Vec3 from, to;
    };
    // As the cursor is the last piece's place, x runs from one step to two, and 0 means an empty
    // row. A y of 2.9 is the top of a layer: at the end of its row the cursor drops to y 0, one
    // layer further along -z.
    const std::vector<Case> cases = {
        {Vec3(0), Vec3(kColumnStep, 0, 0)},                             // first piece
        {Vec3(kColumnStep, 0, 0), Vec3(2 * kColumnStep, 0, 0)},         // second of the row
        {Vec3(2 * kColumnStep, 0, 0), Vec3(kColumnStep, kRowStep, 0)},  // a new row
        {Vec3(2 * kColumnStep, 2.9f, -kLayerStep), Vec3(kColumnStep, 0, -2 * kLayerStep)},  // a new layer
        {Vec3(kColumnStep, 2.9f, 0), Vec3(2 * kColumnStep, 2.9f, 0)},  // below the top: stays
    };
    for (const Case& c : cases) ExpectNear(stack_layout::Advance(c.from), c.to);
}

TEST(StackLayout, HandingAPieceAwayStepsBackFromTheTop) {
    const Vec3 top(2 * kColumnStep, kRowStep, -kLayerStep);
    struct Case {
        const Vec3* top;
        size_t carried;
        Vec3 want;
    };
    const Vec3 cursor(1, 2, 3);
    // Retreat works from the top piece's own place; the cursor counts only where the pointer is
    // null. With one piece carried x becomes 0, while y and z are kept.
    const std::vector<Case> cases = {
        {&top, 3, Vec3(kColumnStep, kRowStep, -kLayerStep)},
        {&top, 1, Vec3(0, kRowStep, -kLayerStep)},  // the last piece: back to the row's start
        {nullptr, 3, cursor},                       // the top is gone already: unchanged
        {nullptr, 1, Vec3(0, 2, 3)},
    };
    for (const Case& c : cases) ExpectNear(stack_layout::Retreat(cursor, c.top, c.carried), c.want);
}

TEST(StackLayout, TenPiecesAndBackEndsWhereItStarted) {
    std::vector<Vec3> placed;
    Vec3 cursor(0);
    for (int i = 0; i < 10; ++i) placed.push_back(cursor = stack_layout::Advance(cursor));
    ExpectNear(placed.back(), Vec3(2 * kColumnStep, 4 * kRowStep, 0));
    // n still counts the piece being handed away, so the first piece goes with n = 1, which brings
    // x to 0.
    for (size_t n = placed.size(); n > 0; --n) cursor = stack_layout::Retreat(cursor, &placed[n - 1], n);
    ExpectNear(cursor, Vec3(0));
}

TEST(GuidanceMark, ChoosesFromTheSavedKeysAndTheHerosState) {
    struct Case {
        const char* name;
        GuidanceState state;
        GuidanceMark want;
    };
    // Two pieces carried for a site that needs 5: unchanged, this gives NearestResource.
    auto with = [](auto change) {
        GuidanceState s;
        s.sitesLeft = true;
        s.siteLive = true;
        s.carried = 2;
        s.siteNeeds = 5;
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"the mine is built", with([](GuidanceState& s) {
             s.mainBuildActivate = 1;
             s.tutorialFingerStarted = true;
         }),
         GuidanceMark::Mine},
        {"the mine step begun before the mine is built", with([](GuidanceState& s) {
             s.mainBuildActivate = 1;
             s.mineAbsent = true;
             s.carried = 5;
         }),
         GuidanceMark::Site},
        {"exchange tutorial, carrying", with([](GuidanceState& s) {
             // The 2 carried pieces are the same here and in the next case; savedResources alone
             // decides between them.
             s.tutorialFingerStarted = true;
             s.tutorialFinger = 1;
             s.savedResources = 3;
         }),
         GuidanceMark::Exchanger},
        {"exchange tutorial, empty-handed", with([](GuidanceState& s) {
             s.tutorialFingerStarted = true;
             s.tutorialFinger = 1;
         }),
         GuidanceMark::NearestResource},
        {"armoury tutorial", with([](GuidanceState& s) {
             s.tutorialFingerStarted = true;
             s.tutorialFinger = 2;
             s.tutorialFingerLeveling = 1;
         }),
         GuidanceMark::Leveling},
        {"a tutorial between steps", with([](GuidanceState& s) { s.tutorialFingerStarted = true; }),
         GuidanceMark::Keep},
        {"every site built", with([](GuidanceState& s) {
             s.sitesLeft = false;
             s.siteLive = false;
         }),
         GuidanceMark::Remove},
        {"enough for the site", with([](GuidanceState& s) { s.carried = 5; }), GuidanceMark::Site},
        {"not enough for the site", with([](GuidanceState&) {}), GuidanceMark::NearestResource},
        {"the site is gone", with([](GuidanceState& s) {
             s.siteLive = false;
             s.carried = 9;
         }),
         GuidanceMark::NearestResource},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseGuidanceMark(c.state), c.want) << c.name;
}

}  // namespace
}  // namespace outpost::testing
