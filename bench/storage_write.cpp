// One saved-progress write: SetInt of a changing value on the SQLite store in a fresh temporary
// folder, committed before it returns. Target: below 50 microseconds with the shipped settings
// (write-ahead log, synchronous NORMAL). The FULL case shows what a sync on every write would cost.
//
// And the open at start-up of a save as a player has it after a while of play: the whole open
// (checks and loading), and what the full integrity check costs over the quick one on a fresh
// connection to the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/Log.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/SettingsCache.h"
#include "platform/storage/sqlite/SqliteStores.h"

namespace {

struct TempFolder {
  std::string path;
  TempFolder() {
    char pattern[] = "/tmp/squish-bench-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

SqliteStores Open(const TempFolder& folder, Log& log, SqliteDatabase::Sync sync, benchmark::State& state) {
  log.SetStderr(false);
  log.SetCapture(true);
  SqliteStores stores = OpenSqliteStores(folder.path, log, sync);
  if (!stores.persistent) state.SkipWithError("the SQLite store did not open");
  // A few keys besides the one written, as in a real save.
  for (int i = 0; i < 40; ++i) stores.store->SetInt(std::to_string(i) + "_level", 1);
  return stores;
}

void BM_StoreSetInt(benchmark::State& state, SqliteDatabase::Sync sync) {
  TempFolder folder;
  Log log;
  SqliteStores stores = Open(folder, log, sync, state);
  int value = 0;
  for (auto _ : state) stores.store->SetInt("gemsCount", ++value);
  if (stores.store->GetInt("gemsCount") != value) state.SkipWithError("value not kept");
  if (!log.captured().empty()) state.SkipWithError(log.captured().front().c_str());
}

void BM_SettingsSetBool(benchmark::State& state) {
  TempFolder folder;
  Log log;
  SqliteStores stores = Open(folder, log, SqliteDatabase::Sync::NORMAL, state);
  bool on = false;
  for (auto _ : state) stores.settings->Set("vibration", on = !on);
  if (!log.captured().empty()) state.SkipWithError(log.captured().front().c_str());
}

void BM_StoreGetInt(benchmark::State& state) {
  TempFolder folder;
  Log log;
  SqliteStores stores = Open(folder, log, SqliteDatabase::Sync::NORMAL, state);
  stores.store->SetInt("gemsCount", 50);
  for (auto _ : state) benchmark::DoNotOptimize(stores.store->GetInt("gemsCount"));
}

// A closed save of a player some way in: the counters and switches, a dozen skins, baits of 40
// levels.
void MakeTypicalSave(const TempFolder& folder, benchmark::State& state) {
  Log log;
  log.SetStderr(false);
  SqliteStores stores = OpenSqliteStores(folder.path, log);
  if (!stores.persistent) state.SkipWithError("the SQLite store did not open");
  for (const char* key : {"Level", "gemsCount", "currentSkin", "isHaptic", "isSound", "isMusic"})
    stores.store->SetInt(key, 1);
  for (int i = 0; i < 12; ++i) stores.store->SetInt("Classic Skin" + std::to_string(i) + "_SKIN", 1);
  for (int i = 0; i < 40; ++i) stores.store->SetInt(std::to_string(i) + "_level", 1);
  for (int i = 0; i < 200; ++i) stores.store->SetInt("gemsCount", i);
  stores.settings->Set("no_ads", false);
  stores.settings->Set("vibration", true);
}

void BM_OpenSave(benchmark::State& state) {
  TempFolder folder;
  MakeTypicalSave(folder, state);
  Log log;
  log.SetStderr(false);
  log.SetCapture(true);
  for (auto _ : state) {
    SqliteStores stores = OpenSqliteStores(folder.path, log);
    benchmark::DoNotOptimize(stores.store->GetInt("gemsCount"));
  }
  if (!log.captured().empty()) state.SkipWithError(log.captured().front().c_str());
}

// The check alone, its pages read afresh each time (the connection's cache emptied), as a
// start-up reads them.
void BM_SaveCheck(benchmark::State& state, const char* check) {
  TempFolder folder;
  MakeTypicalSave(folder, state);
  std::string path = folder.path + "/" + PROGRESS_FILE_NAME;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, check, -1, &statement, nullptr);
  for (auto _ : state) {
    sqlite3_db_release_memory(db);
    if (sqlite3_step(statement) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) != "ok")
      state.SkipWithError("the save did not pass the check");
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_OpenSave)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveCheck, quick_check, "PRAGMA quick_check")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveCheck, integrity_check, "PRAGMA integrity_check")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StoreSetInt, synchronous_normal, SqliteDatabase::Sync::NORMAL)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StoreSetInt, synchronous_full, SqliteDatabase::Sync::FULL)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(BM_SettingsSetBool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreGetInt);

BENCHMARK_MAIN();
