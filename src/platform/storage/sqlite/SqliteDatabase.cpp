#include "platform/storage/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/Log.h"

namespace {

// Runs one statement of fixed text and collects the first column of its rows.
int Query(sqlite3* db, const char* sql, std::vector<std::string>& rows) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "", size_t(sqlite3_column_bytes(statement, 0)));
  }
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int ColumnNames(sqlite3* db, const char* table, std::vector<std::string>& names) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", -1, &statement, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

constexpr const char* CREATE_SCHEMA =
    "BEGIN;"
    "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID;"
    "PRAGMA user_version = 1;"
    "COMMIT;";

}  // namespace

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

std::string SqliteDatabase::ErrorText() const { return sqlite3_errmsg(db_); }

namespace {

// What the checks found wrong with the file itself; anything else leaves it where it is.
bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// The file and its folder take writes (the write-ahead log is made beside the file). Asked of the
// system rather than found out by trying, so that a protected file is never touched; a read-only
// disk or an unchangeable file says no to root as well.
bool Writable(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return ::access(path.c_str(), W_OK) == 0 && ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// The path as an SQLite file URI with a query, every byte outside the plain set escaped.
std::string FileUri(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += char(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?" + query;
}

// Keeps the write-ahead log small: past this many pages (a quarter of SQLite's default, which
// costs no measurable time a write) a commit copies the log into the file, and the log is then cut
// back to JOURNAL_LIMIT bytes, so a long session never grows it towards a full disk.
constexpr int AUTO_CHECKPOINT_PAGES = 256;
constexpr int JOURNAL_LIMIT = 64 * 1024;

}  // namespace

SqliteDatabase::OpenResult SqliteDatabase::Open(const std::string& path, Log& log, Sync sync) {
  std::error_code ec;
  bool existed = std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  bool blank = !existed || (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0);
  if (existed && std::filesystem::is_directory(path, ec)) {
    OpenResult result;
    result.status = Status::DAMAGED;
    result.problem = "a folder is in its place";
    return result;
  }
  if (existed && blank) log.Info("saved progress " + path + " is empty; starting it as a new file");
  if (blank || Writable(path)) return OpenFile(path, path, log, sync, existed, blank, false);

  // A sound file that cannot be written is played from, as it is: first through its log (as a
  // crash may have left one), else as a file that does not change under us.
  OpenResult result;
  for (const char* query : {"mode=ro", "immutable=1"}) {
    result = OpenFile(path, FileUri(path, query), log, sync, true, false, true);
    if (result.status != Status::UNAVAILABLE) break;
  }
  if (result.status == Status::OK)
    log.Warning("saved progress " + path +
                " cannot be written (a read-only file, folder or disk): playing from it, and changes are kept for "
                "this session only");
  return result;
}

SqliteDatabase::OpenResult SqliteDatabase::OpenFile(const std::string& path, const std::string& name, Log& log,
                                                    Sync sync, bool existed, bool blank, bool readOnly) {
  OpenResult result;
  sqlite3* db = nullptr;
  int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  int rc = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  auto fail = [&](int code, const std::string& what) {
    result.status = existed && IsDamage(code) ? Status::DAMAGED : Status::UNAVAILABLE;
    result.problem = what;
    sqlite3_close_v2(db);
    return result;
  };
  auto sqliteFail = [&](int code, const char* doing) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if ((code & 0xff) == SQLITE_BUSY) message += ": another copy of the game has it open";
    return fail(code, std::string(doing) + message);
  };
  if (rc != SQLITE_OK) return sqliteFail(rc, existed ? "cannot open: " : "cannot create: ");
  // One running game owns its save: the file stays locked while it is open, which spares every
  // commit its lock calls (half the cost of a write) and keeps a second copy of the game from
  // overwriting this one's progress. Must come before the first read so the log's index lives in
  // this process's memory. A second copy waits briefly, then plays without saving.
  sqlite3_busy_timeout(db, 100);
  if ((rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr)) != SQLITE_OK)
    return sqliteFail(rc, "");
  if (!readOnly && sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "no permission to write it");
  // Until the file has passed the checks nothing may be written to it or its log, so that a
  // damaged file is kept exactly as it was: no checkpoint when this connection closes, and the
  // write-ahead log is switched on only afterwards.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::vector<std::string> rows;
  // Every commit appends its changed pages to the log, and the saved progress is a few hundred
  // bytes: small pages make a write a third cheaper. Only a new file takes a page size, and a new
  // file has nothing to keep, so it is set up before the checks.
  if (blank) {
    if ((rc = Query(db, "PRAGMA page_size=1024", rows)) != SQLITE_OK) return sqliteFail(rc, "");
    if ((rc = Query(db, "PRAGMA journal_mode=WAL", rows)) != SQLITE_OK) return sqliteFail(rc, "");
    rows.clear();
  }
  // Reading the header here is what reveals a file that is not a database at all.
  if ((rc = Query(db, "PRAGMA quick_check", rows)) != SQLITE_OK) return sqliteFail(rc, "");
  if (rows.empty() || rows[0] != "ok") return fail(SQLITE_CORRUPT, "damaged: " + (rows.empty() ? "?" : rows[0]));

