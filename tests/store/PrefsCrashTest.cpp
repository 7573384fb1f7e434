#include <gtest/gtest.h>

#include <map>
#include <random>

#include "StoreTestSupport.h"
#include "platform/store/Prefs.h"

namespace {

using storetest::TempFolder;

constexpr int KeyCount = 5;

std::string KeyName(int key) {
    return "Develop-Key" + std::to_string(key);
}

// The n-th value of a key: its number, then a payload whose length and letters follow from both, so that a
// torn or mixed value can be told from a whole one.
std::string ValueFor(int key, long n) {
    const std::size_t length = 50 + static_cast<std::size_t>((n * 7919 + key * 104729) % 30000);
    std::string value = std::to_string(n) + ":";
    for (std::size_t j = 0; j < length; ++j)
        value += static_cast<char>('a' + (n + static_cast<long>(j)) % 26);
    return value + ":end";
}

// The number of a whole value, or -1 for anything else.
long NumberOf(int key, const std::string& value) {
    const auto colon = value.find(':');
    if (colon == std::string::npos || colon == 0) return -1;
    long n = 0;
    try {
        n = std::stol(value.substr(0, colon));
    } catch (...) {
        return -1;
    }
    return ValueFor(key, n) == value ? n : -1;
}

// Keeps writing the next value of each key in turn and reports every write once it has returned.
int Writer(const std::filesystem::path& file, int reportFd) {
    auto prefs = Prefs::Open(file);
    if (prefs->IsInMemory()) return 2;
    long next[KeyCount] = {};
    for (int key = 0; key < KeyCount; ++key) {
        if (!prefs->HasKey(KeyName(key))) continue;
        next[key] = NumberOf(key, prefs->GetString(KeyName(key)));
        if (next[key] < 0) return 3;
    }
    for (long round = 0; round < 1'000'000; ++round) {
        const int key = static_cast<int>(round % KeyCount);
        ++next[key];
        prefs->SetString(KeyName(key), ValueFor(key, next[key]));
        storetest::ReportLine(reportFd, std::to_string(key) + " " + std::to_string(next[key]));
    }
    return 0;
}

TEST(PrefsCrash, EveryKeyHoldsItsPreviousOrNewValueAfterAKill) {
    TempFolder folder;
    const auto file = folder.path / Prefs::FileName;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delayMicros(0, 20'000);

    long committed[KeyCount] = {};  // the newest value each key is known to hold
    int killsAfterWrites = 0;
    constexpr int Kills = 60;
    for (int kill = 0; kill < Kills; ++kill) {
        const auto child = storetest::KillAfter([&](int fd) { return Writer(file, fd); }, delayMicros(random),
                                                kill % 2 == 1);
        ASSERT_TRUE(child.killedBySigkill) << "the writer ended by itself before kill " << kill;
        for (const auto& line : child.lines) {
            const int key = std::stoi(line.substr(0, line.find(' ')));
            committed[key] = std::stol(line.substr(line.find(' ') + 1));
        }
        if (!child.lines.empty()) ++killsAfterWrites;

        auto prefs = Prefs::Open(file);
        ASSERT_FALSE(prefs->IsInMemory()) << "kill " << kill << ": " << prefs->Problem();
        for (int key = 0; key < KeyCount; ++key) {
            if (!prefs->HasKey(KeyName(key))) {
                ASSERT_EQ(committed[key], 0)
                    << "kill " << kill << ": a reported write of key " << key << " is gone";
                continue;
            }
            const long stored = NumberOf(key, prefs->GetString(KeyName(key)));
            ASSERT_GE(stored, 0) << "kill " << kill << ": key " << key << " holds a torn value";
            ASSERT_TRUE(stored == committed[key] || stored == committed[key] + 1)
                << "kill " << kill << ": key " << key << " holds value " << stored << ", expected "
                << committed[key] << " or the one in flight";
            committed[key] = stored;
        }
    }
    // Every second kill waits for the first write, so at least half of them land among writes.
    EXPECT_GE(killsAfterWrites, Kills / 2);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_FALSE(entry.path().filename().string().starts_with("moonfold.db.unreadable")) << entry.path();
}

}  // namespace
