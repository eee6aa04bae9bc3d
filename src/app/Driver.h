#pragma once
// The headless driver: runs the real game (same scene, headless services, fixed 1/60 s frames,
// seeded) from a script of JSON lines, one command each. See the README for the format.
#include <functional>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessGame.h"
#include "app/Replay.h"
#include "nlohmann/json.hpp"
#include "platform/ui/UIEvents.h"

class Canvas;
class Component;
class ScratchFolder;

class Driver {
 public:
  // Called before every frame while the bot has the controls.
  using Bot = std::function<void(Driver&)>;

  // Builds a new game (a relaunch builds another over the same saves); nullptr with the reason.
  // The launcher's owner keeps the game.
  using Launcher = std::function<Game*(std::string& error)>;
  // Builds the game a recording plays on, as its header says: fresh (for the header itself) on
  // saves of its own, nothing from any earlier game; otherwise (a relaunch within it) over the
  // same saves as the last one.
  using RecordingLauncher = std::function<Game*(const RecordingHeader& header, bool fresh, std::string& error)>;

  // The longest line a script may have: a recording's longest lines (its runs of drags) are a
  // few kilobytes.
  static constexpr size_t MAX_LINE_BYTES = 1 << 20;
  // The most frames one recording may run: a day of play. A recording is made in real time, so
  // more is a damaged or made-up file that would keep a replay busy for hours.
  static constexpr int64_t MAX_RECORDING_FRAMES = 60ll * 60 * 60 * 24;
  // The most entries one drags line may hold, and the most presses of one name it may skip.
  static constexpr size_t MAX_DRAGS_PER_LINE = 100000;
  // The farthest one drag may move, either way: ten heights of the 1920-pixel reference screen.
  // No finger moves that far in one event, and much farther pushes the shop's pages beyond what
  // float arithmetic brings back.
  static constexpr int MAX_DRAG_PIXELS = 10 * 1920;
  static constexpr int MAX_PRESS_INDEX = 1000;

  // A driver of headless games.
  Driver(HeadlessOptions options, std::ostream& out);
  // A driver of games built elsewhere (a window's, for screenshots).
  Driver(Launcher launcher, std::ostream& out);
  ~Driver();

  // Builds the game; false with the reason (bad content, for one).
  bool Launch(std::string& error);
  // Runs one script line; false with the reason (the caller adds file and line).
  bool Run(const std::string& line, std::string& error);
  // Runs a whole script; false with "FILE:LINE: reason" at the first bad line.
  bool RunScript(std::istream& script, const std::string& name, std::string& error);

  // Lets this driver play recordings (their header line) on games of the launcher's, checked
  // against the content in contentDir. A headless driver can from the start.
  void SetRecordingLauncher(std::string contentDir, RecordingLauncher launcher);
  // From now on every script must be a recording: a command before its header is an error (the
  // game is built by the header, so Launch is not needed first).
  void RequireRecording() { requireRecording_ = true; }
  // Whether the last failure was a digest line that did not match the game.
  bool digestMismatch() const { return digestMismatch_; }
  struct RecordingStats {
    int recordings = 0;           // header lines met
    int digests = 0;              // digest lines that matched
    int64_t frames = 0;           // frames run in the current recording
    bool endsWithDigest = false;  // the last command so far was a digest line
  };
  const RecordingStats& recordingStats() const { return stats_; }

  Game& game() { return *game_; }
  // The names of every button and toggle a player could press now, sorted.
  std::vector<std::string> PressableNames();
  void SetBot(Bot bot) { bot_ = std::move(bot); }
  // The state of the game as one JSON object.
  nlohmann::json Snapshot();
  // Lets go of what the game recorded since the last snapshot (log lines, sounds, vibrations,
  // advert calls, the writes of stores in memory), for long runs that take no snapshot; the next
  // one reports from here on.
  void ForgetRecords();
  // Runs frames, the bot acting before each while it has the controls.
  void Frames(int n);
  // The bot's turn before a frame that someone else runs (the page's); nothing while it is off
  // or the game is paused (a paused game takes no input).
  void BotTurn() {
    if (botActive_ && bot_ && !game_->paused()) bot_(*this);
  }
  bool botActive() const { return botActive_; }
  void SetBotActive(bool on) { botActive_ = on; }
  // A drag on the game's drag surface, in screen pixels (y up); it begins on the first call after
  // a release. False when the drag surface is not up.
  bool SendDrag(float dx, float dy);
  void Release();

