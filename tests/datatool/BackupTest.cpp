/*
 * Checks the backup format in memory: the base64 coding by itself, then whole backups written to
 * JSON text and read back, then texts that must be refused. A refused text has to give both an
 * error and an empty entry list, so a caller never gets half a backup.
 */
#include <gtest/gtest.h>

#include "Backup.h"

namespace {

TEST(Backup, Base64MatchesTheStandardAlphabet) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The last case has an explicit length because its first byte is zero, which would end a plain
    // literal. Its bytes 00 ff fe split into the six-bit values 0, 15, 63 and 62, hence "AP/+",
    // which covers both symbols outside letters and digits.
    const Case cases[] = {{"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
                          {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\x00\xff\xfe", 3), "AP/+"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Backup::EncodeBase64(c.bytes), c.text);
        std::string decoded;
        ASSERT_TRUE(Backup::DecodeBase64(c.text, decoded)) << c.text;
        EXPECT_EQ(decoded, c.bytes);
    }
    std::string ignored;
    // In order: a length that is no multiple of four, a single symbol (six bits, less than a
    // byte), data after the padding, a symbol outside the alphabet, and padding in front.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zg="})
        EXPECT_FALSE(Backup::DecodeBase64(bad, ignored)) << bad;
}

TEST(Backup, KeepsEveryValueExactly) {
    const std::vector<Prefs::Entry> entries = {
        {"Develop-Stats", std::string(R"({"name":"太郎"})")},
        {"Develop-MatchComplete", std::int64_t{0}},
        {"Develop-Stats-Unreadable", std::string("\x00\xff{broken", 9)},
        {"Develop-PieceLayout", std::string("0,1\n1,4")},
        {"Develop-Empty", std::string()},
    };
    const auto read = Backup::Read(Backup::Write(entries).dump());
    ASSERT_EQ(read.error, "");
    // The sizes must agree before the loop indexes both lists; comparing by index also pins the
    // order of the entries.
    ASSERT_EQ(read.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(read.entries[i].key, entries[i].key);
        EXPECT_TRUE(read.entries[i].value == entries[i].value) << entries[i].key;
    }
}

TEST(Backup, RefusesFilesThatAreNotItsFormat) {
    // The last text starts with a good entry and fails on the second, whose key is a number: the
    // first must not be returned either.
    for (
        const char* bad : {
            "",
            "[]",
            R"({"format":"other","version":1,"values":[]})",
            R"({"format":"moonfold-data","values":[]})",
            R"({"format":"moonfold-data","version":2,"values":[]})",
            R"({"format":"moonfold-data","version":1,"values":{}})",
            R"({"format":"moonfold-data","version":1,"values":[{"text":"x"}]})",
            R"({"format":"moonfold-data","version":1,"values":[{"key":"k"}]})",
            R"({"format":"moonfold-data","version":1,"values":[{"key":"k","text":"x","integer":1}]})",
            R"({"format":"moonfold-data","version":1,"values":[{"key":"k","integer":1.5}]})",
            R"({"format":"moonfold-data","version":1,"values":[{"key":"k","base64":"!!"}]})",
            R"({"format":"moonfold-data","version":1,"values":[{"key":"k","text":"ok"},{"key":5,"text":"x"}]})",
        }) {
        const auto read = Backup::Read(bad);
        EXPECT_NE(read.error, "") << bad;
        EXPECT_TRUE(read.entries.empty()) << bad;
    }
}

}  // namespace
