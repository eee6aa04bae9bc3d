/*
 * Opens the progress database and hands back three stores, falling back step by step until some
 * set of them works. The first attempt goes to the file itself; a file in use is tried again as a
 * copy, and a damaged one is renamed before a single retry on the freed path. Where these fail,
 * memory stores take over. One SqliteStores value travels through all the steps, so path, inUse
 * and backup still tell the caller what happened.
 */
#include "platform/storage/sqlite/SqliteStores.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/core/Log.h"
#include "platform/storage/MemoryBestRunStore.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/storage/MemorySettingsCache.h"
#include "platform/storage/sqlite/SqliteBestRunStore.h"
#include "platform/storage/sqlite/SqliteKeyValueStore.h"
#include "platform/storage/sqlite/SqliteSettingsCache.h"

namespace fs = std::filesystem;

namespace {

// Looks at the name itself without following links, so a dangling link counts as present. A status
// that cannot be read also counts as present, since only a definite not_found frees a name.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Replaces just the three stores and the persistent flag; path, inUse and backup pass through as
// they were set.
SqliteStores InMemory(SqliteStores stores) {
  stores.store = std::make_unique<MemoryKeyValueStore>();
  stores.settings = std::make_unique<MemorySettingsCache>();
  stores.bestRuns = std::make_unique<MemoryBestRunStore>();
  stores.persistent = false;
  return stores;
}

// The tables of an opened database read, or the status and problem. Only the progress and the
// settings decide whether the file is sound: best runs that cannot be read cost nothing else.
SqliteDatabase::Status Load(const SqliteDatabase::OpenResult& opened, SqliteStores& out, std::string& problem) {
  if (opened.status != SqliteDatabase::Status::OK) {
    problem = opened.problem;
    return opened.status;
  }
  auto store = std::make_unique<SqliteKeyValueStore>(opened.database);
  auto settings = std::make_unique<SqliteSettingsCache>(opened.database);
  // Nothing is put into out until both have loaded, so a failure leaves it as it was, and problem
  // comes from the first that failed.
  if (!store->Load(problem) || !settings->Load(problem)) return SqliteDatabase::Status::DAMAGED;
  auto bestRuns = std::make_unique<SqliteBestRunStore>(opened.database);
  bestRuns->Load();
  out.store = std::move(store);
  out.settings = std::move(settings);
  out.bestRuns = std::move(bestRuns);
  // A read-only database still gives OK: its values are shown, but the caller learns that changes
  // will not last.
  out.persistent = !opened.database->readOnly();
  return SqliteDatabase::Status::OK;
}

// One attempt at the file itself.
SqliteDatabase::Status TryOpen(const std::string& path, Log& log, SqliteDatabase::Sync sync, SqliteStores& out,
                               std::string& problem) {
  // The open result is a temporary, so after a failure this code holds no reference to the
  // database by the time the caller renames the file.
  return Load(SqliteDatabase::Open(path, log, sync), out, problem);
}

}  // namespace

bool MoveDamagedAside(const std::string& path, std::string& backup, std::string& error) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = path + ".damaged-" + stamp;
  // The stamp counts whole seconds, so a second move within the same second finds base taken and
  // tries base-2, then base-3.
  std::string candidate = base;
  // Also keep clear of a name whose log file alone is left from earlier.
  for (int n = 2; Exists(candidate) || Exists(candidate + "-wal"); ++n) candidate = base + "-" + std::to_string(n);
  // The database goes first: if this fails, its logs have not been touched and still lie beside
  // it.
  if (std::rename(path.c_str(), candidate.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // The log belongs to the old file: left in place it would be replayed into the new one.
  for (const char* suffix : {"-wal", "-journal"}) {
    std::string side = path + suffix;
    // The suffix follows the new name, as SQLite looks for a log under its database's full name
    // plus "-wal" or "-journal".
    if (Exists(side)) std::rename(side.c_str(), (candidate + suffix).c_str());
  }
  std::error_code ec;
  // The shared-memory file is only an index that SQLite rebuilds from the log, so it is not kept.
  fs::remove(path + "-shm", ec);
  backup = candidate;
  return true;
}

SqliteStores OpenSqliteStores(const std::string& folder, Log& log, SqliteDatabase::Sync sync) {
  SqliteStores stores;
  if (folder.empty()) {
    log.Error("saved progress: no data folder; progress will not be kept this session");
    return InMemory(std::move(stores));
  }
  stores.path = (fs::path(folder) / PROGRESS_FILE_NAME).string();
  std::string problem;
  SqliteDatabase::Status status = TryOpen(stores.path, log, sync, stores, problem);
  if (status == SqliteDatabase::Status::OK) return stores;

  if (status == SqliteDatabase::Status::IN_USE) {
    // The other copy keeps the player's progress; this one shows it and keeps nothing.
    stores.inUse = true;
    if (Load(SqliteDatabase::OpenCopy(stores.path, log), stores, problem) == SqliteDatabase::Status::OK) {
      log.Warning("saved progress " + stores.path +
                  " is open in another copy of the game: playing from a copy of it, and changes are kept for this "
                  "session only");
      return stores;
    }
    log.Error("saved progress " + stores.path + " is open in another copy of the game and cannot be copied (" +
              problem + "); progress will not be kept this session");
    return InMemory(std::move(stores));
  }
  if (status == SqliteDatabase::Status::DAMAGED) {
    std::string error;
    if (!MoveDamagedAside(stores.path, stores.backup, error)) {
      log.Error("saved progress " + stores.path + " cannot be used (" + problem + ") and cannot be moved aside (" +
                error + "); left as it is, progress will not be kept this session");
      return InMemory(std::move(stores));
    }
    log.Error("saved progress " + stores.path + " cannot be used (" + problem + "); moved it to " + stores.backup +
              " and started with defaults");
    // Tried once only: a second failure of whatever kind ends in memory, with backup still naming
    // the moved file.
    status = TryOpen(stores.path, log, sync, stores, problem);
    if (status == SqliteDatabase::Status::OK) return stores;
  }
  log.Error("saved progress " + stores.path + " cannot be opened (" + problem +
            "); progress will not be kept this session");
  return InMemory(std::move(stores));
}
