/*
 * Keeps best runs in a SQLite table, with a copy in memory that answers every read. Load checks
 * the table's shape, prepares the upsert and reads the rows, skipping those that fail validation.
 * Put and SetRecording change the copy first, then pass the level as a text key to the database's
 * Save; Write turns such a key back into a run and stores its row. inFile_ decides whether changes
 * go to the database at all: when the table cannot be used, the store goes on in memory alone.
 */
#include "platform/storage/sqlite/SqliteBestRunStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/core/Log.h"

namespace {

constexpr const char* CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS bestRuns(level INTEGER PRIMARY KEY NOT NULL, gems INTEGER NOT NULL, "
    "timeMs INTEGER NOT NULL, skin TEXT NOT NULL, levelHash INTEGER NOT NULL, path BLOB NOT NULL, "
    "recording TEXT NOT NULL DEFAULT '')";
// The order matters: it is compared with the table's own column order, and its indexes match the
// column numbers ReadRun uses, so an error names the right column.
const std::vector<std::string> COLUMNS = {"level", "gems", "timeMs", "skin", "levelHash", "path", "recording"};

std::string Text(sqlite3_stmt* s, int column) {
  // The text is fetched before its byte count, since fetching may convert the value and change its
  // length. Building from the count keeps embedded zero bytes.
  const unsigned char* text = sqlite3_column_text(s, column);
  return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(s, column))) : "";
}

// An int column of a row, or the reason it is none.
bool WholeNumber(sqlite3_stmt* s, int column, long long lo, long long hi, long long& out, std::string& why) {
  // SQLite can hold a value of another type in an INTEGER column, and sqlite3_column_int64 would
  // quietly convert it, so the stored type is checked first.
  if (sqlite3_column_type(s, column) != SQLITE_INTEGER) {
    why = COLUMNS[size_t(column)] + " is not a whole number";
    return false;
  }
  out = sqlite3_column_int64(s, column);
  if (out < lo || out > hi) {
    why = COLUMNS[size_t(column)] + " " + std::to_string(out) + " is outside " + std::to_string(lo) + ".." +
          std::to_string(hi);
    return false;
  }
  return true;
}

// One row as a run, or the reason it cannot be one.
bool ReadRun(sqlite3_stmt* s, BestRun& run, std::string& why) {
  long long level = 0, gems = 0, time = 0, hash = 0;
  if (!WholeNumber(s, 0, 0, INT_MAX, level, why)) return false;
  run.level = int(level);
  if (!WholeNumber(s, 1, 0, INT_MAX, gems, why) || !WholeNumber(s, 2, 0, INT_MAX, time, why) ||
      !WholeNumber(s, 4, LLONG_MIN, LLONG_MAX, hash, why))
    return false;
  if (sqlite3_column_type(s, 3) != SQLITE_TEXT) {
    why = "skin is not text";
    return false;
  }
  if (sqlite3_column_type(s, 5) != SQLITE_BLOB) {
    why = "path is not a blob";
    return false;
  }
  // NULL is accepted here and becomes an empty recording through Text.
  const int recordingType = sqlite3_column_type(s, 6);
  if (recordingType != SQLITE_TEXT && recordingType != SQLITE_NULL) {
    why = "recording is not text";
    return false;
  }
  // Sizes are checked before the copies below, so an oversized row is refused without its contents
  // being copied into the run.
  const size_t pathBytes = size_t(sqlite3_column_bytes(s, 5));
  if (pathBytes > BestRunStore::MAX_PATH_BYTES) {
    why = "path of " + std::to_string(pathBytes) + " bytes is over the bound of " +
          std::to_string(BestRunStore::MAX_PATH_BYTES);
    return false;
  }
  const size_t recordingBytes = size_t(sqlite3_column_bytes(s, 6));
  if (recordingBytes > BestRunStore::MAX_RECORDING_BYTES) {
    why = "recording of " + std::to_string(recordingBytes) + " bytes is over the bound of " +
          std::to_string(BestRunStore::MAX_RECORDING_BYTES);
    return false;
  }
  run.gems = int(gems);
  run.timeMs = int(time);
  run.levelHash = hash;
  run.skin = Text(s, 3);
  const void* blob = sqlite3_column_blob(s, 5);
  // SQLite returns a null pointer for a zero-length blob, and a string must not be built from one.
  run.path = blob ? std::string(static_cast<const char*>(blob), pathBytes) : std::string();
  run.recording = Text(s, 6);
  return true;
}

}  // namespace

SqliteBestRunStore::SqliteBestRunStore(std::shared_ptr<SqliteDatabase> database) : database_(std::move(database)) {
  // The database is given a plain pointer to this store, so the destructor has to detach it; the
  // shared pointer keeps the database alive until then.
  database_->Attach(this);
}

SqliteBestRunStore::~SqliteBestRunStore() { database_->Detach(this); }

void SqliteBestRunStore::Load() {
  std::string problem;
  if (!ReadRows(problem)) {
    // ReadRows can fail after some rows are already in, so they are dropped rather than left as a
    // partial list.
    runs_.clear();
    inFile_ = false;
    database_->log().Warning("saved progress " + database_->path() + ": best runs cannot be kept in it (" + problem +
                             "); the other progress is untouched, and best runs last for this session only");
  }
}

