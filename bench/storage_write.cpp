// One saved-progress write: SetInt of a changing value on the SQLite store in a fresh temporary
// folder, committed before it returns. Target: below 50 microseconds with the shipped settings
// (write-ahead log, synchronous NORMAL). The FULL case shows what a sync on every write would cost.
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_CAPTURE(BM_StoreSetInt, synchronous_normal, SqliteDatabase::Sync::NORMAL)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StoreSetInt, synchronous_full, SqliteDatabase::Sync::FULL)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(BM_SettingsSetBool)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreGetInt);

BENCHMARK_MAIN();
