/*
 * Stores settings as key and value rows in one SQLite table, and carries on in memory when the
 * file cannot be used. Open, Snapshot and InMemory build a store; single reads and writes then
 * pass through Run, which takes a cached statement from Prepared and hands failures to Recover.
 * Recover may swap the file connection for a memory copy, after which the operation is tried once
 * more. SetEntries follows the same pattern around a whole transaction. Cached statements belong
 * to the current connection, so they must be finalized before it is replaced or closed.
 */
#include "platform/store/Prefs.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>

#include "base/AppContext.h"

namespace {

// Indexed by Prefs::Statement, so the order here must match that enumeration. Where a statement
// takes a key, it is parameter 1, as BindKey expects.
constexpr const char* StatementTexts[] = {
    "SELECT value FROM prefs WHERE key = ?1",
    "SELECT 1 FROM prefs WHERE key = ?1",
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
    "DELETE FROM prefs WHERE key = ?1",
    "SELECT key, value FROM prefs ORDER BY key",
};

// The value column has no declared type, so SQLite keeps integers and text as they were bound, and
// the getters can tell them apart.
constexpr const char* CreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

// The names are in lower case because Connect compares them with the mode that SQLite reports
// back.
const char* JournalName(Prefs::Modes::Journal journal) {
    switch (journal) {
        case Prefs::Modes::Journal::Delete:
            return "delete";
        case Prefs::Modes::Journal::Truncate:
            return "truncate";
        case Prefs::Modes::Journal::Wal:
            return "wal";
    }
    return "wal";
}

// Failures that come from the file or its folder, after which the file must not be used again this run.
bool IsFileProblem(int code) {
    // Extended result codes carry the primary code in their low byte: SQLITE_IOERR_READ is 266,
    // and 266 & 0xff is 10, SQLITE_IOERR.
    switch (code & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_PERM:
        case SQLITE_PROTOCOL:
        case SQLITE_AUTH:
            return true;
        // Other errors concern the single operation, so Recover reports them and stays with the
        // file.
        default:
            return false;
    }
}

// What a person can do about a failure, in words.
std::string_view Hint(int code) {
    switch (code & 0xff) {
        case SQLITE_FULL:
            return "the disk is full";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
            return "the data folder or the file is not writable";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "another program keeps the file locked";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "the file is damaged or is not a Moonfold database";
        case SQLITE_IOERR:
            return "the disk reported an input/output error";
        default:
            return "unexpected database error";
    }
}

// Writes to stderr as well as the log, so the message does not depend on how logging is set up.
void Report(const std::string& message) {
    std::fprintf(stderr, "moonfold: %s\n", message.c_str());
    spdlog::error("{}", message);
}

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the first row of a one-row query, or an empty text when it failed.
int QueryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // A NULL column gives a null pointer, which must not be assigned to a string.
            out = text != nullptr ? text : "";
            rc = SQLITE_OK;
        }
    }
    // Read before the statement is finalized, since later calls on the connection may replace its
    // error code.
    if (rc != SQLITE_OK) rc = sqlite3_extended_errcode(db);
    sqlite3_finalize(statement);
    return rc;
}

std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames a file that could not be opened (with its journal) to a free timestamped name beside it.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::error_code& error) {
    // The name extends the full file name, and a taken one gets "-2", then "-3" and so on, so an
    // earlier rescued file is not overwritten.
    const std::string stem = file.string() + ".unreadable-" + Timestamp();
    std::filesystem::path target = stem;
    for (int n = 2; std::filesystem::exists(target); ++n) target = fmt::format("{}-{}", stem, n);
    std::filesystem::rename(file, target, error);
    // Stops before the journals are touched, so a file that could not be moved keeps them beside
    // it.
    if (error) return {};
    // SQLite finds journals by name. Left behind, they would be taken for those of the new
    // database; renamed alike, they stay paired with the old one.
    for (const char* companion : {"-wal", "-journal"}) {
        std::error_code ignored;
        const std::filesystem::path from = file.string() + companion;
        if (std::filesystem::exists(from, ignored))
            std::filesystem::rename(from, target.string() + companion, ignored);
    }
    // The -shm file is just an index that SQLite rebuilds from the write-ahead log, so it need not
    // be kept.
    std::error_code ignored;
    std::filesystem::remove(file.string() + "-shm", ignored);
    return target;
}