bool SqliteBestRunStore::ReadRows(std::string& problem) {
  sqlite3* db = database_->handle();
  // A file that cannot be written keeps what it has: without the table, it has no runs.
  if (!database_->readOnly()) {
    char* message = nullptr;
    if (sqlite3_exec(db, CREATE_TABLE, nullptr, nullptr, &message) != SQLITE_OK) {
      // SQLite may leave message null, for which the connection's own error text stands in;
      // sqlite3_free accepts null.
      problem = std::string("cannot add the table ") + TABLE + ": " + (message ? message : database_->ErrorText());
      sqlite3_free(message);
      return false;
    }
  }
  std::vector<std::string> names;
  {
    SqliteStatement info;
    if (!database_->Prepare("SELECT name FROM pragma_table_info('bestRuns') ORDER BY cid", info, problem)) return false;
    while (sqlite3_step(info.get()) == SQLITE_ROW) names.push_back(Text(info.get(), 0));
  }
  if (names.empty() && database_->readOnly()) return true;  // an older file, opened read-only
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so one with other names or
  // another order is caught here. Types are not compared; ReadRun checks them row by row.
  if (names != COLUMNS) {
    problem = std::string("its table ") + TABLE + " has other columns";
    return false;
  }
  // One statement serves new and beaten runs: a level already in the table has its other six
  // columns overwritten. Parameters ?1 to ?7 follow the order in which Write binds them.
  if (!database_->Prepare("INSERT INTO bestRuns(level, gems, timeMs, skin, levelHash, path, recording) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(level) DO UPDATE SET gems = excluded.gems, "
                          "timeMs = excluded.timeMs, skin = excluded.skin, levelHash = excluded.levelHash, "
                          "path = excluded.path, recording = excluded.recording",
                          upsert_, problem))
    return false;
  SqliteStatement select;
  if (!database_->Prepare("SELECT level, gems, timeMs, skin, levelHash, path, recording FROM bestRuns ORDER BY level",
                          select, problem))
    return false;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    BestRun run;
    std::string why;
    // Describe takes an int, so a 64-bit level is clamped for the log line: 3000000000 is named as
    // level = 2147483647. A level that is no integer is quoted as text instead.
    if (!ReadRun(select.get(), run, why)) {
      // The row stays in the file as it is; the next finished run of its level replaces it.
      const std::string which = sqlite3_column_type(select.get(), 0) == SQLITE_INTEGER
                                    ? Describe(int(std::clamp<sqlite3_int64>(sqlite3_column_int64(select.get(), 0),
                                                                             INT_MIN, INT_MAX)))
                                    : std::string("a best run (table bestRuns, level \"") + Text(select.get(), 0) +
                                          "\", in " + database_->path() + ")";
      database_->log().Warning(which + ": " + why + "; ignored");
      continue;
    }
    runs_[run.level] = std::move(run);
  }
  // The loop ends on any result but a row; only SQLITE_DONE means that the whole table was read.
  if (rc != SQLITE_DONE) {
    problem = "cannot read the table bestRuns: " + database_->ErrorText();
    return false;
  }
  // Set only after the statement is prepared and all rows are read, as it lets Put and
  // SetRecording call Save.
  inFile_ = true;
  return true;
}

std::string SqliteBestRunStore::Describe(int level) const {
  // Widened before adding 1, because INT_MAX, which the clamp in ReadRows can pass, would overflow
  // an int.
  return "best run of level " + std::to_string(static_cast<long long>(level) + 1) + " (table bestRuns, level = " +
         std::to_string(level) + ", in " + database_->path() + ")";
}

bool SqliteBestRunStore::Get(int level, BestRun& out) const {
  auto it = runs_.find(level);
  if (it == runs_.end()) return false;
  out = it->second;
  return true;
}

bool SqliteBestRunStore::Put(const BestRun& run) {
  if (!WithinBounds(run)) return false;
  // Memory is updated before Save is called, because Write takes the row's values from runs_. The
  // result reports the bounds check alone.
  runs_[run.level] = run;
  if (inFile_) database_->Save(*this, std::to_string(run.level));
  return true;
}

bool SqliteBestRunStore::SetRecording(int level, const std::string& text) {
  auto it = runs_.find(level);
  if (it == runs_.end() || text.size() > MAX_RECORDING_BYTES) return false;
  // Only the recording changes here, but Write stores the level's whole row again.
  it->second.recording = text;
  if (inFile_) database_->Save(*this, std::to_string(level));
  return true;
}

std::vector<int> SqliteBestRunStore::Levels() const {
  std::vector<int> levels;
  for (const auto& [level, run] : runs_) levels.push_back(level);
  return levels;
}

int SqliteBestRunStore::Write(const std::string& key) {
  // The key must name a level present in runs_: indexing would insert an empty run for a missing
  // one.
  const BestRun& run = runs_[std::atoi(key.c_str())];
  sqlite3_stmt* s = upsert_.get();
  sqlite3_bind_int(s, 1, run.level);
  sqlite3_bind_int(s, 2, run.gems);
  sqlite3_bind_int(s, 3, run.timeMs);
  // SQLITE_STATIC makes SQLite use the string's memory without copying it, so the run must stay
  // unchanged until the step is done.
  sqlite3_bind_text(s, 4, run.skin.data(), int(run.skin.size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, 5, run.levelHash);
  // A zero-length blob still binds as a blob, not as NULL.
  sqlite3_bind_blob(s, 6, run.path.empty() ? "" : run.path.data(), int(run.path.size()), SQLITE_STATIC);
  sqlite3_bind_text(s, 7, run.recording.data(), int(run.recording.size()), SQLITE_STATIC);
  int rc = sqlite3_step(s);
  // The step's result is kept in rc, as the reset has one of its own. Resetting readies the shared
  // statement for the next row, and clearing drops its pointers into the run.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc;
}
