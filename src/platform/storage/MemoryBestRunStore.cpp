/*
 * Keeps the best runs in an ordered map by level and copies them in and out, with the size bounds
 * checked before anything changes.
 */
#include "platform/storage/MemoryBestRunStore.h"

bool MemoryBestRunStore::Get(int level, BestRun& out) const {
  auto it = runs_.find(level);
  if (it == runs_.end()) return false;
  out = it->second;
  return true;
}

bool MemoryBestRunStore::Put(const BestRun& run) {
  if (!WithinBounds(run)) return false;
  runs_[run.level] = run;
  return true;
}

bool MemoryBestRunStore::SetRecording(int level, const std::string& text) {
  auto it = runs_.find(level);
  if (it == runs_.end() || text.size() > MAX_RECORDING_BYTES) return false;
  it->second.recording = text;
  return true;
}

std::vector<int> MemoryBestRunStore::Levels() const {
  std::vector<int> levels;
  // The map iterates by ascending key, which gives the sorted order the interface promises.
  for (const auto& [level, run] : runs_) levels.push_back(level);
  return levels;
}
