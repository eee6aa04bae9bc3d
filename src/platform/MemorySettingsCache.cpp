/*
 * Stores settings in a map and logs every write beside it. The typed getters share one template,
 * Read, which picks the type from the fallback passed in.
 */
#include "platform/MemorySettingsCache.h"

#include "platform/SortedKeys.h"

void MemorySettingsCache::Set(const std::string& key, const SettingValue& value) {
  // Setting a key twice keeps only the last value here, but leaves two entries in the log, even
  // when the values are equal.
  values_[key] = value;
  writes_.emplace_back(key, value);
}

bool MemorySettingsCache::Has(const std::string& key) const { return values_.count(key) != 0; }

bool MemorySettingsCache::GetBool(const std::string& key, bool fallback) const { return Read(key, fallback); }

int MemorySettingsCache::GetInt(const std::string& key, int fallback) const { return Read(key, fallback); }

float MemorySettingsCache::GetFloat(const std::string& key, float fallback) const { return Read(key, fallback); }

std::string MemorySettingsCache::GetString(const std::string& key, const std::string& fallback) const {
  return Read(key, fallback);
}

std::vector<std::string> MemorySettingsCache::Keys() const { return SortedKeys(values_); }

bool MemorySettingsCache::Get(const std::string& key, SettingValue& out) const { return FindValue(values_, key, out); }
