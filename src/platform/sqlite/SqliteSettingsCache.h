#pragma once
// The settings cache on SQLite: each value is stored with its type ("bool", "int", "float",
// "string"), reads come from a copy in memory, every Set is committed before it returns.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/SettingsCache.h"
#include "platform/sqlite/SqliteDatabase.h"

class SqliteSettingsCache : public SettingsCache {
 public:
  explicit SqliteSettingsCache(std::shared_ptr<SqliteDatabase> database);

  // Prepares the statements and reads every saved setting; false with the reason when the table
  // cannot be read.
  bool Load(std::string& problem);

  void Set(const std::string& key, const SettingValue& value) override;
  bool Has(const std::string& key) const override;
  bool GetBool(const std::string& key, bool fallback = false) const override;
  int GetInt(const std::string& key, int fallback = 0) const override;
  float GetFloat(const std::string& key, float fallback = 0.0f) const override;
  std::string GetString(const std::string& key, const std::string& fallback = "") const override;
  std::vector<std::string> Keys() const override;
  bool Get(const std::string& key, SettingValue& out) const override;

 private:
  template <typename T>
  T Read(const std::string& key, const T& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const T* value = std::get_if<T>(&it->second);
    return value ? *value : fallback;
  }

  std::shared_ptr<SqliteDatabase> database_;
  SqliteStatement upsert_;
  std::unordered_map<std::string, SettingValue> values_;
};
