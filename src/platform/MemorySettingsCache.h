/*
 * Keeps two records: the current value of each key, and the list of writes in the order they were
 * made. Reads use only the first, so the log can be cleared at any time without changing a
 * setting.
 */
#pragma once
// A settings cache kept in memory only: for tests, and the fallback when no saved file can be used.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/SettingsCache.h"

class MemorySettingsCache : public SettingsCache {
 public:
  void Set(const std::string& key, const SettingValue& value) override;
  bool Has(const std::string& key) const override;
  bool GetBool(const std::string& key, bool fallback = false) const override;
  int GetInt(const std::string& key, int fallback = 0) const override;
  float GetFloat(const std::string& key, float fallback = 0.0f) const override;
  std::string GetString(const std::string& key, const std::string& fallback = "") const override;
  std::vector<std::string> Keys() const override;
  bool Get(const std::string& key, SettingValue& out) const override;

  const std::unordered_map<std::string, SettingValue>& values() const { return values_; }
  const std::vector<std::pair<std::string, SettingValue>>& writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 private:
  // Returns the fallback both for a missing key and for a value stored as another type. Nothing is
  // converted: an int 1 read through GetBool gives the fallback, not true.
  template <typename T>
  T Read(const std::string& key, const T& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const T* value = std::get_if<T>(&it->second);
    return value ? *value : fallback;
  }

  // Has no fixed order, which is why Keys goes through SortedKeys.
  std::unordered_map<std::string, SettingValue> values_;
  std::vector<std::pair<std::string, SettingValue>> writes_;
};
