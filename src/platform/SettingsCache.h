#pragma once
// The persistent cache of typed settings (bools, ints, floats, strings) under string keys.
#include <string>
#include <variant>
#include <vector>

using SettingValue = std::variant<bool, int, float, std::string>;

class SettingsCache {
 public:
  virtual ~SettingsCache() = default;
  virtual void Set(const std::string& key, const SettingValue& value) = 0;
  virtual bool Has(const std::string& key) const = 0;
  // A bool stored under key; fallback when missing or of another type.
  virtual bool GetBool(const std::string& key, bool fallback = false) const = 0;
  virtual int GetInt(const std::string& key, int fallback = 0) const = 0;
  virtual float GetFloat(const std::string& key, float fallback = 0.0f) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& fallback = "") const = 0;
  // Every stored key, sorted, and the typed value of one; false when it is missing.
  virtual std::vector<std::string> Keys() const = 0;
  virtual bool Get(const std::string& key, SettingValue& out) const = 0;
};
