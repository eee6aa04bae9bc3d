#pragma once
// The keys of a map, sorted, for listings that must not depend on hashing order.
#include <algorithm>
#include <string>
#include <vector>

template <class Map>
std::vector<std::string> SortedKeys(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

template <class Map, class Value>
bool FindValue(const Map& map, const std::string& key, Value& out) {
  auto it = map.find(key);
  if (it == map.end()) return false;
  out = it->second;
  return true;
}
