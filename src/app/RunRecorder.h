#pragma once
// Records a game as it is played (in the window, on the page) as a recording: a driver script
// that `squish-run replay` plays back to the same state on every build (see Replay.h).
//
// It listens where the player's input reaches the game: beside the drag surface's handler, the
// shop's and every button's and toggle's, so what it writes is what the game was given, in the
// driver's units (a drag surface's movement in travel units, as its handler takes it; the shop's
// in screen pixels; a click as a press of that button by name). The front end tells it the rest:
// each frame of 1/60 s run, the app going away and coming back, the bot taking the controls.
// The game must advance in whole frames of 1/60 s (FrameClock) for the recording to be exact.
//
// Lines are written as compactly as the driver reads them: a stretch of frames without input is
// one frames line, a stretch of frames each after one vertical drag or none one drags line. At every
// level's end (the stage turning to FINISH or GAME_OVER) and at the end of the recording comes a
// digest line.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Replay.h"

class Game;
class SceneObject;

class RunRecorder {
 public:
  struct Options {
    std::string made;  // "window" or "page"
    uint64_t seed = 1;
    bool adsOff = false;
    std::string contentDir = SQUISH_RUN_ASSETS;
  };
  // The most entries of one drags line, so no line grows past a few kilobytes.
  static constexpr size_t DRAGS_PER_LINE = 500;
  // The most frames without input a drags line holds in a row; longer stills are frames lines.
  static constexpr int IDLE_IN_DRAGS = 8;

  // Starts on a game that has just been built, before its first frame: the header, the saved
  // progress as it is now and a relaunch are the first lines.
  RunRecorder(Game& game, const Options& options);
  ~RunRecorder();
  RunRecorder(const RunRecorder&) = delete;
  RunRecorder& operator=(const RunRecorder&) = delete;

  // After each frame of 1/60 s the game ran.
  void FrameDone();
  // The game was paused (true) or resumed (false) because the app went away or came back.
  void Hidden(bool hidden);
  // The bot took (true) or left (false) the controls.
  void Bot(bool on);
  // Off while someone other than the player moves the game (the bot's turn): its drags are its
  // own, and a replay's bot makes them again.
  void SetListening(bool on) { listening_ = on; }
  bool listening() const { return listening_ && !finished_; }

  // The recording so far as a whole text, closed with a digest of the game as it is now; the
  // recording itself goes on unchanged.
  std::string Text();
  // Ends it: what is pending and a digest of now. Nothing is recorded after.
  void Finish();
  bool finished() const { return finished_; }

  // Every line once it is final, in order (a window appends them to its file).
  std::function<void(const std::string& line)> onLine;

  // A level ended. The text replays it exactly, but only from the start of the recording: the
  // seeded generator, the frame clock and the saves carry from one level into the next, so a
  // level's own lines (from firstLine, counted from 0) replay only after those before them.
  struct LevelRun {
    int level = 0;          // counted from 0
    bool finished = false;  // FINISH; false for GAME_OVER
    size_t firstLine = 0;   // the first line of this level's play
    std::string text;       // the recording from its start to this level's digest line
  };
  std::function<void(const LevelRun&)> onLevelEnd;
  // From now on a finished level's recording goes with the best run the ghost keeps of it, if it
  // kept one (after whatever onLevelEnd did so far).
  void KeepWithBestRuns();

  const std::vector<std::string>& lines() const { return lines_; }
  size_t bytes() const { return bytes_; }
  int64_t frames() const { return frames_; }

  // For the taps beside the game's handlers.
  void SurfaceDrag(float dy);
  void Input(std::string line);
  // A press on a button or toggle ends: this line presses it, if its click follows.
  void PressEnding(SceneObject* object, std::string pressLine);
  // A button was clicked or a toggle flipped (by the pointer only when a press just ended on it).
  void Clicked(SceneObject* object);
  // What the taps hold: it goes quiet when the recorder goes before the game.
  struct Link;

 private:
  struct Pending {
    bool surfaceDrag = false;
    float dy = 0.0f;
    std::string line;
  };
  void Emit(std::string line);
  void EmitPending(const std::vector<Pending>& pending, std::vector<std::string>& out) const;
  // The runs of frames and drags not yet written, as lines.
  void CloseRuns(std::vector<std::string>& out) const;
  void FlushRuns();
  void Tap();
  void Digest();

  std::shared_ptr<Link> link_;
  Game& game_;
  std::vector<std::string> lines_;
  size_t bytes_ = 0;
  std::vector<Pending> pending_;  // inputs since the last frame
  struct Press {
    SceneObject* object = nullptr;
    std::string line;
    size_t mark = 0;  // where in pending_ it goes
  } press_;
  std::vector<float> drags_;      // frames each after one vertical drag (NaN: none), not yet written
  int idleInDrags_ = 0;           // the frames without a drag at the end of drags_
  int64_t idle_ = 0;              // frames without input, not yet written
  int64_t frames_ = 0;
  size_t levelFirstLine_ = 0;
  int lastStage_ = -1;
  size_t tappedObjects_ = 0;      // the world's object count at the last look for new buttons
  bool listening_ = true;
  bool finished_ = false;
};
