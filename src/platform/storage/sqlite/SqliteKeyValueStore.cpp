/*
 * Answers lookups from a map and sends each change on to the progress table. Load has to run
 * before the first SetInt, because it prepares the upsert that Write steps. SetInt changes the map
 * and calls the database's Save, which calls back into Write, now or again in a later retry.
 */
#include "platform/storage/sqlite/SqliteKeyValueStore.h"

#include "platform/storage/SortedKeys.h"

#include <sqlite3.h>

#include <climits>

#include "platform/core/Log.h"

SqliteKeyValueStore::SqliteKeyValueStore(std::shared_ptr<SqliteDatabase> database) : database_(std::move(database)) {
  database_->Attach(this);
}

// The database holds a plain pointer to this store and, being shared, may outlive it.
SqliteKeyValueStore::~SqliteKeyValueStore() { database_->Detach(this); }

bool SqliteKeyValueStore::Load(std::string& problem) {
  // Keys are always bound as parameters: a key is data, never part of the SQL text.
  if (!database_->Prepare("INSERT INTO progress(key, value) VALUES(?1, ?2) "
                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                          upsert_, problem))
    return false;
  SqliteStatement select;
  if (!database_->Prepare("SELECT key, value FROM progress", select, problem)) return false;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)),
                    size_t(sqlite3_column_bytes(select.get(), 0)));
    sqlite3_int64 value = sqlite3_column_int64(select.get(), 1);
    const bool whole = sqlite3_column_type(select.get(), 1) == SQLITE_INTEGER;
    // The range is checked before the cast to int: 2147483648, one above INT_MAX, is skipped here.
    if (!whole || value < INT_MIN || value > INT_MAX) {
      // One odd row is left in the file untouched and does not cost the rest of the progress.
      database_->log().Warning("saved progress " + database_->path() + ": value of \"" + key + "\" " +
                               (whole ? std::to_string(value) + " is outside the integer range" : "is not a whole number") +
                               "; ignored");
      continue;
    }
    values_[key] = int(value);
  }
  // Only SQLITE_DONE means the whole table was read; after an error the map may hold some of the
  // rows.
  if (rc != SQLITE_DONE) {
    problem = "cannot read saved progress: " + database_->ErrorText();
    return false;
  }
  return true;
}

bool SqliteKeyValueStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

int SqliteKeyValueStore::GetInt(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

int SqliteKeyValueStore::Write(const std::string& key) {
  sqlite3_stmt* s = upsert_.get();
  // SQLITE_STATIC makes SQLite use the key's bytes without a copy, so they must last until the
  // step is done.
  sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, 2, values_[key]);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc;
}

void SqliteKeyValueStore::SetInt(const std::string& key, int value) {
  // The map comes first, since Write takes the value from it.
  values_[key] = value;
  database_->Save(*this, key);
}

std::vector<std::string> SqliteKeyValueStore::Keys() const { return SortedKeys(values_); }