  rows.clear();
  if ((rc = Query(db, "PRAGMA user_version", rows)) != SQLITE_OK) return sqliteFail(rc, "");
  int version = rows.empty() ? 0 : std::atoi(rows[0].c_str());
  rows.clear();
  if ((rc = Query(db, "SELECT name FROM sqlite_master WHERE type = 'table'", rows)) != SQLITE_OK)
    return sqliteFail(rc, "");
  bool fresh = version == 0 && rows.empty();
  if (fresh && readOnly) return fail(SQLITE_READONLY, "it has no tables yet and cannot be written");
  if (!fresh && version != SCHEMA_VERSION)
    return fail(SQLITE_FORMAT, "wrong schema: version " + std::to_string(version) + ", expected " +
                                   std::to_string(SCHEMA_VERSION));
  if (!fresh) {
    const std::pair<const char*, std::vector<std::string>> expected[] = {{"progress", {"key", "value"}},
                                                                        {"settings", {"key", "type", "value"}}};
    for (const auto& [table, columns] : expected) {
      std::vector<std::string> names;
      if ((rc = ColumnNames(db, table, names)) != SQLITE_OK) return sqliteFail(rc, "");
      if (names != columns)
        return fail(SQLITE_FORMAT, std::string("wrong schema: table ") + table +
                                       (names.empty() ? " is missing" : " has other columns"));
    }
  }

  if (readOnly) {
    result.database.reset(new SqliteDatabase(db, path, log));
    result.database->readOnly_ = true;
    result.status = Status::OK;
    return result;
  }
  rows.clear();
  if ((rc = Query(db, "PRAGMA journal_mode=WAL", rows)) != SQLITE_OK) return sqliteFail(rc, "");
  if (rows.empty() || rows[0] != "wal")
    log.Warning("saved progress " + path + ": write-ahead log not available; using journal mode " +
                (rows.empty() ? std::string("?") : rows[0]));
  rows.clear();
  rc = Query(db, sync == Sync::FULL ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", rows);
  if (rc != SQLITE_OK) return sqliteFail(rc, "");
  sqlite3_wal_autocheckpoint(db, AUTO_CHECKPOINT_PAGES);
  rows.clear();
  std::string limit = "PRAGMA journal_size_limit=" + std::to_string(JOURNAL_LIMIT);
  if ((rc = Query(db, limit.c_str(), rows)) != SQLITE_OK) return sqliteFail(rc, "");
  if (fresh) {
    char* message = nullptr;
    rc = sqlite3_exec(db, CREATE_SCHEMA, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string text = message ? message : sqlite3_errstr(rc);
      sqlite3_free(message);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return fail(rc, "cannot set up the tables: " + text);
    }
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);

  result.database.reset(new SqliteDatabase(db, path, log));
  result.status = Status::OK;
  return result;
}

bool SqliteDatabase::Prepare(const char* sql, SqliteStatement& out, std::string& problem) {
  sqlite3_stmt* statement = nullptr;
  // Kept for the life of the store, so SQLite may plan it once and for all.
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) {
    problem = std::string("cannot prepare a statement: ") + sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    return false;
  }
  out = SqliteStatement(statement);
  return true;
}

void SqliteDatabase::Attach(Writer* store) { stores_.push_back(store); }

void SqliteDatabase::Detach(Writer* store) { std::erase(stores_, store); }

void SqliteDatabase::Save(Writer& store, const std::string& key) {
  if (readOnly_) return;  // said once at the open
  if (!writeFailing_) {
    if (store.Write(key) == SQLITE_DONE) return;
    store.unsaved_.insert(key);
    WriteFailed(key);
    return;
  }
  store.unsaved_.insert(key);
  WriteAllUnsaved(key);
}

void SqliteDatabase::WriteFailed(const std::string& key) {
  if (!writeFailing_)
    log_->Error("saved progress " + path_ + ": cannot write \"" + key + "\": " + sqlite3_errmsg(db_) +
                "; keeping values in memory until a write succeeds");
  writeFailing_ = true;
  // The log's pages are copied into the file where they fit and the log is cut to nothing, which
  // is all the room a full disk can give back.
  sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void SqliteDatabase::WriteAllUnsaved(const std::string& key) {
  bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (Writer* store : stores_)
    for (const std::string& unsaved : store->unsaved_) ok = ok && store->Write(unsaved) == SQLITE_DONE;
  ok = ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    WriteFailed(key);
    return;
  }
  for (Writer* store : stores_) store->unsaved_.clear();
  writeFailing_ = false;
  log_->Info("saved progress " + path_ + ": writing works again; every value kept in memory is saved");
}
