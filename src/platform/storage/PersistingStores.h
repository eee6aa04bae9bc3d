#pragma once
// Stores that hand every write on to the store they wrap and then call persist, for a store whose
// writes are not lasting by themselves (the browser's files, copied into IndexedDB on request):
// saved progress reaches lasting storage at the moment it changes.
#include <functional>
#include <memory>

#include "platform/storage/KeyValueStore.h"
#include "platform/storage/SettingsCache.h"

class PersistingKeyValueStore : public KeyValueStore {
 public:
  PersistingKeyValueStore(std::shared_ptr<KeyValueStore> inner, std::function<void()> persist)
      : inner_(std::move(inner)), persist_(std::move(persist)) {}
  bool HasKey(const std::string& key) const override { return inner_->HasKey(key); }
  int GetInt(const std::string& key, int fallback = 0) const override { return inner_->GetInt(key, fallback); }
  void SetInt(const std::string& key, int value) override;
  std::vector<std::string> Keys() const override { return inner_->Keys(); }

 private:
  std::shared_ptr<KeyValueStore> inner_;
  std::function<void()> persist_;
};

class PersistingSettingsCache : public SettingsCache {
 public:
  PersistingSettingsCache(std::shared_ptr<SettingsCache> inner, std::function<void()> persist)
      : inner_(std::move(inner)), persist_(std::move(persist)) {}
  void Set(const std::string& key, const SettingValue& value) override;
  std::vector<std::string> Keys() const override { return inner_->Keys(); }

 protected:
  const SettingValue* Find(const std::string& key) const override;

 private:
  std::shared_ptr<SettingsCache> inner_;
  std::function<void()> persist_;
  mutable SettingValue found_;  // what Find points at, until the next Find
};
