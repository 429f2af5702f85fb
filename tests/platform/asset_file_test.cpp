/*
 * Checks reading asset files and parsing JSON at their limits: a file comes back whole or with a
 * reason, and nesting past a fixed depth is refused with an error naming the source.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestWorld.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/assets/AssetFile.h"
#include "platform/core/JsonFile.h"

namespace outpost::testing {
namespace {

TEST(AssetFile, ReadsWholeFilesAndSaysWhyNot) {
    TempDir dir;
    // The length 5 keeps the zero byte and what follows it; without it the string would end after
    // "ab".
    const std::string bytes = std::string("ab\0cd", 5) + std::string(200000, 'x');  // binary, past one chunk
    std::ofstream(dir / "a.bin", std::ios::binary) << bytes;
    std::string got, error;
    ASSERT_TRUE(ReadAssetFile(dir / "a.bin", got, error)) << error;
    EXPECT_EQ(got, bytes);
    EXPECT_TRUE(AssetFileExists(dir / "a.bin"));

    EXPECT_FALSE(ReadAssetFile(dir / "none.json", got, error));
    // A starts-with test: rfind from position 0 can only match at the beginning. The rest of the
    // message is left open.
    EXPECT_EQ(error.rfind("cannot be read", 0), 0u) << error;
    EXPECT_FALSE(AssetFileExists(dir / "none.json"));

    // The last argument caps the size. The file has 200005 bytes, and a refused read must leave
    // got empty instead of partly filled.
    EXPECT_FALSE(ReadAssetFile(dir / "a.bin", got, error, 1000));
    EXPECT_EQ(error, "is larger than 1000 bytes");
    EXPECT_TRUE(got.empty());
}

TEST(JsonFile, NestingStopsAtTheLimitWhereverItIs) {
    // Wraps a 1 in the given number of levels: two levels of brackets give [[1]].
    auto nested = [](int levels, const char* open, const char* close) {
        std::string s;
        for (int i = 0; i < levels; ++i) s += open;
        s += "1";
        for (int i = 0; i < levels; ++i) s += close;
        return s;
    };
    // The limit itself is still allowed; one level more is the first to be refused.
    EXPECT_NO_THROW(ParseJson(nested(kMaxJsonDepth, "[", "]"), "a.json"));
    EXPECT_NO_THROW(ParseJson(nested(kMaxJsonDepth, "{\"k\":", "}"), "a.json"));
    for (const std::string& text : {nested(kMaxJsonDepth + 1, "[", "]"), nested(kMaxJsonDepth + 1, "{\"k\":", "}"),
                                    "{\"a\": 1, \"b\": " + nested(1000000, "[", "]") + "}"}) {
        try {
            ParseJson(text, "a.json");
            ADD_FAILURE() << "took " << text.size() << " bytes nested too deep";
        } catch (const JsonFileError& e) {
            EXPECT_STREQ(e.what(), "a.json: lists and objects nest deeper than 100 levels");
        }
    }
    // A script is JSON too, read by the same parser with the script's tighter limit: a line
    // nested too deep is a bad line, named.
    try {
        ScriptPlayer::FromText("{\"t\":1,\"quit\":true}\n{\"t\":2,\"x\":" + nested(500, "[", "]") + "}\n", "s.jsonl");
        ADD_FAILURE() << "took a script line nested too deep";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "s.jsonl:2: nested deeper than " + std::to_string(ScriptPlayer::kMaxDepth) + " arrays and objects");
    }
}

}  // namespace
}  // namespace outpost::testing
