#pragma once
// A settings cache kept in memory only: for tests, and the fallback when no saved file can be used.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/storage/SettingsCache.h"

class MemorySettingsCache : public SettingsCache {
 public:
  void Set(const std::string& key, const SettingValue& value) override;
  std::vector<std::string> Keys() const override;

  const std::unordered_map<std::string, SettingValue>& values() const { return values_; }
  const std::vector<std::pair<std::string, SettingValue>>& writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 protected:
  const SettingValue* Find(const std::string& key) const override;

 private:
  std::unordered_map<std::string, SettingValue> values_;
  std::vector<std::pair<std::string, SettingValue>> writes_;
};
