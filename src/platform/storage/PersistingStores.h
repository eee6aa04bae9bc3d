#pragma once
// Stores that hand every write on to the store they wrap and then tell persist of the change, for a
// store whose writes are not lasting by themselves (the browser's files, copied into IndexedDB on
// request): saved progress reaches lasting storage at the moment it changes. Writing a value a key
// already holds tells nothing.
#include <functional>
#include <memory>

#include "platform/storage/BestRunStore.h"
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

class PersistingBestRunStore : public BestRunStore {
 public:
  // Told the level's whole run after each change that took.
  using Persist = std::function<void(const BestRun& run)>;
  PersistingBestRunStore(std::shared_ptr<BestRunStore> inner, Persist persist)
      : inner_(std::move(inner)), persist_(std::move(persist)) {}
  bool Get(int level, BestRun& out) const override { return inner_->Get(level, out); }
  bool Put(const BestRun& run) override;
  bool SetRecording(int level, const std::string& text) override;
  std::vector<int> Levels() const override { return inner_->Levels(); }
  std::string Describe(int level) const override { return inner_->Describe(level); }

 private:
  std::shared_ptr<BestRunStore> inner_;
  Persist persist_;
};
