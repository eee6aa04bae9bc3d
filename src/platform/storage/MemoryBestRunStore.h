#pragma once
// Best runs kept in memory only: for tests and tools, and the fallback when no saved file (or no
// usable table in it) is there.
#include <map>

#include "platform/storage/BestRunStore.h"

class MemoryBestRunStore : public BestRunStore {
 public:
  bool Get(int level, BestRun& out) const override;
  bool Put(const BestRun& run) override;
  bool SetRecording(int level, const std::string& text) override;
  std::vector<int> Levels() const override;

 private:
  std::map<int, BestRun> runs_;
};
