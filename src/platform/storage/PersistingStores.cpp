#include "platform/storage/PersistingStores.h"

void PersistingKeyValueStore::SetInt(const std::string& key, int value) {
  // Writing the value it already has changes no file: nothing to copy.
  bool same = inner_->HasKey(key) && inner_->GetInt(key) == value;
  inner_->SetInt(key, value);
  if (!same) persist_(key, value);
}

void PersistingSettingsCache::Set(const std::string& key, const SettingValue& value) {
  SettingValue old;
  bool same = inner_->Get(key, old) && old == value;
  inner_->Set(key, value);
  if (!same) persist_(key, value);
}

const SettingValue* PersistingSettingsCache::Find(const std::string& key) const {
  // The wrapped cache's Find is out of reach; its public Get copies the value out.
  return inner_->Get(key, found_) ? &found_ : nullptr;
}

bool PersistingBestRunStore::Put(const BestRun& run) {
  BestRun old;
  bool same = inner_->Get(run.level, old) && old == run;
  if (!inner_->Put(run)) return false;
  if (!same) persist_(run);
  return true;
}

bool PersistingBestRunStore::SetRecording(int level, const std::string& text) {
  BestRun old;
  bool same = inner_->Get(level, old) && old.recording == text;
  if (!inner_->SetRecording(level, text)) return false;
  BestRun now;
  if (!same && inner_->Get(level, now)) persist_(now);
  return true;
}
