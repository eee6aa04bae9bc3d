#pragma once
// Recordings: driver scripts made by playing. A recording opens with a header line that names the
// version and the content it was played on, its seed and its adverts, then the saved progress at
// its start as a store line and a relaunch; then the inputs as they reached the game between its
// frames of 1/60 s, and digest lines, each holding a digest of the game's state at that point.
// Replaying one (squish-run replay, sim --script, the Node program, the page) computes the digest
// at each digest line and compares.
//
// What is digested is what the run decides: stage, level, gems, turbo, bait, the character's and
// the bait's and the camera's poses, the frame and the simulated time, the saved store, the shop,
// the screen and the buttons up. Not what is only drawn (effects, drawn poses) and not what
// depends on the screen or the language (texts), so a run played in a window of any size or on a
// phone in German replays to the same digests headless.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "scene/Game.h"

class Driver;

// The first line of a recording.
struct RecordingHeader {
  std::string version = SQUISH_RUN_VERSION;
  std::string content;  // ContentDigest of the content it was played on
  uint64_t seed = 1;
  bool adsOff = false;  // the player's --ads off: no advert loads
  std::string made;     // "window" or "page": where it was played (for people; a replay ignores it)

  std::string Line() const;
  // Reads a header's value ({"version": ..., ...}); false with the reason.
  static bool Read(const nlohmann::json& value, RecordingHeader& out, std::string& error);
};

// A digest of the content files the game plays from (not the locale tables, the level rules or
// anything that only validate and levelgen read), as 16 hex digits. Missing files count as
// missing, so a folder the game cannot load still has a digest.
std::string ContentDigest(const std::string& contentDir);

// Where the run stands: frame and time, stage, level, gems, turbo, the bait's flags, the player's
// and the bait's place and speed, the camera's pose. The snapshot and the digest both begin with it.
nlohmann::json RunFields(Game& game);
// The part of the game's state that a run decides, and its digest (16 hex digits).
nlohmann::json RunState(Game& game);
std::string StateDigest(Game& game);

// Shortest decimal text of a float that reads back as the same float through a double, as the
// driver reads numbers: "3", "-12.5", "2.2748816".
std::string FloatText(float value);

// A headless game for a recording: the window's and the page's adverts (the overlay, whose
// close buttons the recording presses), headless sound and vibration, saves in dataDir.
std::unique_ptr<Game> CreateRecordedGame(const std::string& contentDir, std::shared_ptr<Game::LoadedContent> loaded,
                                         const RecordingHeader& header, const std::string& dataDir,
                                         std::vector<std::string>& errors);

// The game controller and the level controller are the two singletons, named by the game built
// last. Where two games live side by side (a film beside the player's paused game, a test's
// replays beside its game), the one about to run again is made the one they name.
void MakeCurrent(Game& game);

int CommandReplay(const std::vector<std::string>& args);
