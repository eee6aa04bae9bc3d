#pragma once
// Saved progress in the browser: a folder of the virtual file system backed by IndexedDB. The
// files live in memory while the page runs; Persist copies what changed into IndexedDB. The game
// persists right after each store write and when the page is hidden, so a closed tab loses
// nothing.
#include <functional>
#include <string>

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
};
