#include "platform/web/WebStorage.h"

#include "platform/storage/BestRunText.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

std::function<void(const std::string&)> gReady;
// The stores a replay writes into, while it runs.
KeyValueStore* gReplayStore = nullptr;
SettingsCache* gReplaySettings = nullptr;
BestRunStore* gReplayBestRuns = nullptr;
int gReplayed = 0;

// The copy state and the journal live on the JS side, where the file system's callbacks arrive.
// The journal is read and written whole at every change, never cached: a tab that is going away
// may still finish a copy and trim the journal after the next tab has added to it.
EM_JS(void, SrMountPersistentFolder, (const char* folder), {
  var path = UTF8ToString(folder);
  var JOURNAL = 'squish-run-journal';
  var storage = Module.srStorage = {busy: false, again: false, closed: false, journalBroken: false};
  storage.readJournal = function() {
    try {
      var text = localStorage.getItem(JOURNAL);
      var journal = text ? JSON.parse(text) : null;
      if (journal && typeof journal.seq === 'number' && journal.keys && typeof journal.keys === 'object') return journal;
    } catch (e) {
    }
    return {seq: 0, keys: {}};
  };
  storage.writeJournal = function(journal) {
    try {
      if (Object.keys(journal.keys).length === 0)
        localStorage.removeItem(JOURNAL);
      else
        localStorage.setItem(JOURNAL, JSON.stringify(journal));
      return true;
    } catch (e) {
      if (!storage.journalBroken) console.warn('saved progress: no journal in local storage (' + e + '); a tab closed at once may lose the last change');
      storage.journalBroken = true;
      return false;
    }
  };
  storage.journal = function(key, type, value) {
    if (storage.closed) return;
    var journal = storage.readJournal();
    journal.seq += 1;
    journal.keys[key] = {n: journal.seq, t: type, v: value};
    storage.writeJournal(journal);
  };
  storage.persist = function() {
    if (storage.closed) return;
    if (storage.busy) {
      storage.again = true;
      return;
    }
    storage.busy = true;
    // Every entry up to here is in the files this copy takes.
    var upTo = storage.readJournal().seq;
    FS.syncfs(false, function(err) {
      if (err) {
        console.warn('saved progress could not be stored in IndexedDB: ' + err);
      } else {
        var journal = storage.readJournal();
        for (var key in journal.keys)
          if (journal.keys[key].n <= upTo) delete journal.keys[key];
        storage.writeJournal(journal);
      }
      storage.busy = false;
      if (storage.again) {
        storage.again = false;
        storage.persist();
      }
    });
  };
  storage.handOver = function(done) {
    storage.persist();
    var wait = function() {
      if (storage.busy || storage.again) return setTimeout(wait, 10);
      storage.closed = true;
      done();
    };
    wait();
  };
  // Every key of the journal into the stores, in the order written.
  storage.replay = function() {
    var journal = storage.readJournal();
    var keys = Object.keys(journal.keys).sort(function(a, b) { return journal.keys[a].n - journal.keys[b].n; });
    keys.forEach(function(key) {
      var e = journal.keys[key];
      Module.ccall('SrReplayEntry', null, ['string', 'string', 'string'], [key, String(e.t), String(e.v)]);
    });
  };
  // Hidden covers a closed tab, a switch to another app and the screen going off.
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'hidden') storage.persist();
  });
  window.addEventListener('pagehide', function() { storage.persist(); });
  try {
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

EM_JS(void, SrJournal, (const char* key, const char* type, const char* value), {
  if (Module.srStorage) Module.srStorage.journal(UTF8ToString(key), UTF8ToString(type), UTF8ToString(value));
});

// Journal keys: the store a value belongs to, then its key.
constexpr const char* INT_PREFIX = "kv:";
constexpr const char* SETTING_PREFIX = "settings:";
constexpr const char* BEST_RUN_PREFIX = "run:";

bool StartsWith(const std::string& s, const char* prefix, std::string& rest) {
  std::string p(prefix);
  if (s.compare(0, p.size(), p) != 0) return false;
  rest = s.substr(p.size());
  return true;
}

bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') return false;
  out = int(v);
  return true;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void SrStorageMounted(const char* error) {
  // Emptied before the call, so the callback runs once and may itself call Mount again.
  if (auto ready = std::exchange(gReady, nullptr)) ready(error);
}

// One journal entry into the stores of the running replay; entries it cannot read are left out.
extern "C" EMSCRIPTEN_KEEPALIVE void SrReplayEntry(const char* journalKey, const char* type, const char* text) {
  std::string key, value = text, kind = type;
  int number = 0;
  if (gReplayStore && StartsWith(journalKey, INT_PREFIX, key)) {
    if (!ParseInt(value, number)) return;
    gReplayStore->SetInt(key, number);
  } else if (gReplaySettings && StartsWith(journalKey, SETTING_PREFIX, key)) {
    if (kind == "b" && ParseInt(value, number))
      gReplaySettings->Set(key, number != 0);
    else if (kind == "i" && ParseInt(value, number))
      gReplaySettings->Set(key, number);
    else if (kind == "f")
      gReplaySettings->Set(key, std::strtof(value.c_str(), nullptr));
    else if (kind == "s")
      gReplaySettings->Set(key, value);
    else
      return;
  } else if (gReplayBestRuns && StartsWith(journalKey, BEST_RUN_PREFIX, key)) {
    BestRun run;
    if (!ParseInt(key, run.level) || run.level < 0 || !BestRunText::Read(value, run) || !gReplayBestRuns->Put(run)) return;
  } else {
    return;
  }
  ++gReplayed;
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

namespace {

// One entry of either store: its value as the journal writes it, a type letter and text.
void Journal(const char* prefix, const std::string& key, const SettingValue& value) {
  std::string type, text;
  if (const bool* b = std::get_if<bool>(&value)) {
    type = "b";
    text = *b ? "1" : "0";
  } else if (const int* i = std::get_if<int>(&value)) {
    type = "i";
    text = std::to_string(*i);
  } else if (const float* f = std::get_if<float>(&value)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(*f));
    type = "f";
    text = buffer;
  } else {
    type = "s";
    text = std::get<std::string>(value);
  }
  SrJournal((prefix + key).c_str(), type.c_str(), text.c_str());
}

}  // namespace

void WebStorage::JournalInt(const std::string& key, int value) { Journal(INT_PREFIX, key, value); }

void WebStorage::JournalSetting(const std::string& key, const SettingValue& value) {
  Journal(SETTING_PREFIX, key, value);
}

void WebStorage::JournalBestRun(const BestRun& run) {
  SrJournal((BEST_RUN_PREFIX + std::to_string(run.level)).c_str(), "r", BestRunText::Write(run).c_str());
}

int WebStorage::Replay(KeyValueStore& store, SettingsCache& settings, BestRunStore* bestRuns) {
  gReplayStore = &store;
  gReplaySettings = &settings;
  gReplayBestRuns = bestRuns;
  gReplayed = 0;
  EM_ASM({
    if (Module.srStorage) Module.srStorage.replay();
  });
  gReplayStore = nullptr;
  gReplaySettings = nullptr;
  gReplayBestRuns = nullptr;
  if (gReplayed > 0) Persist();
  return gReplayed;
}
