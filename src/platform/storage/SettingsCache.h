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
  bool Has(const std::string& key) const { return Find(key) != nullptr; }
  // A bool stored under key; fallback when missing or of another type.
  bool GetBool(const std::string& key, bool fallback = false) const { return Read(key, fallback); }
  int GetInt(const std::string& key, int fallback = 0) const { return Read(key, fallback); }
  float GetFloat(const std::string& key, float fallback = 0.0f) const { return Read(key, fallback); }
  std::string GetString(const std::string& key, const std::string& fallback = "") const { return Read(key, fallback); }
  // Every stored key, sorted, and the typed value of one; false when it is missing.
  virtual std::vector<std::string> Keys() const = 0;
  bool Get(const std::string& key, SettingValue& out) const {
    const SettingValue* value = Find(key);
    if (value) out = *value;
    return value != nullptr;
  }

 protected:
  // The value stored under key, or nullptr.
  virtual const SettingValue* Find(const std::string& key) const = 0;

 private:
  template <typename T>
  T Read(const std::string& key, const T& fallback) const {
    const SettingValue* value = Find(key);
    const T* typed = value ? std::get_if<T>(value) : nullptr;
    return typed ? *typed : fallback;
  }
};
