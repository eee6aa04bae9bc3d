/*
 * Set overwrites the key's entry in the map that lookups read and also appends to a list that
 * keeps repeated writes.
 */
#include "platform/storage/MemorySettingsCache.h"

#include "platform/storage/SortedKeys.h"

void MemorySettingsCache::Set(const std::string& key, const SettingValue& value) {
  values_[key] = value;
  writes_.emplace_back(key, value);
}

const SettingValue* MemorySettingsCache::Find(const std::string& key) const { return FindIn(values_, key); }

std::vector<std::string> MemorySettingsCache::Keys() const { return SortedKeys(values_); }