// A read-only connection that can read the file even where its folder is not writable, or null.
sqlite3* OpenReader(const std::filesystem::path& file) {
    // Opening a database does not yet read it. This query forces SQLite to read the header and
    // schema, so an unreadable file shows up here.
    auto readable = [](sqlite3* db) {
        return sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    sqlite3* reader = nullptr;
    if (sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        readable(reader))
        return reader;
    // A failed open can still hand back a connection that has to be closed; closing null does
    // nothing.
    sqlite3_close(reader);
    // A journaled file in a read-only folder can be read only as unchanging ("immutable"); it is read once.
    std::string uri = "file:";
    // Escapes bytes with a meaning in a URI: '?' would start the parameters and '#' a fragment. A
    // space becomes %20. The unsigned type keeps bytes above 0x7f from turning negative.
    for (const unsigned char c : file.string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c > 0x7e)
            uri += fmt::format("%{:02X}", c);
        else
            uri += static_cast<char>(c);
    }
    // Immutable makes SQLite skip locking and change detection, so it needs no -shm file in the
    // folder. That holds good as long as nobody writes to the file meanwhile.
    uri += "?immutable=1";
    reader = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
        readable(reader))
        return reader;
    sqlite3_close(reader);
    return nullptr;
}

// Each app's own store (base::AppField): two apps side by side keep two data folders.
base::AppField<std::unique_ptr<Prefs>> sharedStore;

// Returns a reference so that Shared can create the store in place and SetShared can replace it.
std::unique_ptr<Prefs>& SharedSlot() {
    return sharedStore;
}

}  // namespace

std::unique_ptr<Prefs> Prefs::InMemory() {
    std::unique_ptr<Prefs> prefs(new Prefs);
    // An empty reason means nothing went wrong, so nothing is reported.
    prefs->FallBackToMemory("", nullptr);
    prefs->problem.clear();
    return prefs;
}

// Loads a store file into memory, so later changes to the result do not reach the file. On failure
// it returns null and fills `error`, where Open would fall back to an empty or partial store.
std::unique_ptr<Prefs> Prefs::Snapshot(const std::filesystem::path& file, std::string& error) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored)) {
        error = "there is no store file " + file.string();
        return nullptr;
    }
    sqlite3* reader = OpenReader(file);
    std::string check;
    const int rc = reader != nullptr ? QueryText(reader, "PRAGMA quick_check", check) : SQLITE_CANTOPEN;
    // quick_check answers a single "ok" for a sound file and otherwise describes problems, of
    // which the first line goes into the message.
    if (rc != SQLITE_OK || check != "ok") {
        error = fmt::format("{} cannot be read ({})", file.string(),
                            rc != SQLITE_OK ? std::string(Hint(rc))
                                            : "integrity check: " + check.substr(0, check.find('\n')));
        sqlite3_close(reader);
        return nullptr;
    }
    std::unique_ptr<Prefs> prefs(new Prefs);
    prefs->file = file;
    // Copies from the reader but does not close it; that stays with this function.
    prefs->FallBackToMemory("", reader);
    sqlite3_close(reader);
    return prefs;
}

// Returns a store on every path, never null. When the file cannot be used, the store lives in
// memory and `problem` holds the reason.
std::unique_ptr<Prefs> Prefs::Open(const std::filesystem::path& file, Modes modes) {
    std::unique_ptr<Prefs> prefs(new Prefs);
    prefs->file = file;

    std::error_code folderError;
    // A bare file name has no parent folder to create.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), folderError);
    if (folderError) {
        prefs->FallBackToMemory(
            fmt::format("Saved data: cannot create the data folder {}: {}. This run keeps its data "
                        "in memory only.",
                        file.parent_path().string(), folderError.message()),
            nullptr);
        return prefs;
    }

    // A second attempt follows only when a file that is not a database was moved out of the way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* connection = nullptr;
        int rc =
            sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The text is taken now because the connection is closed before the message is built. The
        // connection is null if SQLite could not allocate it.
        std::string error = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
        if (rc == SQLITE_OK) rc = prefs->Connect(connection, modes, error);
        if (rc == SQLITE_OK) {
            prefs->db = connection;
            return prefs;
        }

        const int primary = rc & 0xff;
        // Only the first attempt moves a file aside. If the fresh file fails as well, the code
        // below falls back to memory.
        if (attempt == 0 && (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)) {
            // The connection must let go of the file and its journals before they are renamed.
            sqlite3_close(connection);
            std::error_code moveError;
            const std::filesystem::path aside = MoveAside(file, moveError);
            if (!moveError) {
                Report(fmt::format(
                    "Saved data: {} could not be opened ({}: {}); it was moved aside to {} and a new, "
                    "empty store was started.",
                    file.string(), Hint(rc), error, aside.string()));
                // The old name is now free, so the second attempt creates a new database there.
                continue;
            }
            prefs->FallBackToMemory(
                fmt::format("Saved data: {} could not be opened ({}: {}) and could not be moved aside "
                            "({}). The file is left as it is; this run keeps its data in memory only.",
                            file.string(), Hint(rc), error, moveError.message()),
                nullptr);
            return prefs;
        }

        // The file may still be readable (a read-only folder): keep its contents for this run.
        sqlite3_close(connection);
        // May be null, in which case the memory store starts empty.
        sqlite3* reader = OpenReader(file);
        prefs->FallBackToMemory(
            fmt::format("Saved data: cannot open {} ({}: {}). The file is left as it is; this run "
                        "keeps its data in memory only.",
                        file.string(), Hint(rc), error),
            reader);
        sqlite3_close(reader);
        return prefs;
    }
    return prefs;
}

