// Every fuzz target's seeds and every input that once broke one (tests/fuzz/regressions),
// replayed in the ordinary suite, so a fault the fuzzers found stays found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace outpost::fuzz {
namespace {

namespace fs = std::filesystem;

// One row of the table at the end of the file. The name picks the input folders, corpus/<name> and
// regressions/<name>, and is also the test's suffix, so it must be unique and hold only letters,
// digits and underscores.
struct Target {
    const char* name;
    std::function<void(const uint8_t*, size_t)> run;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& o, const Target& t) { return o << t.name; }

class FuzzRegression : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegression, SeedsAndFoundInputsRunClean) {
    const Target& t = GetParam();
    const fs::path root = fs::path(OUTPOST_SOURCE_DIR) / "tests" / "fuzz";
    int inputs = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = root / kind / t.name;
        // Either folder may be absent, as for a target with no regressions yet; the count below
        // fails only when both give nothing.
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            ++inputs;
            try {
                t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            } catch (const std::exception& e) {
                // Records the failure without leaving the loop, so one throwing input does not
                // hide the ones after it.
                ADD_FAILURE() << entry.path() << ": " << e.what();
            }
        }
    }
    // Catches a renamed target or folder, which would otherwise pass having replayed nothing.
    EXPECT_GT(inputs, 0) << "no inputs for " << t.name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression,
                         ::testing::Values(Target{"scene_loader", SceneLoader}, Target{"script", Script},
                                           Target{"recording", Recording},
                                           Target{"dump", DumpRoundTrip}, Target{"prefs_open", PrefsOpen},
                                           Target{"nav_cache", NavCache}, Target{"config", Config},
                                           Target{"font", FontFile}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace outpost::fuzz
