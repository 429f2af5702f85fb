// The navigation mesh shipped with the assets: read at the first start instead of built, checked
// as the cache is, and built again when it does not fit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavigationWorld.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

size_t FilesIn(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

// A fresh install: an empty user data folder. The game's scene must find its mesh among the
// assets; when this fails, the scene's ground or obstacles changed: run scripts/bake-navmesh.sh.
TEST(NavMeshShipped, TheGamesSceneReadsItsMeshFromTheAssets) {
#if !defined(__x86_64__)
    // The mesh's inputs are hashed as computed floats; another processor (fused multiply-adds on
    // arm64) may compute other last bits and then builds its own mesh at its first start.
    GTEST_SKIP() << "the shipped mesh is baked on x86-64";
#endif
    TempDir dir;
    auto world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
    world->scene().Load(fs::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    const NavigationWorld::BuildInfo& info = world->scene().navigation->LastBuild();
    ASSERT_TRUE(info.built) << info.error;
    EXPECT_TRUE(info.fromAssets) << "no shipped mesh for " << info.shippedFile << ": run scripts/bake-navmesh.sh";
    EXPECT_EQ(FilesIn(dir / "data" / "navmesh"), 0u) << "a shipped mesh needs no cache of its own";
}

// A small field with an assets folder of its own, its shipped mesh made from a first build.
class ShippedMeshTest : public ::testing::Test {
protected:
    const char* kField = R"({ "objects": [
      { "name": "Ground", "position": [0, -0.5, 0],
        "components": [ { "type": "BoxCollider", "size": [40, 1, 40], "navMesh": "Walkable" } ] },
      { "name": "Wall", "position": [0, 1, 0],
        "components": [ { "type": "BoxCollider", "size": [1, 2, 12], "navMesh": "Obstacle" } ] },
      { "name": "Unit", "position": [-8, 0, 0], "components": [ { "type": "NavAgent" } ] } ] })";

    void SetUp() override {
        fs::create_directories(assets / "config");
        fs::copy_file(fs::path(OUTPOST_ASSETS) / "config" / "local_ad_network.json",
                      assets / "config" / "local_ad_network.json");
        auto first = Start("first");
        const NavigationWorld::BuildInfo& info = first->scene().navigation->LastBuild();
        ASSERT_TRUE(info.built && !info.fromCache);
        hash = info.hash;
        good = ReadBytes(info.cacheFile);
        ASSERT_FALSE(good.empty());
        shipped = assets / "navmesh" / NavigationWorld::MeshFileName(hash);
        fs::create_directories(shipped.parent_path());
    }
    std::unique_ptr<World> Start(const std::string& userData) {
        WorldOptions o;
        o.assetsDir = assets;
        o.userDataDir = dir / userData;
        auto w = std::make_unique<World>(o);
        RegisterEngineTypes(*w);
        w->scene().LoadFromString(kField);
        return w;
    }
    TempDir dir;
    fs::path assets = dir / "assets";
    fs::path shipped;
    uint64_t hash = 0;
    std::string good;
};

TEST_F(ShippedMeshTest, ASoundShippedMeshIsReadAndNothingIsBuilt) {
    std::ofstream(shipped, std::ios::binary) << good;
    auto world = Start("fresh");
    const NavigationWorld::BuildInfo& info = world->scene().navigation->LastBuild();
    EXPECT_TRUE(info.built && info.fromCache && info.fromAssets);
    EXPECT_EQ(info.shippedFile, shipped);
    EXPECT_EQ(FilesIn(dir / "fresh" / "navmesh"), 0u);
    EXPECT_TRUE(world->scene().Find("Unit")->GetComponent<NavAgent>()->IsOnNavMesh());
}

// Each of these is said on stderr, the mesh is built and cached as on a first start, and the
// shipped file is left as it is (the assets are read-only on a phone).
TEST_F(ShippedMeshTest, AShippedMeshThatDoesNotFitIsBuiltAgain) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[flipped.size() - 9] ^= 0x20;
    std::vector<uint8_t> payload;
    std::string problem;
    ASSERT_TRUE(NavMeshCache::Decode(good, hash, payload, problem)) << problem;
    const Case cases[] = {
        {"a flipped byte", flipped},
        {"cut short", good.substr(0, good.size() / 2)},
        {"made for other inputs", NavMeshCache::Encode(hash + 1, payload)},
        {"not a mesh", "hello"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(shipped, std::ios::binary | std::ios::trunc) << c.bytes;
        ::testing::internal::CaptureStderr();
        auto world = Start("user" + std::to_string(run++));
        const std::string err = ::testing::internal::GetCapturedStderr();
        const NavigationWorld::BuildInfo& info = world->scene().navigation->LastBuild();
        EXPECT_NE(err.find("shipped navigation mesh"), std::string::npos) << err;
        EXPECT_TRUE(info.built);
        EXPECT_FALSE(info.fromCache || info.fromAssets);
        EXPECT_EQ(ReadBytes(info.cacheFile), good) << "the fresh build is cached";
        EXPECT_EQ(ReadBytes(shipped), c.bytes);
        EXPECT_TRUE(world->scene().Find("Unit")->GetComponent<NavAgent>()->IsOnNavMesh());
    }
}

}  // namespace
}  // namespace outpost::testing
