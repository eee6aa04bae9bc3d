#pragma once
// The settings cache on SQLite: each value is stored with its type ("bool", "int", "float",
// "string"), reads come from a copy in memory, every Set is committed before it returns unless the
// disk refuses it (SqliteDatabase::Save).
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/storage/SettingsCache.h"
#include "platform/storage/sqlite/SqliteDatabase.h"

class SqliteSettingsCache : public SettingsCache, private SqliteDatabase::Writer {
 public:
  explicit SqliteSettingsCache(std::shared_ptr<SqliteDatabase> database);
  ~SqliteSettingsCache() override;

  // Prepares the statements and reads every saved setting; false with the reason when the table
  // cannot be read.
  bool Load(std::string& problem);

  void Set(const std::string& key, const SettingValue& value) override;
  std::vector<std::string> Keys() const override;

 protected:
  const SettingValue* Find(const std::string& key) const override;

 private:
  int Write(const std::string& key) override;

  std::shared_ptr<SqliteDatabase> database_;
  SqliteStatement upsert_;
  std::unordered_map<std::string, SettingValue> values_;
};
