// The flags of the game: every number is refused unless a run can be made of it, and the
// program says so with exit code 2 before it loads anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/app/CommandLine.h"
#include "ChildProcess.h"

namespace outpost::testing {
namespace {

CommandLine Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "outpost");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct Refused {
    std::vector<std::string> args;
    const char* says;  // a piece of the message
};

std::ostream& operator<<(std::ostream& o, const Refused& r) {
    for (const auto& a : r.args) o << "'" << a << "' ";
    return o;
}

class RefusedFlags : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedFlags, AreABadFlagWithAReadableMessage) {
    const Refused& r = GetParam();
    try {
        Parse(r.args);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusedFlags,
    ::testing::Values(
        // more frames than 64 bits count: the frame count of a headless run cannot be formed
        Refused{{"--seconds", "1e300"}, "more frames than a run can count"},
        Refused{{"--seconds", "1e20", "--dt", "1"}, "more frames than a run can count"},
        Refused{{"--dt", "1", "--seconds", "1e20"}, "more frames than a run can count"},
        Refused{{"--dt", "1e-40"}, "more frames than a run can count"},  // the default 5 s of it
        Refused{{"--seconds", "1e400"}, "--seconds needs a number"},     // beyond a double
        Refused{{"--seconds", ""}, "--seconds needs a number, not ''"},
        Refused{{"--seconds", "5s"}, "--seconds needs a number"},
        Refused{{"--seconds", "nan"}, "--seconds needs a number"},
        Refused{{"--seconds", "inf"}, "--seconds needs a number"},
        Refused{{"--seconds", "-1"}, "--seconds cannot be negative"},
        // only a plain decimal number: no spaces, sign of plus, hex, lone point or bare exponent
        Refused{{"--seconds", " 5"}, "--seconds needs a number"},
        Refused{{"--seconds", "5 "}, "--seconds needs a number"},
        Refused{{"--seconds", "+5"}, "--seconds needs a number"},
        Refused{{"--seconds", "0x10"}, "--seconds needs a number"},
        Refused{{"--seconds", "."}, "--seconds needs a number"},
        Refused{{"--seconds", "-"}, "--seconds needs a number"},
        Refused{{"--seconds", "1e"}, "--seconds needs a number"},
        Refused{{"--seconds", "1e+"}, "--seconds needs a number"},
        Refused{{"--seconds", "1e-400"}, "--seconds needs a number"},  // below a double
        // --dt becomes a float: beyond its range, or so small that it rounds to 0
        Refused{{"--dt", "1e300"}, "--dt must be in (0, 1] seconds"},
        Refused{{"--dt", "1e-50"}, "--dt must be in (0, 1] seconds"},
        Refused{{"--dt", "0"}, "--dt must be in (0, 1] seconds"},
        Refused{{"--dt", ""}, "--dt needs a number"},
        Refused{{"--screenshot-at", "1e300"}, "--screenshot-at is out of range"},
        Refused{{"--screenshot-at", "-1e39"}, "--screenshot-at is out of range"},
        Refused{{"--screenshot-at", ""}, "--screenshot-at needs a number"},
        Refused{{"--seed", ""}, "--seed needs a whole number"},
        Refused{{"--seed", "-1"}, "--seed needs a whole number"},
        Refused{{"--seed", "18446744073709551616"}, "--seed needs a whole number"},  // 2^64
        Refused{{"--frames", ""}, "--frames needs a whole number"},
        Refused{{"--frames", "2.5"}, "--frames needs a whole number"},
        Refused{{"--frames"}, "--frames needs a value"},
        Refused{{"--memory-log", "m.jsonl"}, "--memory-log is for --headless"}));

TEST(CommandLine, NumbersThatCanBeRunAreKept) {
    EXPECT_EQ(Parse({}).HeadlessFrames(), 300u);  // 5 s at 1/60 s
    EXPECT_EQ(Parse({"--seconds", "2.5", "--dt", "0.5"}).HeadlessFrames(), 5u);
    // the last frame passes 2.6 s
    EXPECT_EQ(Parse({"--seconds", "2.6", "--dt", "0.5"}).HeadlessFrames(), 6u);
    EXPECT_EQ(Parse({"--seconds", "0"}).HeadlessFrames(), 0u);
    EXPECT_EQ(Parse({"--seconds", "1e18", "--dt", "1"}).HeadlessFrames(), 1000000000000000000u);
    EXPECT_EQ(Parse({"--frames", "18446744073709551615"}).HeadlessFrames(), 18446744073709551615u);
    EXPECT_EQ(Parse({"--seed", "18446744073709551615"}).seed, 18446744073709551615u);
    EXPECT_FLOAT_EQ(Parse({"--dt", "1"}).dt, 1.0f);
    EXPECT_FLOAT_EQ(Parse({"--screenshot", "s.png", "--screenshot-at", "2.5"}).screenshotAt, 2.5f);
    // every decimal form: a point on either side, an exponent of either case and sign
    EXPECT_EQ(Parse({"--seconds", "3.", "--dt", ".5"}).HeadlessFrames(), 6u);
    EXPECT_EQ(Parse({"--seconds", "0.25E+1", "--dt", "5e-1"}).HeadlessFrames(), 5u);
    EXPECT_FLOAT_EQ(Parse({"--screenshot", "s.png", "--screenshot-at", "-0.125"}).screenshotAt, -0.125f);
}

// The real program: a flag or script it cannot run is refused before any scene or store is
// touched, with one line that says why.
TEST(CommandLine, TheGameExitsWithTwoOnWhatItCannotRun) {
    TempDir dir;
    struct Case {
        std::string args;
        std::string says;  // the first line of stderr
    };
    const Case cases[] = {
        {"--seconds 1e300",
         "outpost: --seconds 1e+300 at --dt 0.016666668 is more frames than a run can count"},
        {"--seconds ''", "outpost: --seconds needs a number, not ''"},
        {"--seconds 1e20 --dt 1", "outpost: --seconds 1e+20 at --dt 1 is more frames than a run can count"},
        {"--dt 1e300", "outpost: --dt must be in (0, 1] seconds"},
        {"--script " + dir.path().string(),
         "outpost: " + dir.path().string() + ": a script is a regular file"},
        {"--script /dev/zero", "outpost: /dev/zero: a script is a regular file"},
    };
    for (const Case& c : cases) {
        const std::string cmd = ChildCommand(OUTPOST_BINARY) + " --headless --prefs " +
                                (dir / "p.sqlite").string() + " " + c.args + " 2>" + (dir / "err").string();
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << c.args;
        EXPECT_EQ(WEXITSTATUS(rc), 2) << c.args;
        std::ifstream in(dir / "err");
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first, c.says) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir / "p.sqlite")) << c.args;
    }
}

}  // namespace
}  // namespace outpost::testing