// Checks and configures a fresh connection, which stays with the caller whatever the result. On
// failure `error` holds the text, and the code decides what Open does with the file.
int Prefs::Connect(sqlite3* connection, Modes modes, std::string& error) {
    sqlite3_extended_result_codes(connection, 1);
    // Set before the first query so that the steps below wait for another program's lock instead
    // of failing at once.
    sqlite3_busy_timeout(connection, BusyTimeoutMs);

    // Reading the whole file once finds a file that is not a database, or a damaged one, before any write.
    std::string check;
    int rc = QueryText(connection, "PRAGMA quick_check", check);
    if (rc == SQLITE_OK && check != "ok") {
        error = "integrity check: " + check.substr(0, check.find('\n'));
        // This code makes Open move the file aside.
        return SQLITE_CORRUPT;
    }

    std::string journal;
    if (rc == SQLITE_OK)
        rc = QueryText(connection, fmt::format("PRAGMA journal_mode={}", JournalName(modes.journal)).c_str(),
                       journal);
    // SQLite can refuse a mode change without an error and answer with the mode still in force, so
    // the answer is compared.
    if (rc == SQLITE_OK && journal != JournalName(modes.journal)) {
        error = fmt::format("the journal mode stayed '{}'", journal);
        // Unlike SQLITE_CORRUPT, this leaves the file in place and lets Open copy its contents
        // into memory.
        return SQLITE_CANTOPEN;
    }
    if (rc == SQLITE_OK && !Exec(connection, modes.sync == Modes::Sync::Full ? "PRAGMA synchronous=FULL"
                                                                             : "PRAGMA synchronous=NORMAL"))
        rc = sqlite3_extended_errcode(connection);
    if (rc == SQLITE_OK && !Exec(connection, CreateTable)) rc = sqlite3_extended_errcode(connection);
    if (rc != SQLITE_OK) error = sqlite3_errmsg(connection);
    return rc;
}

// Replaces the current connection with a memory database, filled from `source` if one is given.
// The source is left open for the caller, even when it is the current connection.
void Prefs::FallBackToMemory(const std::string& reason, sqlite3* source) {
    if (!reason.empty()) {
        problem = reason;
        Report(reason);
    }
    sqlite3* memory = nullptr;
    // If even this fails, db becomes null: reads then give their defaults and writes do nothing.
    if (sqlite3_open(":memory:", &memory) != SQLITE_OK) {
        sqlite3_close(memory);
        memory = nullptr;
    } else {
        sqlite3_extended_result_codes(memory, 1);
        if (source != nullptr) {
            // Copies the pages the file still gives; whatever cannot be read is left behind in the file.
            sqlite3_backup* backup = sqlite3_backup_init(memory, "main", source, "main");
            if (backup != nullptr) {
                // -1 copies all remaining pages in one step. Its result is not checked, because a
                // partial copy is dealt with below.
                sqlite3_backup_step(backup, -1);
                sqlite3_backup_finish(backup);
            }
        }
        // Runs after the copy because the source may lack the table; a table that was copied is
        // left as it is.
        if (!Exec(memory, CreateTable)) {
            // A half-copied schema is worse than none: start the memory store empty.
            sqlite3_close(memory);
            sqlite3_open(":memory:", &memory);
            Exec(memory, CreateTable);
        }
    }
    // Must come before the close: sqlite3_close refuses a connection that still has open
    // statements.
    Finalize();
    if (db != nullptr && db != source) sqlite3_close(db);
    db = memory;
    // Stops Recover from falling back a second time.
    inMemory = true;
}

