#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// How a settings file is journaled; the defaults are the modes chosen from bench/store
// (docs/saved-data.md). Outside Prefs only because a nested struct cannot default its own members there.
struct PrefsModes {
    enum class Journal { Delete, Truncate, Wal };
    enum class Sync { Normal, Full };
    Journal journal = Journal::Wal;
    Sync sync = Sync::Full;
};

// The key-value settings store: text and integer values under text keys, kept in one SQLite file.
// Every write is one committed transaction, so a killed process leaves each key with either its old or
// its new value. The store never throws and never overwrites a file it could not use: on any failure it
// says so on standard error and in the diagnostic log and goes on with the data in memory for this run.
class Prefs {
  public:
    using Modes = PrefsModes;

    // One stored value: text or integer, as it was written.
    using Value = std::variant<std::string, std::int64_t>;
    struct Entry {
        std::string key;
        Value value;
    };

    static constexpr const char* FileName = "moonfold.db";
    // How long a write waits for another process that holds the file before it gives up.
    static constexpr int BusyTimeoutMs = 5000;

    // Opens the store file (creating it and its folder when missing). A file that is not a database is
    // moved aside under a timestamped name and a fresh one is started; any other failure leaves the file
    // alone and serves this run from memory (with the file's contents when they can still be read).
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& file, Modes modes = {});
    static std::unique_ptr<Prefs> InMemory();
    // A copy in memory of an existing store file, for reading it without changing it (no folder or file is
    // created, nothing is moved); null with the reason in error when the file cannot be read.
    static std::unique_ptr<Prefs> Snapshot(const std::filesystem::path& file, std::string& error);

    // The store the running app's data operations use (one per app, see base::AppContext); an empty
    // in-memory store until SetShared.
    static Prefs& Shared();
    static void SetShared(std::unique_ptr<Prefs> prefs);

    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Reads are not const: a read that meets a failing file moves the store to memory.
    bool HasKey(std::string_view key);
    // The text under key; defaultValue when the key is missing or holds an integer.
    std::string GetString(std::string_view key, std::string_view defaultValue = "");
    // The integer under key; defaultValue when the key is missing, holds text or does not fit 32 bits.
    int GetInt(std::string_view key, int defaultValue = 0);
    void SetString(std::string_view key, std::string_view value);
    void SetInt(std::string_view key, int value);
    void DeleteKey(std::string_view key);

    // The value under key as it was written, or nothing when the key is missing.
    std::optional<Value> Get(std::string_view key);

    // Every key with its value, in key order.
    std::vector<Entry> Entries();
    // Writes all entries in one transaction: either all of them are stored or none.
    void SetEntries(const std::vector<Entry>& entries);

    // True when this run's data lives only in memory (never opened a file, or fell back after a failure).
    bool IsInMemory() const { return inMemory; }
    // The file this store was opened on (empty for a store made in memory).
    const std::filesystem::path& File() const { return file; }
    // The failure that sent the store to memory, empty while all is well.
    const std::string& Problem() const { return problem; }

  private:
    enum Statement { SelectValue, SelectExists, Upsert, Delete, SelectAll, StatementCount };

    Prefs() = default;
    // Sets up a freshly opened file connection; an SQLite result code, with the details in error.
    int Connect(sqlite3* connection, Modes modes, std::string& error);
    // Reports reason (when given) and continues in memory, with a copy of source's contents when given.
    void FallBackToMemory(const std::string& reason, sqlite3* source);
    // Reports a failed operation; true when the store moved to memory and the operation can be repeated.
    bool Recover(int code, std::string_view action);
    // Runs one statement (its own transaction), repeating it in memory when the file failed.
    template <typename Bind, typename Read>
    bool Run(Statement which, std::string_view action, Bind bind, Read read);
    sqlite3_stmt* Prepared(Statement which);
    void Finalize();

    sqlite3* db = nullptr;
    sqlite3_stmt* statements[StatementCount] = {};
    std::filesystem::path file;
    bool inMemory = false;
    std::string problem;
};
