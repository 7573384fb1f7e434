/*
 * Exercises Prefs when its file is garbage, its folder cannot be used or a write fails. Garbage
 * must be moved aside unchanged and replaced by a fresh store, while a place that cannot be
 * written turns the store into one held in memory. Tests that drop rights, lower the file size
 * limit or redirect standard error do so inside RunInChild, so the parent keeps its own settings
 * and can inspect the file afterwards. The child's checks come back as its exit status, with one
 * number for each failed step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "platform/store/Prefs.h"

namespace {

using storetest::ReadFile;
using storetest::RunInChild;
using storetest::TempFolder;
using storetest::WriteFile;
using testing::HasSubstr;

// Names ending in .db-wal are left out, so a write-ahead log does not count as another moved
// store. Directory order is unspecified, so callers must not rely on the order of the result.
std::vector<std::filesystem::path> MovedAside(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("moonfold.db.unreadable-") &&
            entry.path().extension() != ".db-wal")
            found.push_back(entry.path());
    return found;
}

// A real store file with a few hundred rows, closed cleanly (no journal beside it).
std::string ValidStoreBytes(const TempFolder& scratch) {
    const auto file = scratch.path / "valid.db";
    {
        auto prefs = Prefs::Open(file);
        // 300 values of 200 bytes make 60,000 bytes, so the file spans many pages and both halving
        // it and damaging it past byte 4096 hit real content.
        for (int i = 0; i < 300; ++i) prefs->SetString("key" + std::to_string(i), std::string(200, 'v'));
    }
    return ReadFile(file);
}

struct Garbage {
    // Becomes the suffix of the test's name, so it must be unique and hold only characters
    // GoogleTest accepts there.
    const char* name;
    // Builds the bad file; a case may cut or damage the valid store it is given, or ignore it.
    std::function<std::string(const std::string& valid)> bytes;
};

class NotADatabase : public testing::TestWithParam<Garbage> {};

TEST_P(NotADatabase, IsMovedAsideAndAFreshStoreStarts) {
    TempFolder scratch;
    const std::string original = GetParam().bytes(ValidStoreBytes(scratch));
    TempFolder folder;
    const auto file = folder.path / Prefs::FileName;
    WriteFile(file, original);

    // The message is printed while opening, so the capture has to surround Open. Fetching the text
    // also ends the capture.
    testing::internal::CaptureStderr();
    auto prefs = Prefs::Open(file);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(prefs->IsInMemory()) << prefs->Problem();
    EXPECT_THAT(errors, HasSubstr("moved aside"));
    EXPECT_THAT(errors, HasSubstr(file.string()));
    EXPECT_TRUE(prefs->Entries().empty());
    prefs->SetString("after", "works");
    // Reads through a second store on the same file, so the value cannot come from the first
    // object's memory.
    EXPECT_EQ(Prefs::Open(file)->GetString("after"), "works");

    const auto aside = MovedAside(folder.path);
    // Stops the test here on a wrong count, because the next line reads the first element.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), original) << "the unreadable file must be kept byte for byte";
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotADatabase,
    testing::Values(
        Garbage{"Text", [](const std::string&) { return std::string("this is not a database\n"); }},
        Garbage{"Binary",
                [](const std::string&) {
                    std::string bytes(4096, '\0');
                    // Gives the same bytes on each run. The first two are 13 and 151, so the file
                    // does not begin with SQLite's header text.
                    for (std::size_t i = 0; i < bytes.size(); ++i)
                        bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
                    return bytes;
                }},
        Garbage{"HeaderOnly", [](const std::string& valid) { return valid.substr(0, 100); }},
        Garbage{"Truncated", [](const std::string& valid) { return valid.substr(0, valid.size() / 2); }},
        Garbage{"DamagedPages",
                [](const std::string& valid) {
                    std::string bytes = valid;
                    // The first 4096 bytes, including SQLite's 100-byte header, stay intact; then
                    // bytes 4096, 4099, 4102 and so on are overwritten. The start still looks like
                    // a database, and the damage shows only in later content.
                    for (std::size_t i = 4096; i < bytes.size(); i += 3) bytes[i] = '\x5a';
                    return bytes;
                }}),
    [](const testing::TestParamInfo<Garbage>& param) { return param.param.name; });

// SQLite takes a file of zero length as an empty database, so there is nothing to keep aside.
TEST(PrefsFailure, AnEmptyFileIsANewStoreNotGarbage) {
    TempFolder folder;
    const auto file = folder.path / Prefs::FileName;
    WriteFile(file, "");
    auto prefs = Prefs::Open(file);
    EXPECT_FALSE(prefs->IsInMemory());
    EXPECT_TRUE(MovedAside(folder.path).empty());
}

TEST(PrefsFailure, NeverReusesTheNameOfAFileMovedAsideEarlier) {
    TempFolder folder;
    const auto file = folder.path / Prefs::FileName;
    for (const char* garbage : {"first garbage", "second garbage", "third garbage"}) {
        WriteFile(file, garbage);
        testing::internal::CaptureStderr();
        // The returned store is dropped at once, so it is closed before the next round overwrites
        // the file.
        Prefs::Open(file);
        testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> kept;
    for (const auto& path : MovedAside(folder.path)) kept.push_back(ReadFile(path));
    EXPECT_THAT(kept, testing::UnorderedElementsAre("first garbage", "second garbage", "third garbage"));
}

TEST(PrefsFailure, AFolderThatCannotBeMadeGivesAMemoryStore) {
    TempFolder folder;
    // A regular file in the middle of the path makes creating the folder fail even for root, which
    // permissions alone would not.
    WriteFile(folder.path / "blocker", "a file where the data folder should be");
    testing::internal::CaptureStderr();
    auto prefs = Prefs::Open(folder.path / "blocker" / "moonfold" / Prefs::FileName);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(prefs->IsInMemory());
    EXPECT_THAT(errors, HasSubstr("cannot create the data folder"));
    prefs->SetInt("k", 5);
    EXPECT_EQ(prefs->GetInt("k"), 5);
}

TEST(PrefsFailure, AReadOnlyFolderKeepsTheFileAndServesItsDataFromMemory) {
    TempFolder folder;
    std::filesystem::permissions(folder.path,
                                 std::filesystem::perms::all);  // reachable once rights are dropped
    const auto data = folder.path / "data";
    const auto file = data / Prefs::FileName;
    { Prefs::Open(file)->SetString("Develop-Stats", "old record"); }
    // Rights are removed only after the store has been written. The folder keeps its execute right
    // so the file can still be reached, but SQLite cannot create a journal beside it.
    std::filesystem::permissions(
        data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                  std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                  std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string before = ReadFile(file);

    const int status = RunInChild([&] {
        // Root bypasses permission checks, so its rights must be gone before the store is opened.
        // Status 10 leads to a skip, not a failure.
        if (!storetest::DropRootRights()) return 10;
        auto prefs = Prefs::Open(file);
        if (!prefs->IsInMemory()) return 11;
        if (prefs->Problem().find("not writable") == std::string::npos) return 12;
        if (prefs->GetString("Develop-Stats") != "old record") return 13;
        prefs->SetString("Develop-Stats", "new record");
        if (prefs->GetString("Develop-Stats") != "new record") return 14;
        return 0;
    });
    if (status == 10) GTEST_SKIP() << "root rights cannot be dropped here, so file permissions do not apply";
    EXPECT_EQ(status, 0) << "11 not in memory, 12 unclear message, 13 old data lost, 14 no write";
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_TRUE(MovedAside(data).empty());
}

TEST(PrefsFailure, AFullDiskKeepsTheOldValueOnDiskAndTheNewOneInMemory) {
    TempFolder folder;
    const auto file = folder.path / Prefs::FileName;
    {
        auto prefs = Prefs::Open(file);
        prefs->SetString("Develop-Stats", "old record");
        prefs->SetString("Develop-MatchResult", "old history");
    }
    // Room for one more 4096 bytes: a file of 12,288 bytes would give a limit of 16,384, far below
    // the 262,144 bytes written later. The limit applies to each file, so the journal is bound by
    // it too.
    const auto limit = static_cast<rlim_t>(std::filesystem::file_size(file) + 4096);

    const int status = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails like one on a full disk
        auto prefs = Prefs::Open(file);
        if (prefs->IsInMemory()) return 10;
        // Set after opening, so that opening succeeds and only the write below meets the limit.
        rlimit small{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 11;
        prefs->SetString("Develop-Stats", std::string(256 * 1024, 'n'));
        if (!prefs->IsInMemory()) return 12;
        if (prefs->GetString("Develop-Stats") != std::string(256 * 1024, 'n')) return 13;
        // The fallback must carry over the other keys as well, not just the value whose write
        // failed.
        if (prefs->GetString("Develop-MatchResult") != "old history") return 14;
        return 0;
    });
    EXPECT_EQ(status, 0)
        << "10 no file, 11 no limit, 12 failure not seen, 13 new value lost, 14 old data lost";

    // The limit ended with the child, so this opens normally and shows what the failed write left
    // on disk.
    auto prefs = Prefs::Open(file);
    EXPECT_FALSE(prefs->IsInMemory());
    EXPECT_EQ(prefs->GetString("Develop-Stats"), "old record");
    EXPECT_EQ(prefs->GetString("Develop-MatchResult"), "old history");
}

TEST(PrefsFailure, AFailedWriteIsReportedOnStandardError) {
    TempFolder folder;
    const auto file = folder.path / Prefs::FileName;
    { Prefs::Open(file)->SetString("k", "old"); }
    const auto limit = static_cast<rlim_t>(std::filesystem::file_size(file) + 4096);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int status = RunInChild([&] {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDERR_FILENO);
        // The signal's default action would end the child before it could report the failure.
        signal(SIGXFSZ, SIG_IGN);
        auto prefs = Prefs::Open(file);
        rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        prefs->SetString("k", std::string(256 * 1024, 'n'));
        return 0;
    });
    // The parent's copy of the write end must be closed, or read would never see the end of the
    // data and the loop below would hang. Reading starts only after the child has ended, so its
    // messages have to fit in the pipe's buffer.
    close(pipeEnds[1]);
    std::string errors;
    char buffer[512];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        errors.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    EXPECT_EQ(status, 0);
    EXPECT_THAT(errors, HasSubstr("moonfold: Saved data: writing to " + file.string() + " failed"));
    EXPECT_THAT(errors, HasSubstr("in memory only"));
}

}  // namespace
