#pragma once
// A recording played back a frame at a time, to be watched (the page's replays): its lines run
// as the driver runs them, except that a frames or drags line is spread over as many calls as
// it has frames, so each call moves the game by one frame of 1/60 s and it can be drawn between.
// It reaches the same state as `squish-run replay` does, digest for digest.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"

class Driver;

class ReplayFilm {
 public:
  // driver: one that can play recordings (see Driver::SetRecordingLauncher).
  ReplayFilm(Driver& driver, const std::string& text);

  // Runs the lines before the first frame (the header, the saves, the relaunch); false with the
  // reason when the recording cannot be played (another version, other content, a bad line).
  bool Start();
  // Runs the lines up to and including the next frame; false once the film is over, at its end
  // or at a line that fails (error() says which; mismatch() when a digest differs).
  bool Step();

  bool over() const { return over_; }
  const std::string& error() const { return error_; }
  bool mismatch() const { return mismatch_; }
  size_t line() const { return line_; }  // the line last run, counted from 1
  size_t lines() const { return lines_.size(); }
  int64_t frames() const { return frames_; }

 private:
  // Runs the next line; false at the end or on a failure. A frames or drags line is not run but
  // kept to be stepped through.
  bool NextLine();
  bool Fail(const std::string& why);

  Driver& driver_;
  std::vector<std::string> lines_;
  size_t next_ = 0, line_ = 0;
  int64_t framesLeft_ = 0;               // of the frames line being stepped through
  std::optional<nlohmann::json> drags_;  // the drags line being stepped through
  size_t dragIndex_ = 0;
  int64_t frames_ = 0;
  bool over_ = false, mismatch_ = false;
  std::string error_;
};