Prefs::~Prefs() {
    Finalize();
    if (db != nullptr) sqlite3_close(db);
}

void Prefs::Finalize() {
    for (auto& statement : statements) {
        sqlite3_finalize(statement);
        // Makes Prepared compile anew for the next connection, and makes a repeated Finalize
        // harmless.
        statement = nullptr;
    }
}

// Compiles each statement on first use and keeps it until Finalize. Null means there is no
// connection or the text did not compile; a failed slot stays null, so the next call tries again.
sqlite3_stmt* Prefs::Prepared(Statement which) {
    if (db == nullptr) return nullptr;
    if (statements[which] == nullptr)
        sqlite3_prepare_v3(db, StatementTexts[which], -1, SQLITE_PREPARE_PERSISTENT, &statements[which],
                           nullptr);
    return statements[which];
}

// Reports a failed operation and tells the caller whether to repeat it: true means that the store
// has just moved from the file to memory.
bool Prefs::Recover(int code, std::string_view action) {
    const std::string message =
        fmt::format("Saved data: {} {} failed ({}: {}).", action,
                    file.empty() ? "the memory store" : file.string(), Hint(code), sqlite3_errstr(code));
    // A memory store has nothing further to fall back to, which also bounds the retries.
    if (inMemory || !IsFileProblem(code)) {
        Report(message);
        return false;
    }
    // FallBackToMemory overwrites db, so the file connection is remembered here. As the source of
    // the copy it is not closed there and has to be closed below.
    sqlite3* fileConnection = db;
    FallBackToMemory(message + " The file is left as it is; this run keeps its data in memory only.",
                     fileConnection);
    sqlite3_close(fileConnection);
    return true;
}

// Runs one statement, calling `bind` before each attempt and `read` for each row. If the disk
// fills up during SetInt, the step returns SQLITE_FULL, Recover copies the store to memory, and
// the second pass compiles the statement there and writes the value. A second failure ends the
// loop, as Recover then returns false.
template <typename Bind, typename Read>
bool Prefs::Run(Statement which, std::string_view action, Bind bind, Read read) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3_stmt* statement = Prepared(which);
        if (statement == nullptr) {
            if (db != nullptr && Recover(sqlite3_extended_errcode(db), action)) continue;
            return false;
        }
        bind(statement);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) read(statement);
        // Resetting ends the statement's hold on the database, so it comes before any recovery.
        // Clearing the bindings releases the copied key and value, since the statement itself is
        // kept.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc == SQLITE_DONE) return true;
        if (!Recover(rc, action)) return false;
    }
    return false;
}

