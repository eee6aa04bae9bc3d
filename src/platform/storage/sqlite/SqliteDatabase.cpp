#include "platform/storage/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

#include <cstdlib>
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

// Errors that say nothing about the file itself: it must not be moved aside for them.
bool IsTransient(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM || primary == SQLITE_INTERRUPT;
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

SqliteDatabase::OpenResult SqliteDatabase::Open(const std::string& path, Log& log, Sync sync) {
  OpenResult result;
  std::error_code ec;
  bool existed = std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  bool blank = !existed || (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0);

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  auto fail = [&](int code, const std::string& what) {
    result.status = (!existed || IsTransient(code)) ? Status::UNAVAILABLE : Status::DAMAGED;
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
  if (sqlite3_db_readonly(db, "main") == 1) return fail(SQLITE_READONLY, "no permission to write it");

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

  rows.clear();
  if ((rc = Query(db, "PRAGMA journal_mode=WAL", rows)) != SQLITE_OK) return sqliteFail(rc, "");
  if (rows.empty() || rows[0] != "wal")
    log.Warning("saved progress " + path + ": write-ahead log not available; using journal mode " +
                (rows.empty() ? std::string("?") : rows[0]));
  rows.clear();
  rc = Query(db, sync == Sync::FULL ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", rows);
  if (rc != SQLITE_OK) return sqliteFail(rc, "");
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

void SqliteDatabase::NoteWrite(int resultCode, const std::string& key) {
  if (resultCode == SQLITE_DONE) {
    if (writeFailing_) log_->Info("saved progress " + path_ + ": writing works again");
    writeFailing_ = false;
    return;
  }
  if (writeFailing_) return;
  writeFailing_ = true;
  log_->Error("saved progress " + path_ + ": cannot write \"" + key + "\": " + sqlite3_errmsg(db_) +
              "; keeping values in memory");
}
