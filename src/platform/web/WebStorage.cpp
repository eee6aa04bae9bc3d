/*
 * Mounts a folder backed by IndexedDB and copies it out on request, one copy at a time. Mount
 * parks its callback in gReady; the script answers through SrStorageMounted, at once when mounting
 * throws, otherwise after the first read. Persist and Persisted go through Module.srStorage, which
 * exists only once Mount has run.
 */
#include "platform/web/WebStorage.h"

#include <emscripten/emscripten.h>

#include <utility>

namespace {

std::function<void(const std::string&)> gReady;

// The copy state lives on the JS side, where the file system's callbacks arrive.
EM_JS(void, SrMountPersistentFolder, (const char* folder), {
  var path = UTF8ToString(folder);
  var storage = Module.srStorage = {busy: false, again: false};
  storage.persist = function() {
    // Requests during a copy share one flag: three calls in a row make two copies, not three.
    if (storage.busy) {
      storage.again = true;
      return;
    }
    storage.busy = true;
    FS.syncfs(false, function(err) {
      if (err) console.warn('saved progress could not be stored in IndexedDB: ' + err);
      storage.busy = false;
      if (storage.again) {
        storage.again = false;
        storage.persist();
      }
    });
  };
  // Hidden covers a closed tab, a switch to another app and the screen going off.
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'hidden') storage.persist();
  });
  window.addEventListener('pagehide', function() { storage.persist(); });
  try {
    // Throws when the folder already exists, which does not hinder the mount.
    FS.mkdir(path);
  } catch (e) {
  }
  try {
    FS.mount(IDBFS, {}, path);
  } catch (e) {
    Module.ccall('SrStorageMounted', null, ['string'], ['cannot mount ' + path + ': ' + e]);
    return;
  }
  FS.syncfs(true, function(err) {
    Module.ccall('SrStorageMounted', null, ["string"], [err ? "cannot read IndexedDB: " + err : ""]);
  });
});

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void SrStorageMounted(const char* error) {
  // Emptied before the call, so the callback runs once and may itself call Mount again.
  if (auto ready = std::exchange(gReady, nullptr)) ready(error);
}

void WebStorage::Mount(const std::string& folder, std::function<void(const std::string& error)> ready) {
  gReady = std::move(ready);
  SrMountPersistentFolder(folder.c_str());
}

void WebStorage::Persist() {
  EM_ASM({
    if (Module.srStorage) Module.srStorage.persist();
  });
}

bool WebStorage::Persisted() {
  // Also true before Mount, and after a copy that failed.
  return EM_ASM_INT({ return Module.srStorage && (Module.srStorage.busy || Module.srStorage.again) ? 0 : 1; }) != 0;
}
