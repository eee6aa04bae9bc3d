/*
 * Keeps integers in a hash map and appends every write, even of an unchanged value, to a log that
 * grows until ClearWrites.
 */
#include "platform/storage/MemoryKeyValueStore.h"

#include "platform/storage/SortedKeys.h"

bool MemoryKeyValueStore::HasKey(const std::string& key) const { return values_.count(key) != 0; }

int MemoryKeyValueStore::GetInt(const std::string& key, int fallback) const {
  // Looking up with find adds no entry, so reading a missing key leaves HasKey and Keys unchanged.
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

void MemoryKeyValueStore::SetInt(const std::string& key, int value) {
  values_[key] = value;
  writes_.emplace_back(key, value);
}

std::vector<std::string> MemoryKeyValueStore::Keys() const { return SortedKeys(values_); }
