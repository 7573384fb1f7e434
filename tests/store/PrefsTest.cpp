/*
 * Checks the ordinary behaviour of Prefs: typed values and defaults, overwriting, listing, journal
 * modes, the shared store and two processes writing at once. Tests of persistence write in an
 * inner scope, so the first store is destroyed before the file is opened again and the values must
 * come from disk. Tests that need no file use a memory store.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "StoreTestSupport.h"
#include "platform/store/Prefs.h"

namespace {

using storetest::TempFolder;

std::filesystem::path StoreFile(const TempFolder& folder) {
    return folder.path / Prefs::FileName;
}

TEST(Prefs, KeepsTextAndIntegersAcrossReopening) {
    TempFolder folder;
    {
        auto prefs = Prefs::Open(StoreFile(folder));
        ASSERT_FALSE(prefs->IsInMemory()) << prefs->Problem();
        prefs->SetString("Develop-Stats", R"({"name":"ななし"})");
        prefs->SetInt("Develop-AudioVolume", 2);
        prefs->SetInt("Develop-MatchComplete", 0);
    }
    auto prefs = Prefs::Open(StoreFile(folder));
    EXPECT_EQ(prefs->GetString("Develop-Stats"), R"({"name":"ななし"})");
    // The defaults here and below differ from the stored values, so a lost key cannot pass as a
    // kept one.
    EXPECT_EQ(prefs->GetInt("Develop-AudioVolume", 3), 2);
    EXPECT_TRUE(prefs->HasKey("Develop-MatchComplete"));
    EXPECT_EQ(prefs->GetInt("Develop-MatchComplete", 1), 0);
}

TEST(Prefs, MissingKeysAndOtherTypesGiveTheDefault) {
    auto prefs = Prefs::InMemory();
    prefs->SetString("text", "5");
    prefs->SetInt("number", 7);
    EXPECT_FALSE(prefs->HasKey("missing"));
    EXPECT_EQ(prefs->GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(prefs->GetInt("missing", 3), 3);
    // Types are not converted: the text "5" read as an integer gives the default -1, not 5.
    EXPECT_EQ(prefs->GetInt("text", -1), -1);
    EXPECT_EQ(prefs->GetString("number", "none"), "none");
}

TEST(Prefs, AnEmptyTextIsStillAKey) {
    auto prefs = Prefs::InMemory();
    prefs->SetString("empty", "");
    EXPECT_TRUE(prefs->HasKey("empty"));
    EXPECT_EQ(prefs->GetString("empty", "default"), "");
}

TEST(Prefs, OverwritesAndDeletes) {
    auto prefs = Prefs::InMemory();
    prefs->SetString("key", "first");
    prefs->SetString("key", "second");
    EXPECT_EQ(prefs->GetString("key"), "second");
    // Writing another type under an existing key replaces the old value.
    prefs->SetInt("key", 4);
    EXPECT_EQ(prefs->GetInt("key"), 4);
    prefs->DeleteKey("key");
    EXPECT_FALSE(prefs->HasKey("key"));
    prefs->DeleteKey("never-there");
}

TEST(Prefs, KeepsEveryByteOfBinaryAndLargeValues) {
    TempFolder folder;
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only "a".
    std::string binary("a\0b\xff\xfe\n\r\x01", 8);
    std::string large(8 * 1024 * 1024, 'x');
    // Marks the start of each 4096-byte block: 'a' at 0, 'o' at 4096 (remainder 14), 'c' at 8192
    // (remainder 2), so swapped neighbouring blocks are noticed.
    for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + i % 26);
    {
        auto prefs = Prefs::Open(StoreFile(folder));
        prefs->SetString("binary", binary);
        prefs->SetString("large", large);
        prefs->SetString(std::string("key\0with nul", 12), "odd key");
    }
    auto prefs = Prefs::Open(StoreFile(folder));
    EXPECT_EQ(prefs->GetString("binary"), binary);
    EXPECT_EQ(prefs->GetString("large"), large);
    EXPECT_EQ(prefs->GetString(std::string("key\0with nul", 12)), "odd key");
    // Would be true if the key with the zero byte had been cut at that byte.
    EXPECT_FALSE(prefs->HasKey("key"));
}

TEST(Prefs, IntegersKeepTheirFullRange) {
    auto prefs = Prefs::InMemory();
    for (const int value :
         {0, -1, 1, 999999, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        prefs->SetInt("n", value);
        EXPECT_EQ(prefs->GetInt("n", 12345), value);
    }
}

TEST(Prefs, ListsAndRestoresEntriesInOneTransaction) {
    auto prefs = Prefs::InMemory();
    // Given as b, a and expected back as a, b, so the listing is sorted by key. Integers are held
    // as 64-bit values here.
    prefs->SetEntries({{"b", std::string("text")}, {"a", std::int64_t{3}}});
    const auto entries = prefs->Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "a");
    EXPECT_EQ(std::get<std::int64_t>(entries[0].value), 3);
    EXPECT_EQ(entries[1].key, "b");
    EXPECT_EQ(std::get<std::string>(entries[1].value), "text");
}

TEST(Prefs, UsesTheChosenJournalModeOnTheFile) {
    TempFolder folder;
    {
        auto prefs = Prefs::Open(StoreFile(folder));
        prefs->SetInt("k", 1);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(StoreFile(folder).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // WAL mode is recorded in the database file, so a separate connection still sees it after the
    // store has closed.
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    // Comes after the comparison, because finalizing frees the text that the column pointer refers
    // to.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(Prefs, EachModeStoresAndReadsBack) {
    using Journal = Prefs::Modes::Journal;
    using Sync = Prefs::Modes::Sync;
    for (const Journal journal : {Journal::Delete, Journal::Truncate, Journal::Wal})
        for (const Sync sync : {Sync::Normal, Sync::Full}) {
            // A new folder for each of the six combinations, so no journal mode is inherited from
            // an earlier file.
            TempFolder folder;
            {
                auto prefs = Prefs::Open(StoreFile(folder), {journal, sync});
                prefs->SetString("k", "v");
            }
            auto prefs = Prefs::Open(StoreFile(folder), {journal, sync});
            EXPECT_FALSE(prefs->IsInMemory()) << prefs->Problem();
            EXPECT_EQ(prefs->GetString("k"), "v");
        }
}

TEST(Prefs, SharedStoreIsInMemoryUntilSet) {
    // The shared store belongs to the whole process; null clears whatever was set before, and the
    // same call at the end keeps this test's store from later ones.
    Prefs::SetShared(nullptr);
    EXPECT_TRUE(Prefs::Shared().IsInMemory());
    Prefs::Shared().SetInt("k", 1);
    EXPECT_EQ(Prefs::Shared().GetInt("k"), 1);
    auto replacement = Prefs::InMemory();
    // Taken before the move, which leaves the smart pointer null.
    Prefs* raw = replacement.get();
    Prefs::SetShared(std::move(replacement));
    EXPECT_EQ(&Prefs::Shared(), raw);
    EXPECT_FALSE(Prefs::Shared().HasKey("k"));
    Prefs::SetShared(nullptr);
}

TEST(Prefs, TwoProcessesWriteToOneFolderWithoutLosingWrites) {
    TempFolder folder;
    // Creates the file first, so the two writers open an existing store.
    Prefs::Open(StoreFile(folder))->SetInt("start", 1);
    constexpr int Writes = 300;
    auto writer = [&](const std::string& name) {
        // The name is copied, so the returned function does not depend on the caller's temporary
        // string.
        return [&, name] {
            auto prefs = Prefs::Open(StoreFile(folder));
            for (int i = 0; i < Writes; ++i) {
                prefs->SetInt(name + std::to_string(i), i);
                prefs->SetInt("shared", i);
            }
            return prefs->IsInMemory() ? 1 : 0;
        };
    };
    // Writes out buffered output, so the children do not inherit a copy of it.
    std::fflush(nullptr);
    const pid_t first = fork();
    // _exit ends the child without running exit handlers or the destructors of the test state it
    // copied from the parent.
    if (first == 0) _exit(writer("a")());
    const pid_t second = fork();
    if (second == 0) _exit(writer("b")());
    int firstStatus = 0, secondStatus = 0;
    waitpid(first, &firstStatus, 0);
    waitpid(second, &secondStatus, 0);
    EXPECT_EQ(firstStatus, 0) << "the first writer fell back to memory or crashed";
    EXPECT_EQ(secondStatus, 0) << "the second writer fell back to memory or crashed";

    auto prefs = Prefs::Open(StoreFile(folder));
    for (int i = 0; i < Writes; ++i) {
        EXPECT_EQ(prefs->GetInt("a" + std::to_string(i), -1), i);
        EXPECT_EQ(prefs->GetInt("b" + std::to_string(i), -1), i);
    }
    // Each writer ends with 299 on this key, so the result is 299 whichever finishes last.
    EXPECT_EQ(prefs->GetInt("shared", -1), Writes - 1);
}

}  // namespace
