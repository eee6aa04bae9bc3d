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
#include "nlohmann/json.hpp"
#include "platform/ui/UIEvents.h"

class Canvas;

class Driver {
 public:
  // Called before every frame while the bot has the controls.
  using Bot = std::function<void(Driver&)>;

  // Builds a new game (a relaunch builds another over the same saves); nullptr with the reason.
  // The launcher's owner keeps the game.
  using Launcher = std::function<Game*(std::string& error)>;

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
  bool Press(const std::string& name, std::string& error);
  void SinceLastSnapshot(nlohmann::json& snapshot);

  Launcher launcher_;
  std::ostream& out_;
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
