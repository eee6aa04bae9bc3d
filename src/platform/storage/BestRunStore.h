#pragma once
// The best run of each level, kept with the saved progress in a table of its own: one row a
// level, written whole when a run beats it. The store keeps the path as bytes it does not read
// (the game encodes and checks them) and a replay recording's text beside it.
//
// Bounded: a path is at most MAX_PATH_BYTES and a recording at most MAX_RECORDING_BYTES, so a
// level costs at most 16 KB of path (the game samples the run down to fit) and 256 KB of
// recording. A row over either bound is refused on writing and ignored on reading.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BestRun {
  int level = 0;              // the level's index in the list, counted from 0
  int gems = 0;               // gems caught on the way
  int timeMs = 0;             // from the start of the run to the finish
  std::string skin;           // the character's skin ("<group> <name>")
  int64_t levelHash = 0;      // the level as it was run, so a changed level drops its ghost
  std::string path;           // the character's path, encoded by the game
  std::string recording;      // a replay of the run as text; empty until one is given

  bool operator==(const BestRun&) const = default;
};

class BestRunStore {
 public:
  static constexpr size_t MAX_PATH_BYTES = 16 * 1024;
  static constexpr size_t MAX_RECORDING_BYTES = 256 * 1024;

  virtual ~BestRunStore() = default;
  // The level's run; false when it has none (or its row was ignored as damaged).
  virtual bool Get(int level, BestRun& out) const = 0;
  // Keeps run as its level's best, in place of any before it; false (nothing changed) when it is
  // over a bound or its level is negative.
  virtual bool Put(const BestRun& run) = 0;
  // Stores a recording with the level's run; false when the level has no run or text is too long.
  virtual bool SetRecording(int level, const std::string& text) = 0;
  // The levels that have a run, in order.
  virtual std::vector<int> Levels() const = 0;
  // Names the level's row for a log line: the level as the game counts it from 1, and where the
  // row lives ("best run of level 4 (table bestRuns, level = 3, in /x/progress.db)").
  virtual std::string Describe(int level) const { return "best run of level " + std::to_string(level + 1); }

  // Whether a run may be kept at all.
  static bool WithinBounds(const BestRun& run) {
    return run.level >= 0 && run.path.size() <= MAX_PATH_BYTES && run.recording.size() <= MAX_RECORDING_BYTES;
  }
};
