/*
 * Keeps typed settings in a map and mirrors each change into the settings table as a type name and
 * a value. Load prepares the upsert and fills the map through ReadRow, so it has to run before the
 * first Set. Set updates the map and calls the database's Save, which calls Write back with the
 * key alone; TypeName and ReadRow must agree on the type names.
 */
#include "platform/storage/sqlite/SqliteSettingsCache.h"

#include "platform/storage/SortedKeys.h"

#include <sqlite3.h>

#include <climits>
#include <optional>

#include "platform/core/Log.h"

namespace {

// The cases follow the order of the alternatives in SettingValue. The names are stored in the
// file, so changing either would make saved rows unreadable or give them another type.
const char* TypeName(const SettingValue& value) {
  switch (value.index()) {
    case 0: return "bool";
    case 1: return "int";
    case 2: return "float";
    default: return "string";
  }
}

// A row back into a value, or nothing when its type and stored value do not agree.
std::optional<SettingValue> ReadRow(sqlite3_stmt* s) {
  std::string type(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), size_t(sqlite3_column_bytes(s, 1)));
  int column = sqlite3_column_type(s, 2);
  if (type == "bool" || type == "int") {
    if (column != SQLITE_INTEGER) return std::nullopt;
    sqlite3_int64 v = sqlite3_column_int64(s, 2);
    if (type == "bool") {
      // SQLite has no bool of its own: Write stores 0 or 1, and a row holding 2 is refused.
      if (v != 0 && v != 1) return std::nullopt;
      return SettingValue(v == 1);
    }
    if (v < INT_MIN || v > INT_MAX) return std::nullopt;
    return SettingValue(int(v));
  }
  if (type == "float") {
    if (column != SQLITE_FLOAT && column != SQLITE_INTEGER) return std::nullopt;
    // Write widened the float to a double, which is exact, so narrowing it here gives back the
    // same float.
    return SettingValue(float(sqlite3_column_double(s, 2)));
  }
  if (type == "string") {
    if (column != SQLITE_TEXT) return std::nullopt;
    return SettingValue(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                                    size_t(sqlite3_column_bytes(s, 2))));
  }
  return std::nullopt;
}

}  // namespace

SqliteSettingsCache::SqliteSettingsCache(std::shared_ptr<SqliteDatabase> database) : database_(std::move(database)) {
  database_->Attach(this);
}

SqliteSettingsCache::~SqliteSettingsCache() { database_->Detach(this); }

bool SqliteSettingsCache::Load(std::string& problem) {
  // The type is updated with the value, so a key that held an int can later hold a string.
  if (!database_->Prepare("INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                          upsert_, problem))
    return false;
  SqliteStatement select;
  if (!database_->Prepare("SELECT key, type, value FROM settings", select, problem)) return false;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)),
                    size_t(sqlite3_column_bytes(select.get(), 0)));
    std::optional<SettingValue> value = ReadRow(select.get());
    if (!value) {
      database_->log().Warning("saved settings " + database_->path() + ": value of \"" + key +
                               "\" does not match its type; ignored");
      // The row stays in the file, and the key counts as missing until a Set replaces it.
      continue;
    }
    values_[key] = std::move(*value);
  }
  if (rc != SQLITE_DONE) {
    problem = "cannot read saved settings: " + database_->ErrorText();
    return false;
  }
  return true;
}

void SqliteSettingsCache::Set(const std::string& key, const SettingValue& value) {
  values_[key] = value;
  database_->Save(*this, key);
}

int SqliteSettingsCache::Write(const std::string& key) {
  const SettingValue& value = values_[key];
  sqlite3_stmt* s = upsert_.get();
  sqlite3_bind_text(s, 1, key.data(), int(key.size()), SQLITE_STATIC);
  sqlite3_bind_text(s, 2, TypeName(value), -1, SQLITE_STATIC);
  if (const bool* b = std::get_if<bool>(&value))
    sqlite3_bind_int(s, 3, *b ? 1 : 0);
  else if (const int* i = std::get_if<int>(&value))
    sqlite3_bind_int(s, 3, *i);
  else if (const float* f = std::get_if<float>(&value))
    sqlite3_bind_double(s, 3, double(*f));
  else {
    const auto& text = std::get<std::string>(value);
    // These bytes belong to the map's entry, which nothing changes before the step below.
    sqlite3_bind_text(s, 3, text.data(), int(text.size()), SQLITE_STATIC);
  }
  int rc = sqlite3_step(s);
  // The statement is reused for every key, so it is reset and lets go of the bound pointers before
  // they can become stale; rc already holds the step's own result.
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  return rc;
}

const SettingValue* SqliteSettingsCache::Find(const std::string& key) const { return FindIn(values_, key); }

std::vector<std::string> SqliteSettingsCache::Keys() const { return SortedKeys(values_); }