 private:
  bool Command(const std::string& name, const nlohmann::json& value, std::string& error);
  bool Drag(const nlohmann::json& value, std::string& error);
  bool Drags(const nlohmann::json& value, std::string& error);
  bool Press(const nlohmann::json& value, std::string& error);
  bool StartRecording(const nlohmann::json& value, std::string& error);
  bool CheckDigest(const nlohmann::json& value, std::string& error);
  // Frames a recording line asks for, counted against its limit; false with the reason.
  bool TakeRecordingFrames(const std::string& name, int64_t frames, std::string& error);
  void SinceLastSnapshot(nlohmann::json& snapshot);

  Launcher launcher_;
  std::ostream& out_;
  RecordingLauncher recordingLauncher_;
  std::string contentDir_;        // what recordings are checked against
  std::string contentDigest_;     // its digest, worked out at the first header
  bool recording_ = false;        // a recording's header has been met
  bool requireRecording_ = false;
  bool digestMismatch_ = false;
  RecordingStats stats_;
  std::unique_ptr<ScratchFolder> recordingSaves_;  // before the game, which must let go of them first
  std::unique_ptr<Game> ownGame_;  // the headless game, when this driver builds its own
  Game* game_ = nullptr;
  Bot bot_;
  bool botActive_ = false;
  bool dragging_ = false;
  std::vector<DragHandler*> handlers_;  // the drag surface's handlers, gathered per event
  std::vector<Canvas*> hiddenScreens_;  // screens hidden for a picture, shown again on asking
  SceneObject* dragSurface_ = nullptr;  // found once per game
  SceneObject* DragSurface();
  // How much of each recording the last snapshot has shown.
  struct Marks {
    size_t sounds = 0, vibrations = 0, rewardedClosed = 0;
    int musicStarts = 0, musicStops = 0, interstitials = 0, rewardedShown = 0;
  } marks_;
};

// Opens a driver script; false with the reason (a folder, or a file that cannot be read).
bool OpenDriverScript(const std::string& path, std::ifstream& in, std::string& error);

// The buttons and toggles a player could press now: every object that has one, depth first over
// the scene (the order press looks them up in), and the names, sorted and once each.
std::vector<SceneObject*> PressableObjects(const World& world);
std::vector<std::string> PressableNames(const World& world);
// The button or toggle on the object a player could press now, or nullptr.
Component* PressableOn(SceneObject* object);
// The press line that presses this object, as press finds it: {"press": "NAME"}, or
// {"press": ["NAME", K]} when K others of that name come before it; empty when it cannot be
// pressed now.
std::string PressLine(const World& world, SceneObject* object);

// Gives the driver its bot (the autopilot that plays as a person would).
void InstallBot(Driver& driver);

int CommandSim(const std::vector<std::string>& args);

// What an autoplay run did.
struct AutoplaySummary {
  int played = 0, finished = 0, hits = 0, falls = 0, gems = 0, baits = 0;
  double seconds = 0.0;
  std::vector<int> failedLevels;
};
// Plays `levels` levels from `startLevel` with the bot, one line per level and a summary on out;
// true when every level was finished. It takes no snapshot: the game's records are let go level
// by level (Driver::ForgetRecords), so a long run does not grow.
// startLevel counts from 0; a game that cannot be built is reported on err.
bool RunAutoplay(const HeadlessOptions& options, int startLevel, int levels, std::ostream& out,
                 AutoplaySummary& summary, std::ostream& err = std::cerr);
// The same on a driver whose game is launched.
bool RunAutoplay(Driver& driver, int startLevel, int levels, std::ostream& out, AutoplaySummary& summary);
int CommandAutoplay(const std::vector<std::string>& args);
