#pragma once
// Stores that hand every write on to the store they wrap and then tell persist of the change, for a
// store whose writes are not lasting by themselves (the browser's files, copied into IndexedDB on
// request): saved progress reaches lasting storage at the moment it changes. Writing a value a key
// already holds tells nothing.
#include <functional>
#include <memory>

#include "platform/storage/KeyValueStore.h"
#include "platform/storage/SettingsCache.h"

class PersistingKeyValueStore : public KeyValueStore {
 public:
  using Persist = std::function<void(const std::string& key, int value)>;
  PersistingKeyValueStore(std::shared_ptr<KeyValueStore> inner, Persist persist)
      : inner_(std::move(inner)), persist_(std::move(persist)) {}
  bool HasKey(const std::string& key) const override { return inner_->HasKey(key); }
  int GetInt(const std::string& key, int fallback = 0) const override { return inner_->GetInt(key, fallback); }
  void SetInt(const std::string& key, int value) override;
  std::vector<std::string> Keys() const override { return inner_->Keys(); }

 private:
  std::shared_ptr<KeyValueStore> inner_;
  Persist persist_;
};

class PersistingSettingsCache : public SettingsCache {
 public:
  using Persist = std::function<void(const std::string& key, const SettingValue& value)>;
  PersistingSettingsCache(std::shared_ptr<SettingsCache> inner, Persist persist)
      : inner_(std::move(inner)), persist_(std::move(persist)) {}
  void Set(const std::string& key, const SettingValue& value) override;
  std::vector<std::string> Keys() const override { return inner_->Keys(); }

 protected:
  const SettingValue* Find(const std::string& key) const override;

 private:
  std::shared_ptr<SettingsCache> inner_;
  Persist persist_;
  mutable SettingValue found_;  // what Find points at, until the next Find
};
