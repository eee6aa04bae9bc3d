#pragma once
// A key-value store kept in memory only: for tests, and the fallback when no saved file can be used.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/storage/KeyValueStore.h"

class MemoryKeyValueStore : public KeyValueStore {
 public:
  bool HasKey(const std::string& key) const override;
  int GetInt(const std::string& key, int fallback = 0) const override;
  void SetInt(const std::string& key, int value) override;
  std::vector<std::string> Keys() const override;

  const std::unordered_map<std::string, int>& values() const { return values_; }
  // Every SetInt in order, so tests can tell "written again" from "left alone".
  const std::vector<std::pair<std::string, int>>& writes() const { return writes_; }
  void ClearWrites() { writes_.clear(); }

 private:
  std::unordered_map<std::string, int> values_;
  std::vector<std::pair<std::string, int>> writes_;
};