namespace {

void BindKey(sqlite3_stmt* statement, std::string_view key) {
    // The length is passed because a string_view need not end in a zero byte. SQLITE_TRANSIENT
    // makes SQLite take its own copy.
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    // The pointer is fetched before the size, since fetching may convert the value and change its
    // length. An empty value gives a null pointer with size 0. Using the size keeps embedded zero
    // bytes.
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return std::string(text != nullptr ? text : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace

// True for a value of whatever type; a failed read counts as a missing key.
bool Prefs::HasKey(std::string_view key) {
    bool found = false;
    Run(
        SelectExists, "reading", [&](sqlite3_stmt* s) { BindKey(s, key); },
        [&](sqlite3_stmt*) { found = true; });
    return found;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string value(defaultValue);
    Run(
        SelectValue, "reading", [&](sqlite3_stmt* s) { BindKey(s, key); },
        [&](sqlite3_stmt* s) {
            // A stored integer is not converted: the default stays, as it does for a missing key
            // or a failed read.
            if (sqlite3_column_type(s, 0) == SQLITE_TEXT) value = ColumnText(s, 0);
        });
    return value;
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
    int value = defaultValue;
    Run(
        SelectValue, "reading", [&](sqlite3_stmt* s) { BindKey(s, key); },
        [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) != SQLITE_INTEGER) return;
            const sqlite3_int64 stored = sqlite3_column_int64(s, 0);
            // SetEntries can store 64-bit numbers. With a 32-bit int, 3000000000 is above the
            // maximum of 2147483647, so the default is returned instead of a truncated value.
            if (stored >= std::numeric_limits<int>::min() && stored <= std::numeric_limits<int>::max())
                value = static_cast<int>(stored);
        });
    return value;
}

// Replaces an existing value, even one of another type. Failures are not returned to the caller;
// they are reported through Recover.
void Prefs::SetString(std::string_view key, std::string_view value) {
    Run(
        Upsert, "writing to",
        [&](sqlite3_stmt* s) {
            BindKey(s, key);
            sqlite3_bind_text64(s, 2, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        },
        [](sqlite3_stmt*) {});
}

void Prefs::SetInt(std::string_view key, int value) {
    Run(
        Upsert, "writing to",
        [&](sqlite3_stmt* s) {
            BindKey(s, key);
            sqlite3_bind_int64(s, 2, value);
        },
        [](sqlite3_stmt*) {});
}

// Deleting a missing key succeeds, since the statement simply matches no row.
void Prefs::DeleteKey(std::string_view key) {
    Run(
        Delete, "writing to", [&](sqlite3_stmt* s) { BindKey(s, key); }, [](sqlite3_stmt*) {});
}

// Empty when the key is missing or the read failed, so unlike the typed getters it needs no
// default. Anything but an integer comes back as text.
std::optional<Prefs::Value> Prefs::Get(std::string_view key) {
    std::optional<Value> value;
    Run(
        SelectValue, "reading", [&](sqlite3_stmt* s) { BindKey(s, key); },
        [&](sqlite3_stmt* s) {
            if (sqlite3_column_type(s, 0) == SQLITE_INTEGER)
                value = static_cast<std::int64_t>(sqlite3_column_int64(s, 0));
            else
                value = ColumnText(s, 0);
        });
    return value;
}

// Entries come in key order, from the query's ORDER BY, and keep their integer or text type so
// that SetEntries can write them back.
std::vector<Prefs::Entry> Prefs::Entries() {
    std::vector<Entry> entries;
    Run(
        SelectAll, "reading", [](sqlite3_stmt*) {},
        [&](sqlite3_stmt* s) {
            Entry entry{ColumnText(s, 0), std::string()};
            if (sqlite3_column_type(s, 1) == SQLITE_INTEGER)
                entry.value = static_cast<std::int64_t>(sqlite3_column_int64(s, 1));
            else
                entry.value = ColumnText(s, 1);
            entries.push_back(std::move(entry));
        });
    return entries;
}

// Writes the entries in one transaction, so they are stored together or not at all. Keys not
// listed keep their values, and of two entries with the same key the later wins. It does not use
// Run, whose recovery could change the connection halfway through the transaction.
void Prefs::SetEntries(const std::vector<Entry>& entries) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (db == nullptr) return;
        // IMMEDIATE takes the write lock at once, so a lock held by another program shows up
        // before any entry is written.
        int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (std::size_t i = 0; rc == SQLITE_OK && i < entries.size(); ++i) {
            sqlite3_stmt* statement = Prepared(Upsert);
            if (statement == nullptr) {
                rc = sqlite3_extended_errcode(db);
                break;
            }
            BindKey(statement, entries[i].key);
            if (const auto* number = std::get_if<std::int64_t>(&entries[i].value))
                sqlite3_bind_int64(statement, 2, *number);
            else {
                const auto& text = std::get<std::string>(entries[i].value);
                sqlite3_bind_text64(statement, 2, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            rc = sqlite3_step(statement);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            // A finished step returns SQLITE_DONE, but the loop condition expects SQLITE_OK.
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc == SQLITE_OK && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
        if (rc == SQLITE_OK) rc = sqlite3_extended_errcode(db);
        // Some errors, such as a full disk, can make SQLite roll back by itself; autocommit is off
        // only while a transaction is still open. Rolling back before Recover keeps half-written
        // entries out of the memory copy.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // After a move to memory the whole list is written again, since the rollback undid the
        // earlier entries.
        if (!Recover(rc, "writing to")) return;
    }
}

// Creates an empty memory store if none has been set, so callers get a usable reference. It stays
// valid until SetShared replaces the store.
Prefs& Prefs::Shared() {
    auto& shared = SharedSlot();
    if (!shared) shared = InMemory();
    return *shared;
}

void Prefs::SetShared(std::unique_ptr<Prefs> prefs) {
    // Destroys the previous store, which closes its connection. After a null argument, the next
    // Shared call starts an empty memory store.
    SharedSlot() = std::move(prefs);
}
