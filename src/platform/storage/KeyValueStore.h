#pragma once
// The persistent store of integers under string keys. Every write is durable when it returns.
#include <string>
#include <vector>

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  // The stored value, or fallback when the key is missing.
  virtual int GetInt(const std::string& key, int fallback = 0) const = 0;
  virtual void SetInt(const std::string& key, int value) = 0;
  // Every stored key, sorted (tools and the driver list them).
  virtual std::vector<std::string> Keys() const = 0;
};
