/*
 * Drives navigation agents over meshes built from box colliders and checks where they end up, how
 * far they say they still have to go, and whether the mesh was built or read from its cache. Most
 * tests share a fixture that loads a field with a wall and plays it in frames of a sixtieth of a
 * second. The cache tests replace or damage the cache file, reload the scene, and read the outcome
 * from LastBuild. The remaining tests make their own worlds for the cases the field does not
 * offer: no ground, a crowd, repeated runs and oversized geometry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "physics_test_support.h"
#include <DetourNavMesh.h>

#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/physics/BoxCollider.h"

namespace outpost {
namespace {

// A 60 x 60 m field with a 16 m wall across the straight way from (-10, 0, 0) to (10, 0, 0).
const char* kField = R"({ "objects": [
  { "name": "Ground", "position": [0, -0.5, 0],
    "components": [ { "type": "BoxCollider", "size": [60, 1, 60], "navMesh": "Walkable" } ] },
  { "name": "Wall", "position": [0, 1, 0],
    "components": [ { "type": "BoxCollider", "size": [1, 2, 16], "navMesh": "Obstacle" } ] },
  { "name": "Unit", "position": [-10, 0, 0],
    "components": [ { "type": "NavAgent", "speed": 5, "acceleration": 20, "stoppingDistance": 0.5 } ] } ] })";

// Holds one loaded field per test. The pointers into the scene are fetched once, so after a reload
// they refer to objects that were replaced and must be looked up again.
class NavAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name goes into the cache name, so tests do not find each other's meshes,
        // even when run side by side.
        cacheName = std::string("outpost-navtest-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an interrupted run may have left; a stale cache would make the first build
        // come from file and break the cache tests.
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / cacheName);
        world = testing::MakeWorld(cacheName);
        scene = &world->scene();
        scene->LoadFromString(kField);
        unit = scene->Find("Unit");
        agent = unit->GetComponent<NavAgent>();
    }
    void TearDown() override {
        // The world goes first, so it no longer exists when its cache directory is removed.
        world.reset();
        std::filesystem::remove_all(std::filesystem::temp_directory_path() / cacheName);
    }
    void Seconds(float s) {
        // Rounds to whole frames, so 0.1 s plays 6 and 0.5 s plays 30; cutting off instead could
        // lose a frame to a product just under a whole number.
        for (int i = 0; i < int(std::lround(s * 60)); ++i) scene->Frame(1.0f / 60);
    }
    std::string cacheName;
    std::unique_ptr<World> world;
    Scene* scene = nullptr;
    SceneObject* unit = nullptr;
    NavAgent* agent = nullptr;
};

TEST_F(NavAgentTest, WalksRoundTheWallUntilWithinStoppingDistance) {
    ASSERT_TRUE(scene->navigation->HasMesh()) << scene->navigation->LastBuild().error;
    EXPECT_TRUE(agent->IsOnNavMesh());
    EXPECT_EQ(agent->RemainingDistance(), NavAgent::kInfinity) << "no goal, no path";
    ASSERT_TRUE(agent->SetDestination(Vec3(10, 0, 0)));
    const float first = agent->RemainingDistance();
    // The straight line is 20 m and blocked. Passing the wall's end at z = 8 takes about 2 *
    // sqrt(100 + 64) = 25.6 m, so anything near 20 would mean a path through the wall.
    EXPECT_GT(first, 21.0f) << "the path goes round the wall";
    EXPECT_LT(first, 40.0f);
    float last = first, widest = 0;
    // Gives up after 120 rounds of 0.1 s, 12 s in all, while some 26 m at 5 m/s take a little over
    // 5 s. The limit keeps a stuck agent from hanging the test.
    for (int i = 0; i < 12 * 10 && agent->RemainingDistance() > agent->stoppingDistance; ++i) {
        Seconds(0.1f);
        const float now = agent->RemainingDistance();
        // The distance left may not grow from one sample to the next, apart from 5 cm of slack for
        // corrections of the path.
        EXPECT_LE(now, last + 0.05f) << "at step " << i;
        last = now;
        widest = std::max(widest, std::abs(unit->transform.Position().z));
    }
    EXPECT_LE(agent->RemainingDistance(), agent->stoppingDistance);
    // The wall reaches from z = -8 to 8, so the unit must have been farther out than that on one
    // side; the absolute value accepts either.
    EXPECT_GT(widest, 8.0f) << "went round the end of the wall";
    EXPECT_LT(glm::length(unit->transform.Position() - Vec3(10, 0, 0)), 1.0f);
    // From 5 m/s at 20 m/s² a stop takes 0.25 s, so half a second is enough before the position is
    // held to a centimetre.
    Seconds(0.5f);  // brakes
    const Vec3 held = unit->transform.Position();
    Seconds(1);
    EXPECT_LT(glm::length(unit->transform.Position() - held), 0.01f) << "holds still at the goal";
}

TEST_F(NavAgentTest, FacesWhereItWalks) {
    agent->SetDestination(Vec3(-10, 0, -20));
    // The goal lies 20 m away, so after 2 s at no more than 5 m/s the unit is still under way and
    // its facing is that of walking.
    Seconds(2);
    const Vec3 f = unit->transform.Forward();
    // The way runs straight along negative z; -0.9 allows about 26 degrees off it.
    EXPECT_LT(f.z, -0.9f);
}

TEST_F(NavAgentTest, StopAndGo) {
    agent->SetDestination(Vec3(-10, 0, 20));
    Seconds(1);
    agent->IsStopped(true);
    // Braking has to be over before the position and the distance are noted, or the comparison a
    // second later would pick up the last of the movement.
    Seconds(0.5f);
    const Vec3 stoppedAt = unit->transform.Position();
    const float left = agent->RemainingDistance();
    Seconds(1);
    EXPECT_LT(glm::length(unit->transform.Position() - stoppedAt), 0.01f);
    EXPECT_NEAR(agent->RemainingDistance(), left, 0.01f) << "the goal and the path are kept";
    agent->IsStopped(false);
    // No new goal is given: the agent must resume the one it had. At most 20 m remain, 4 s at full
    // speed.
    Seconds(6);
    EXPECT_LE(agent->RemainingDistance(), agent->stoppingDistance);
}

TEST_F(NavAgentTest, BaseOffsetLiftsTheObjectAboveTheMesh) {
    // The ground's top is at y = 0 (centre -0.5, height 1), so the object must ride at 4.5. The
    // quarter metre allows for a mesh height that does not match the ground exactly.
    agent->BaseOffset(4.5f);
    agent->SetDestination(Vec3(-10, 0, 15));
    for (int i = 0; i < 10; ++i) {
        Seconds(0.2f);
        EXPECT_NEAR(unit->transform.Position().y, 4.5f, 0.25f);
    }
    // The agent still counts as on the mesh although its object hangs 4.5 m above it.
    EXPECT_TRUE(agent->IsOnNavMesh());
}

TEST_F(NavAgentTest, AFlyerEnabledOnTheGroundJoinsTheMeshBelowAndRisesToItsHeight) {
    // As a trained airplane: its object is made on the ground, its agent keeps 11.5 m above it.
    agent->SetEnabled(false);
    unit->transform.SetPosition(Vec3(-10, 0, 0));
    agent->BaseOffset(11.5f);
    // The object is at y = 0 while its agent wants it at 11.5. Taking the offset off the object's
    // height would search for mesh around -11.5 and find none, so joining has to work from the
    // ground as well.
    agent->SetEnabled(true);
    EXPECT_TRUE(agent->IsOnNavMesh());
    ASSERT_TRUE(agent->SetDestination(Vec3(-10, 0, 15)));
    Seconds(0.5f);
    EXPECT_NEAR(unit->transform.Position().y, 11.5f, 0.25f);
    // With the half second before, this gives 4.5 s for 15 m, which take about 3 s at full speed.
    Seconds(4);
    EXPECT_LE(agent->RemainingDistance(), agent->stoppingDistance);
    EXPECT_NEAR(unit->transform.Position().y, 11.5f, 0.25f);
}

TEST_F(NavAgentTest, DisabledItStandsAndEnabledItStartsWhereItsObjectIs) {
    agent->SetDestination(Vec3(-10, 0, 20));
    Seconds(0.5f);
    agent->SetEnabled(false);
    // Once disabled, the agent has no place on the mesh and reports an infinite distance, the same
    // answer as with no goal.
    EXPECT_FALSE(agent->IsOnNavMesh());
    EXPECT_EQ(agent->RemainingDistance(), NavAgent::kInfinity);
    const Vec3 at = unit->transform.Position();
    Seconds(1);
    // Compared exactly: a disabled agent may not move its object at all.
    EXPECT_EQ(unit->transform.Position(), at);
    // Re-parented and moved while off, as a unit carried elsewhere is.
    SceneObject* carrier = scene->CreateObject("Carrier");
    carrier->transform.SetPosition(Vec3(15, 0, -15));
    scene->Activate(*carrier);
    unit->transform.SetParent(&carrier->transform, false);
    // A zero local position puts the unit exactly on the carrier at (15, 0, -15), without a call
    // to SetPosition. The agent has to pick up this place when enabled, not the one where it was
    // switched off.
    unit->transform.localPosition = Vec3(0);
    agent->SetEnabled(true);
    EXPECT_TRUE(agent->IsOnNavMesh());
    scene->Frame(1.0f / 60);
    // One frame at 5 m/s covers about 8 cm, well inside the 0.3 m, so a jump back to the old place
    // would show.
    EXPECT_LT(glm::length(unit->transform.Position() - Vec3(15, 0, -15)), 0.3f);
    // The goal set before the agent was disabled still stands. From the carrier it is about 43 m,
    // under 9 s at full speed.
    Seconds(12);
    EXPECT_LE(agent->RemainingDistance(), agent->stoppingDistance);
    EXPECT_LT(glm::length(unit->transform.Position() - Vec3(-10, 0, 20)), 1.0f);
}

TEST_F(NavAgentTest, CodeMovingTheObjectMovesTheAgent) {
    agent->SetDestination(Vec3(10, 0, 0));
    Seconds(0.5f);
    unit->transform.SetPosition(Vec3(8, 0, 3));  // a teleport back to the spot
    scene->Frame(1.0f / 60);
    EXPECT_LT(glm::length(unit->transform.Position() - Vec3(8, 0, 3)), 0.3f);
    // From (8, 0, 3) the goal is sqrt(4 + 9) = 3.6 m away, whereas the path from the far side was
    // over 20 m. A figure below 5 shows that the path was taken up from the new place within a
    // frame.
    EXPECT_LT(agent->RemainingDistance(), 5.0f);
}

TEST_F(NavAgentTest, MeshComesFromTheCacheTheSecondTime) {
    // A copy, because the reload below replaces what LastBuild reports.
    const auto first = scene->navigation->LastBuild();
    ASSERT_TRUE(first.built);
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(std::filesystem::exists(first.cacheFile));
    scene->ReloadNow();
    const auto second = scene->navigation->LastBuild();
    EXPECT_TRUE(second.fromCache);
    // The same inputs must give the same hash, and the mesh read back must have as many polygons
    // as the one built.
    EXPECT_EQ(second.hash, first.hash);
    EXPECT_EQ(second.polygons, first.polygons);
    // Other inputs, another file: a moved wall is built anew.
    auto world2 = testing::MakeWorld(cacheName);
    std::string moved = kField;
    // The nine characters replaced are the wall's position, which moves it 3 m along x. The second
    // world uses the same cache name, so it is the changed hash that keeps it from taking the
    // first one's mesh.
    moved.replace(moved.find("[0, 1, 0]"), 9, "[3, 1, 0]");
    world2->scene().LoadFromString(moved);
    EXPECT_FALSE(world2->scene().navigation->LastBuild().fromCache);
    EXPECT_NE(world2->scene().navigation->LastBuild().hash, first.hash);
}

// Two copies of the game started together both build and write the cache: neither may touch
// the file the other is still writing.
TEST_F(NavAgentTest, WritingTheCacheLeavesAnotherWritersFileAlone) {
    const auto file = scene->navigation->LastBuild().cacheFile;
    // The cache's name with a plain suffix stands for another writer's unfinished file. A writer
    // that used this name itself would overwrite the text put there.
    const auto theirs = std::filesystem::path(file.string() + ".tmp");
    // Without the cache file the reload has to build and write, which is the path under test.
    std::filesystem::remove(file);
    std::ofstream(theirs, std::ios::binary) << "another copy is writing";
    ::testing::internal::CaptureStderr();
    scene->ReloadNow();
    // Nothing on the error output: the other file in the way is no reason to complain.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(scene->navigation->LastBuild().fromCache);
    std::string left;
    {
        std::ifstream in(theirs, std::ios::binary);
        left.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(left, "another copy is writing");
    // The second reload reads what the first one wrote, so leaving the other file alone did not
    // mean giving up on writing.
    scene->ReloadNow();
    EXPECT_TRUE(scene->navigation->LastBuild().fromCache);
    std::filesystem::remove(theirs);
}

TEST_F(NavAgentTest, ACorruptCacheIsBuiltAgain) {
    const auto file = scene->navigation->LastBuild().cacheFile;
    {
        // The inner scope closes the stream, so the text is on disk before the reload reads it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "ONAVgarbage";
    }
    scene->ReloadNow();
    EXPECT_TRUE(scene->navigation->LastBuild().built);
    EXPECT_FALSE(scene->navigation->LastBuild().fromCache);
}

// Caches that pass every check of their envelope (version, inputs, length, checksum) but
// hold a tile Detour would read or write past: each must be refused, replaced by a fresh
// build, and the fresh file must then be used.
TEST_F(NavAgentTest, ADamagedTileInACacheIsRefusedAndReplaced) {
    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    };
    // A tile begins with its header, so the start of the payload can be edited in place through
    // this type.
    auto header = [](std::vector<uint8_t>& p) { return reinterpret_cast<dtMeshHeader*>(p.data()); };
    auto firstPoly = [&](std::vector<uint8_t>& p) {
        const dtMeshHeader* h = header(p);
        // In a Detour tile the vertices follow the header, three floats each, and the polygons
        // come after them. The vertex count must still be intact when this is called.
        return reinterpret_cast<dtPoly*>(p.data() + sizeof(dtMeshHeader) + sizeof(float) * 3 * size_t(h->vertCount));
    };
    // One kind of damage per row. Detour stores a neighbour as its index plus one, so polyCount +
    // 1 names the polygon just past the last; 200 corners exceed the six a Detour polygon has room
    // for.
    const Damage damages[] = {
        {"negative vertex count", [&](auto& p) { header(p)->vertCount = -5; }},
        {"negative polygon count", [&](auto& p) { header(p)->polyCount = -1; }},
        {"no links", [&](auto& p) { header(p)->maxLinkCount = 0; }},
        {"vertex index past the end", [&](auto& p) { firstPoly(p)->verts[0] = 60000; }},
        {"neighbour past the end",
         [&](auto& p) { firstPoly(p)->neis[0] = static_cast<unsigned short>(header(p)->polyCount + 1); }},
        {"too many corners", [&](auto& p) { firstPoly(p)->vertCount = 200; }},
        {"cut short", [&](auto& p) { p.resize(p.size() / 2); }},
        {"not a tile", [&](auto& p) { header(p)->magic = 0; }},
    };
    const auto file = scene->navigation->LastBuild().cacheFile;
    // The damaged files are written under this same hash, so they are not turned away as belonging
    // to other inputs.
    const uint64_t hash = scene->navigation->LastBuild().hash;
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<uint8_t> payload;
    std::string problem;
    // Takes the envelope off, leaving the bare tile that each case damages in a copy of its own.
    ASSERT_TRUE(NavMeshCache::Decode(good, hash, payload, problem)) << problem;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> bad = payload;
        d.apply(bad);
        EXPECT_FALSE(NavMeshCache::CheckTile(bad.data(), bad.size(), problem));
        // Encoding anew gives the damaged tile a matching checksum, so it is the check of the tile
        // that has to refuse it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << NavMeshCache::Encode(hash, bad);
        ::testing::internal::CaptureStderr();
        scene->ReloadNow();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The refusal must be reported on the error output and not pass in silence.
        EXPECT_NE(err.find("navigation mesh cache"), std::string::npos) << err;
        EXPECT_TRUE(scene->navigation->LastBuild().built);
        EXPECT_FALSE(scene->navigation->LastBuild().fromCache);
        scene->ReloadNow();  // the next start reads the file written in its place
        EXPECT_TRUE(scene->navigation->LastBuild().fromCache) << "the damaged cache was not replaced";
        // Looked up again, because the reloads have replaced the objects the fixture's pointers
        // were taken from.
        EXPECT_TRUE(scene->Find("Unit")->GetComponent<NavAgent>()->IsOnNavMesh());
    }
    {
        // A flipped byte anywhere in the payload fails the checksum.
        std::string flipped = good;
        // Changed after encoding, so the stored checksum is still that of the undamaged bytes. A
        // single flipped bit has to be noticed.
        flipped[flipped.size() - 7] ^= 0x10;
        EXPECT_FALSE(NavMeshCache::Decode(flipped, hash, payload, problem));
        EXPECT_NE(problem.find("checksum"), std::string::npos) << problem;
    }
}

TEST(NavMesh, NoWalkableGroundMeansNoMeshAndAgentsOffIt) {
    auto world = testing::MakeWorld("outpost-navtest-empty");
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [ { "name": "U", "components": [ { "type": "NavAgent" } ] } ] })");
    auto* agent = scene.Find("U")->GetComponent<NavAgent>();
    EXPECT_FALSE(scene.navigation->HasMesh());
    EXPECT_FALSE(agent->IsOnNavMesh());
    agent->SetDestination(Vec3(1, 0, 1));  // kept for a mesh to come
    scene.Frame(1.0f / 60);
    // The goal is accepted but leads nowhere: the distance stays infinite and the unit stays
    // exactly where it was loaded.
    EXPECT_EQ(agent->RemainingDistance(), NavAgent::kInfinity);
    EXPECT_EQ(scene.Find("U")->transform.Position(), Vec3(0));
}

TEST(NavCrowd, TwoHundredAgentsCrossingReachTheirGoals) {
    auto world = testing::MakeWorld("outpost-navtest-crowd");
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [ { "name": "Ground", "position": [0, -0.5, 0],
        "components": [ { "type": "BoxCollider", "size": [100, 1, 100], "navMesh": "Walkable" } ] } ] })");
    std::vector<NavAgent*> agents;
    std::vector<Vec3> goals;
    for (int i = 0; i < 200; ++i) {
        // Two columns face each other and swap sides; every path crosses the other column.
        const bool west = i % 2 == 0;
        // Twenty-five lanes 2 m apart, from z = -24 to 24. Agents 0 and 1 share the first lane
        // from opposite sides, and agent 50 begins the second of the four rows.
        const float lane = float(i / 2 % 25) * 2.0f - 24.0f;
        const float row = float(i / 50) * 1.6f;
        SceneObject* o = scene.CreateObject("Agent" + std::to_string(i));
        o->transform.SetPosition(Vec3(west ? -30 - row : 30 + row, 0, lane));
        auto* a = o->AddComponent<NavAgent>();
        a->speed = 4;
        a->acceleration = 10;
        a->radius = 0.4f;
        scene.Activate(*o);
        agents.push_back(a);
        // The front row goes deepest, so nobody has to pass through those already arrived.
        const float depth = (3 - float(i / 50)) * 3.0f;
        // Negating the lane makes the paths cross sideways too. Agent 0 goes from (-30, 0, -24) to
        // (37, 0, 24), while the last row stops at x = 28; both lie within the ground's 50 m on
        // each side.
        goals.emplace_back(west ? 28 + depth : -28 - depth, 0, -lane);
    }
    scene.Frame(1.0f / 60);
    for (size_t i = 0; i < agents.size(); ++i) ASSERT_TRUE(agents[i]->SetDestination(goals[i]));
    // Sixty seconds of play. The longest way is about 82 m, some 21 s at 4 m/s, so the rest is
    // allowance for agents getting in each other's way.
    for (int f = 0; f < 60 * 60; ++f) scene.Frame(1.0f / 60);
    int arrived = 0;
    for (size_t i = 0; i < agents.size(); ++i) {
        const float miss = glm::length(agents[i]->transform().Position() - goals[i]);
        arrived += miss < 1.5f;
        // Does not end the test, so each straggler is listed with its place, distance left and
        // speed.
        EXPECT_LT(miss, 1.5f) << "agent " << i << " at " << agents[i]->transform().Position().x << "," << agents[i]->transform().Position().z << " left " << agents[i]->RemainingDistance() << " v " << glm::length(agents[i]->Velocity());
    }
    EXPECT_EQ(arrived, 200);
}

TEST(NavDeterminism, SameSceneSameFramesSamePositions) {
    // Each run makes a world of its own under the same cache name, so the second may read the mesh
    // the first one built. The result has to be the same either way.
    auto run = [] {
        auto world = testing::MakeWorld("outpost-navtest-det");
        Scene& scene = world->scene();
        scene.LoadFromString(kField);
        for (int i = 0; i < 6; ++i) {
            SceneObject* o = scene.CreateObject("A" + std::to_string(i));
            o->transform.SetPosition(Vec3(-12, 0, float(i) - 3));
            scene.Activate(*o);
            // Goals mirror the starting places, z = -3 going to 3 and 2 to -2, so the agents get
            // in each other's way and their avoidance is part of what must repeat.
            o->AddComponent<NavAgent>()->SetDestination(Vec3(12, 0, float(3 - i)));
        }
        for (int f = 0; f < 300; ++f) scene.Frame(1.0f / 60);
        std::vector<Vec3> out;
        // Read in the order of the roots, so equal runs line up entry by entry.
        for (SceneObject* r : scene.Roots()) out.push_back(r->transform.Position());
        return out;
    };
    // Compared exactly, without a tolerance: the slightest difference in rounding fails the test.
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace outpost

namespace outpost {
namespace {

// Geometry past what a mesh holds (each field within its limits, a parent's scale taking it
// further) builds no mesh and says why; it never overflows Recast's grid.
TEST(NavMeshLimits, GeometryLargerThanAMeshHoldsBuildsNoMeshAndSaysWhy) {
    const std::string cache = "outpost-navtest-limits";
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / cache);
    auto world = testing::MakeWorld(cache);
    // The parent's scale of 1000 on a box of 1000 m makes a ground of 1,000,000 m a side, though
    // neither number is that large by itself.
    world->scene().LoadFromString(R"({ "objects": [
      { "name": "Wide", "scale": [1000, 1, 1000], "children": [ { "name": "Ground", "components": [
        { "type": "BoxCollider", "size": [1000, 1, 1000], "navMesh": "Walkable" } ] } ] },
      { "name": "Unit", "components": [ { "type": "NavAgent", "speed": 5 } ] } ] })");
    Scene& scene = world->scene();
    EXPECT_FALSE(scene.navigation->HasMesh());
    // The reason must be given in words, so that a missing mesh can be told from a scene without
    // walkable ground.
    EXPECT_NE(scene.navigation->LastBuild().error.find("more than a navigation mesh"), std::string::npos)
        << scene.navigation->LastBuild().error;
    auto* agent = scene.Find("Unit")->GetComponent<NavAgent>();
    EXPECT_FALSE(agent->IsOnNavMesh());
    agent->SetDestination(Vec3(10, 0, 0));
    for (int i = 0; i < 10; ++i) scene.Frame(1.0f / 60);  // plays on
    world.reset();
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / cache);
}

}  // namespace
}  // namespace outpost
