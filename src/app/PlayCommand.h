#pragma once
// The windowed front end: `play` runs the game in a window until it is closed, `screenshot`
// renders a frame of it to a PNG. Both are built from a PlaySession and RunFrames, which a
// driver can also use to steer the game frame by frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Commands.h"

struct AudioSettings;
class Game;
class GlInput;
class GlRenderer;
class GlWindow;
class World;

// Runs the game in a window; exit 0 when the window is closed, 2 on a bad option or without a
// display, 1 when the content or the save folder cannot be used.
int CommandPlay(const Args& args);
// Writes a PNG of the game after a number of frames; exit codes as for play.
int CommandScreenshot(const Args& args);

// The headless commands named when there is no display.
inline constexpr const char* HEADLESS_COMMANDS = "sim, autoplay, validate, levelgen";

struct PlayOptions {
  int width = 540;
  int height = 960;
  bool fullscreen = false;
  bool visible = true;
  bool vsync = true;
  std::string contentDir = SQUISH_RUN_ASSETS;
  uint64_t seed = 1;
  // Saved progress: SQLite in this folder; empty keeps it in memory (a fresh start, first level).
  std::string dataDir;
  bool quietLog = false;  // keep the game's log off stderr
  bool sound = false;     // OpenAL output; silent (recorded) audio otherwise or without a device
  bool overlayAds = false;  // the in-game advert overlay; recorded headless ads otherwise
  bool adsOff = false;      // nothing loads: no banner, interstitial or video
  std::string language;     // "en", "pt-BR", ... (or a locale name); empty: the system's
  std::vector<std::string> systemLanguages;  // the system's, best first; empty: the environment's locale
  // The 3D scene's share of the window's resolution, 0.5 to 1; 0 lets the renderer choose from
  // its frame times.
  float renderScale = 1.0f;
  // Less motion in what is drawn: no shake and no flashing (the game's reducedMotion).
  bool reducedMotion = false;
  // Runs after the services are installed and before the scene is built (tests, tools and the
  // driver preset saved values or swap a service here).
  std::function<void(World&)> afterInstall;
};

// Everything a running game in a window needs. Members are destroyed in reverse order: the
// window's input before the game (which holds the UI input), the game before the renderer's context goes away with the window.
struct PlaySession {
  std::unique_ptr<GlWindow> window;
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<AudioSettings> audioSettings;  // what the sound output was made from
  std::unique_ptr<Game> game;
  std::unique_ptr<GlInput> glInput;

  PlaySession();
  ~PlaySession();
  PlaySession(PlaySession&&) noexcept;
  PlaySession& operator=(PlaySession&&) noexcept;
};

enum class SessionStatus { OK, NO_DISPLAY, BAD_CONTENT, NO_RENDERER };

// Opens the window, the renderer and the game with the real services. On failure the reason is
// in error (one line; for bad content one line per problem).
SessionStatus OpenPlaySession(const PlayOptions& options, PlaySession& session, std::string& error);
// Closes the game, then the renderer, then the window, in that order; the session can be opened again.
void CloseSession(PlaySession& session);

// Called at the start of every frame with its number (0 first), after the window's events were
// polled; returning false ends the run before that frame.
using FrameCallback = std::function<bool(PlaySession& session, int frame)>;

struct FrameLoop {
  int maxFrames = -1;         // < 0: until the window is closed
  float fixedDelta = 0.0f;    // > 0: every frame advances this much (reproducible); else real time
  bool render = true;         // draw and present every frame
  FrameCallback onFrame;
  // With real time: the game advances in whole frames of 1/60 s, as many as the time that passed
  // makes (FrameClock), each followed by this, so that what it is given between them can be
  // recorded and replayed exactly.
  std::function<void(PlaySession& session)> onGameFrame;
};

// Real time in whole frames of 1/60 s, the driver's frames: a display's frame that is nearly a
// whole one counts as one (its clock jitters around 1/60 s), what is left over carries on, and a
// long stall catches up no more than Time::MAX_FRAME.
class FrameClock {
 public:
  static constexpr int MAX_FRAMES = 15;  // Time::MAX_FRAME in frames of 1/60 s
  int Take(double seconds);
  // The clock starts afresh (after a pause): no time away is caught up.
  void Reset() { carried_ = 0.0; }

 private:
  double carried_ = 0.0;
};

// Polls, advances the game, renders and presents, frame by frame; returns the frames run.
int RunFrames(PlaySession& session, const FrameLoop& loop);
// One frame of dt seconds after the events were polled: advances the game and its sound, and
// draws it into the window when render is set. The page calls it from the browser's frames.
void AdvanceFrame(PlaySession& session, float dt, bool render);
// Draws the game as it is into the window and presents it; the game does not move. With a
// world: that one instead, in the same window (the page's replays).
void DrawFrame(PlaySession& session);
void DrawFrame(PlaySession& session, World& world);
// Advances the game by whole frames of 1/60 s after the events were polled, with before and
// after around each (either may be empty), then its sound; draws once at the end when render is set.
void AdvanceWholeFrames(PlaySession& session, int frames, const std::function<void()>& before,
                        const std::function<void()>& after, bool render);

// Renders the game's current state offscreen at that size; RGBA bytes, top row first.
bool RenderOffscreen(PlaySession& session, int width, int height, std::vector<uint8_t>& rgba, std::string& error);
