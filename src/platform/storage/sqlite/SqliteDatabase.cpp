#include "platform/storage/sqlite/SqliteDatabase.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

SqliteDatabase::~SqliteDatabase() {
  sqlite3_close_v2(db_);
  if (!copyFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(copyFolder_, ec);
  }
}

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
    if (existed && IsDamage(code))
      result.status = Status::DAMAGED;
    else
      result.status = (code & 0xff) == SQLITE_BUSY ? Status::IN_USE : Status::UNAVAILABLE;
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
  // this process's memory. A second copy waits briefly, then is told IN_USE (and plays from a copy
  // of the file, saving nothing).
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
  // Reading the header here is what reveals a file that is not a database at all. The full check,
  // not the quick one: rows out of key order pass the quick check, and on such a file an update
  // misses its row and adds a second one, which a later launch may read in place of the new value.
  // A save is a few pages, so the full check costs little more (bench/storage_write.cpp).
  if ((rc = Query(db, "PRAGMA integrity_check", rows)) != SQLITE_OK) return sqliteFail(rc, "");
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

namespace {

// The whole file through SQLite's own file layer. Opening and closing it directly would drop the
// locks a connection of this process may hold on it (the system keeps such locks per process, and
// any close lets them all go); SQLite keeps the descriptor until those locks are released.
bool ReadThroughSqlite(const std::string& path, std::string& bytes, std::string& error) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  std::vector<char> full(size_t(vfs->mxPathname) + 1);
  if (vfs->xFullPathname(vfs, path.c_str(), vfs->mxPathname + 1, full.data()) != SQLITE_OK) {
    error = "cannot resolve its path";
    return false;
  }
  sqlite3_filename name = sqlite3_create_filename(full.data(), "", "", 0, nullptr);
  if (!name) {
    error = "out of memory";
    return false;
  }
  std::vector<sqlite3_int64> space((size_t(vfs->szOsFile) + sizeof(sqlite3_int64) - 1) / sizeof(sqlite3_int64));
  auto* file = reinterpret_cast<sqlite3_file*>(space.data());
  int flags = 0;
  int rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
  sqlite3_int64 size = 0;
  if (rc == SQLITE_OK) rc = file->pMethods->xFileSize(file, &size);
  if (rc == SQLITE_OK) {
    bytes.assign(size_t(size), '\0');
    if (size > 0) rc = file->pMethods->xRead(file, bytes.data(), int(size), 0);
  }
  if (file->pMethods) file->pMethods->xClose(file);
  sqlite3_free_filename(name);
  if (rc != SQLITE_OK) {
    error = std::string("cannot read it: ") + sqlite3_errstr(rc);
    return false;
  }
  return true;
}

// A file beside the database (its log); empty when there is none. Nothing holds locks on these.
bool ReadSideFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return !std::filesystem::exists(path);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

constexpr const char* SIDE_FILES[] = {"-wal", "-journal"};

// The database and its side files, read until two readings agree, so that a write of the other
// copy in the middle of a reading (a file that grew or shrank under it) is not taken for its state.
bool ReadStable(const std::string& path, std::vector<std::string>& files, std::string& error) {
  std::vector<std::string> previous;
  bool read = false;
  for (int attempt = 0; attempt < 5; ++attempt) {
    files.assign(1 + std::size(SIDE_FILES), "");
    read = ReadThroughSqlite(path, files[0], error);
    for (size_t i = 0; read && i < std::size(SIDE_FILES); ++i)
      if (!ReadSideFile(path + SIDE_FILES[i], files[i + 1])) {
        error = std::string("cannot read its ") + SIDE_FILES[i] + " file";
        read = false;
      }
    if (read && files == previous) return true;
    if (read) previous = files;
  }
  return read;  // still changing: the checks on the copy decide
}

}  // namespace

SqliteDatabase::OpenResult SqliteDatabase::OpenCopy(const std::string& path, Log& log) {
  OpenResult result;
  result.status = Status::UNAVAILABLE;
  std::vector<std::string> files;
  if (!ReadStable(path, files, result.problem)) return result;

  // A folder of this process's own: made, not found, so that no other copy's files are taken.
  std::error_code ec;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
  std::string folder;
  for (int n = 0; !ec && folder.empty() && n < 100; ++n) {
    std::string name = "squish-run-copy-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    if (std::filesystem::create_directory(temporary / name, ec)) folder = (temporary / name).string();
  }
  if (folder.empty()) {
    result.problem = "no folder for a copy of it in the temporary files";
    return result;
  }
  std::string copy = (std::filesystem::path(folder) / std::filesystem::path(path).filename()).string();
  bool written = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i > 0 && files[i].empty()) continue;
    std::ofstream out(i == 0 ? copy : copy + SIDE_FILES[i - 1], std::ios::binary);
    written = written && out.write(files[i].data(), std::streamsize(files[i].size())) && out.flush();
  }
  if (written) result = OpenFile(copy, copy, log, Sync::NORMAL, true, files[0].empty(), false);
  if (!written || result.status != Status::OK) {
    std::filesystem::remove_all(folder, ec);
    result.database.reset();
    result.problem = written ? "a copy of it: " + result.problem : "cannot write a copy of it in " + folder;
    result.status = Status::UNAVAILABLE;
    return result;
  }
  // Changes stay in memory, and the log names the player's file rather than the copy.
  result.database->readOnly_ = true;
  result.database->path_ = path;
  result.database->copyFolder_ = folder;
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
