#pragma once
// Opening the saved progress for the game: the stores over one database file, progress.db in the
// data folder (the key-value store, the settings cache and the levels' best runs). A damaged file is moved aside (never deleted) and the game starts with defaults; a
// sound file that cannot be written is played from, read-only; a file another copy of the game
// holds is played from a copy, read-only; when no file can be used at all, the stores are in
// memory for this session.
#include <memory>
#include <string>

#include "platform/storage/BestRunStore.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/SettingsCache.h"
#include "platform/storage/sqlite/SqliteDatabase.h"

class Log;

struct SqliteStores {
  std::unique_ptr<KeyValueStore> store;
  std::unique_ptr<SettingsCache> settings;
  std::unique_ptr<BestRunStore> bestRuns;
  bool persistent = false;  // false: in memory or read-only, nothing will be kept
  bool inUse = false;       // another copy of the game has the file open (the stores are not persistent)
  std::string path;         // the database file
  std::string backup;       // where a damaged file was moved, when one was
};

constexpr const char* PROGRESS_FILE_NAME = "progress.db";

// Every problem is one line in log, which must outlive the stores (the world's log does). The
// stores take no more than about ten microseconds a write; see bench/storage_write.cpp.
SqliteStores OpenSqliteStores(const std::string& folder, Log& log,
                              SqliteDatabase::Sync sync = SqliteDatabase::Sync::NORMAL);

// Renames the file (and its write-ahead log) to "<path>.damaged-<date>-<time>", adding "-2", "-3"
// ... when that name is taken, so an earlier backup is never overwritten. False with the reason
// when it cannot.
bool MoveDamagedAside(const std::string& path, std::string& backup, std::string& error);
