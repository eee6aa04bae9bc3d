#pragma once
// Saved progress in the browser: a folder of the virtual file system backed by IndexedDB, and a
// journal of the changed keys in the page's local storage.
//
// The files live in memory while the page runs; Persist copies what changed into IndexedDB, which
// finishes some time later — too late for a tab closed right after a gem. So every write is also
// put in the journal at once: local storage is written before the call returns and outlives a
// closed tab. An entry leaves the journal once a copy into IndexedDB that started after it has
// finished. At the next start the journal is played over what IndexedDB held, each key's newest
// value winning (the journal keeps only the newest of each key).
#include <functional>
#include <string>

#include "platform/storage/BestRunStore.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/SettingsCache.h"

class WebStorage {
 public:
  // Mounts the folder and fills it from IndexedDB; ready runs when that is done, with an empty
  // error or the reason it failed (the folder is then an empty one in memory).
  static void Mount(const std::string& folder, std::function<void(const std::string& error)> ready);
  // Copies the folder's changes into IndexedDB. A request while a copy runs makes one more copy
  // after it, so the last write is always stored.
  static void Persist();
  // True when every requested copy has finished.
  static bool Persisted();

  // Puts a write into the journal (then Persist copies the files as before).
  static void JournalInt(const std::string& key, int value);
  static void JournalSetting(const std::string& key, const SettingValue& value);
  // A level's best run, whole (its bytes as base64): a few kilobytes, and only at a new best.
  static void JournalBestRun(const BestRun& run);
  // Writes what the journal holds into the stores (the files read from IndexedDB), then copies
  // them back; the number of keys replayed.
  static int Replay(KeyValueStore& store, SettingsCache& settings, BestRunStore* bestRuns = nullptr);
};

// On the page, Module.srStorage.handOver(done) finishes every copy, then closes the storage for
// good and calls done: from then on the journal and IndexedDB belong to another tab, whose newer
// saves this tab's older copy must never overwrite.
