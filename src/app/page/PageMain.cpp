// The page's front end: the game in the browser's canvas, in whole frames of 1/60 s as the
// page's animation frames bring the time for them, with touch input, saves in IndexedDB,
// vibration, sound that waits for the first gesture, a pause while the page is hidden, every
// session recorded (the last 20 kept beside the saves), recordings played back on screen, and
// a hook for the browser test.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/Driver.h"
#include "app/PlayCommand.h"
#include "app/Replay.h"
#include "app/ReplayFilm.h"
#include "app/RunRecorder.h"
#include "app/ScratchFolder.h"
#include "platform/render/gl/GlInput.h"
#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/gl/GlRenderer.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/storage/BestRunStore.h"
#include "platform/storage/PersistingStores.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/web/WebStorage.h"
#include "platform/web/WebTouch.h"
#include "platform/web/WebVibration.h"
#include "scene/Game.h"

namespace {

constexpr const char* CANVAS = "#canvas";
constexpr const char* CONTENT = "/content";  // packed beside the page
constexpr const char* SAVES = "/saves";      // kept in IndexedDB
constexpr const char* RUNS = "/saves/runs";  // the player's last sessions, as recordings
constexpr int KEPT_RUNS = 20;

// A recording played on screen: a game of its own on saves of its own, drawn in place of the
// player's, which stands still meanwhile and takes no input.
struct Film {
  double playerTime = 0.0;  // the player's game's clock when the film began
  std::unique_ptr<ScratchFolder> saves;
  std::unique_ptr<Game> game;
  std::unique_ptr<Driver> driver;
  std::unique_ptr<ReplayFilm> film;
};

struct Page {
  PlaySession session;
  std::unique_ptr<WebTouch> touch;
  std::unique_ptr<Driver> driver;  // the hook's snapshots and bot
  std::unique_ptr<RunRecorder> recorder;
  std::string runFile;             // this session's recording beside the saves
  std::unique_ptr<Film> film;
  std::string filmResult = "null";  // how the last film went, as JSON
  FrameClock clock;
  double last = 0.0;
  bool drawn = false;
  bool hidden = false;
  bool landscape = false;
  bool elsewhere = false;  // another tab plays: this one waits, whole, until it is reloaded
  std::string snapshot;  // the hook's last answer, alive until the next
};

Page* gPage = nullptr;

// The browser's audio context (the one the OpenAL output plays into) running or suspended. It
// is suspended while sound is held for the first gesture and while the page is hidden, which
// also spares the battery.
EM_JS(void, SrSetAudioRunning, (int running), {
  var ctx = (typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx : null;
  if (!ctx) return;
  if (running && ctx.state !== 'running') ctx.resume();
  if (!running && ctx.state === 'running') ctx.suspend();
});

// Sound starts on the first user activation the browser accepts: a touch or a pointer lifted, a
// click, a key (a touch's start does not count, and a context resumed then stays suspended). The
// listeners sit on the window in the capture phase, so they run before the game takes the event
// and the sound that event makes is heard, and they stay until the context runs: an event the
// browser did not count leaves them for the next one. Sounds due before are dropped.
EM_JS(void, SrListenForGestures, (), {
  var context = function() { return (typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx : null; };
  Module.srAudioState = function() {
    var ctx = context();
    return ctx ? ctx.state : 'none';
  };
  var events = ['pointerup', 'touchend', 'click', 'keydown'];
  var started = false;
  var start = function() {
    if (started) return;
    started = true;
    events.forEach(function(e) { window.removeEventListener(e, attempt, true); });
  };
  var attempt = function() {
    var ctx = context();
    // The browser says whether this event lets sound start; without that answer, try anyway.
    var activated = !navigator.userActivation || navigator.userActivation.isActive;
    if (activated) Module._SrPageGesture();
    else if (ctx && !Module._SrPagePaused()) ctx.resume();
    if (ctx && ctx.state === 'running') start();
  };
  var ctx = context();
  if (ctx) ctx.addEventListener('statechange', function() {
    if (ctx.state !== 'running') return;
    Module._SrPageGesture();  // a resume the browser allowed late: the game's sound goes on too
    start();
  });
  events.forEach(function(e) { window.addEventListener(e, attempt, true); });
});

// A landscape phone (the page's hint to turn it shows): the game stands still, as when hidden.
EM_JS(int, SrListenForOrientation, (), {
  var landscape = window.matchMedia('(orientation: landscape) and (max-height: 600px)');
  var changed = function() { Module._SrPageLandscape(landscape.matches ? 1 : 0); };
  if (landscape.addEventListener)
    landscape.addEventListener('change', changed);
  else
    landscape.addListener(changed);
  return landscape.matches ? 1 : 0;
});

// The player's wish for less motion, as the browser tells it (web/index.html keeps the query):
// followed while the page is open, so a change in the system's settings applies at once.
EM_JS(int, SrListenForReducedMotion, (), {
  var query = Module.reducedMotion;
  if (!query) return 0;
  var changed = function() { Module._SrPageReducedMotion(query.matches ? 1 : 0); };
  if (query.addEventListener)
    query.addEventListener('change', changed);
  else if (query.addListener)
    query.addListener(changed);
  return query.matches ? 1 : 0;
});

// The resolution scale asked for in the page's address (?scale=0.5), or 0: the renderer's choice.
EM_JS(double, SrAskedRenderScale, (), {
  var asked = parseFloat(new URLSearchParams(location.search).get("scale"));
  return isFinite(asked) && asked > 0 ? asked : 0;
});

// The language asked for in the page's address (?lang=ja) and the browser's, best first, as
// "asked|first,second,...": the game takes the first it has a table for. (No backslash escapes
// here: this Emscripten passes the code through JSON that does not keep them.)
EM_JS(int, SrPageLanguages, (char* out, int size), {
  var asked = new URLSearchParams(location.search).get("lang") || "";
  var browser = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ""];
  var text = asked.replace(/[|,]/g, "") + "|" + Array.prototype.join.call(browser, ",");
  stringToUTF8(text, out, size);
  return lengthBytesUTF8(text);
});

void AskedLanguages(PlayOptions& options) {
  char text[1024] = {};
  SrPageLanguages(text, sizeof text);
  std::string all = text;
  const size_t bar = all.find('|');
  options.language = all.substr(0, bar);
  std::string rest = bar == std::string::npos ? "" : all.substr(bar + 1);
  for (size_t at = 0; at <= rest.size();) {
    size_t comma = rest.find(',', at);
    if (comma == std::string::npos) comma = rest.size();
    if (comma > at) options.systemLanguages.push_back(rest.substr(at, comma - at));
    at = comma + 1;
  }
}

void ShowStatus(const std::string& text) {
  EM_ASM({ if (Module.setStatus) Module.setStatus(UTF8ToString($0)); }, text.c_str());
}

// The canvas's size on the page in device pixels: what its drawing buffer should hold.
void CanvasPixels(int& width, int& height) {
  double cssWidth = 0.0, cssHeight = 0.0;
  emscripten_get_element_css_size(CANVAS, &cssWidth, &cssHeight);
  double ratio = emscripten_get_device_pixel_ratio();
  width = std::max(1, int(std::lround(cssWidth * ratio)));
  height = std::max(1, int(std::lround(cssHeight * ratio)));
}

// The note over the game while a film runs, and after it ("" hides it).
void ShowFilmNote(const std::string& text) {
  EM_ASM({ if (Module.setFilmNote) Module.setFilmNote(UTF8ToString($0)); }, text.c_str());
}

// This session's recording into its file beside the saves, then into IndexedDB with them. The
// oldest files go, so that the last KEPT_RUNS sessions are kept.
void SaveRun() {
  Page& page = *gPage;
  if (!page.recorder || page.runFile.empty()) return;
  {
    std::ofstream out(page.runFile, std::ios::binary | std::ios::trunc);
    out << page.recorder->Text();
  }
  WebStorage::Persist();
}

// The kept runs' files, oldest first (their names count up).
std::vector<std::filesystem::path> RunFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(RUNS, ec))
    if (e.path().extension() == ".jsonl") files.push_back(e.path());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::stoll("0" + a.stem().string().substr(4)) < std::stoll("0" + b.stem().string().substr(4));
  });
  return files;
}

// A new session's file: run-N.jsonl, one past the newest kept, and room for it.
std::string NewRunFile() {
  std::error_code ec;
  std::filesystem::create_directories(RUNS, ec);
  std::vector<std::filesystem::path> files = RunFiles();
  long long next = files.empty() ? 1 : std::stoll("0" + files.back().stem().string().substr(4)) + 1;
  for (size_t i = 0; i + KEPT_RUNS <= files.size(); ++i) std::filesystem::remove(files[i], ec);
  return std::string(RUNS) + "/run-" + std::to_string(next) + ".jsonl";
}

void ApplyPause();

void EndFilm() {
  Page& page = *gPage;
  Film& f = *page.film;
  nlohmann::json result = {{"line", f.film->line()},   {"lines", f.film->lines()},
                           {"frames", f.film->frames()}, {"error", f.film->error()},
                           {"mismatch", f.film->mismatch()}, {"digests", f.driver->recordingStats().digests},
                           {"whole", f.film->error().empty()},
                           // The player's game's clock as the film began and as it ends: the same.
                           {"playerTime", {f.playerTime, page.session.game->world().time().time}}};
  page.filmResult = result.dump();
  if (!f.film->error().empty()) std::cerr << "replay: " << f.film->error() << "\n";
  ShowFilmNote(f.film->error().empty() ? "End of the replay" : f.film->mismatch() ? "The replay went another way here" : "The replay stopped: it cannot be played further");
  EM_ASM({ setTimeout(function() { if (Module.setFilmNote) Module.setFilmNote(""); }, 2500); });
  page.film.reset();
  // The player's own game again, from where it stood, and their fingers on it.
  Game& game = *page.session.game;
  MakeCurrent(game);
  page.session.glInput = std::make_unique<GlInput>(*page.session.window, game.input());
  page.touch = std::make_unique<WebTouch>(game.input(), CANVAS);
  page.clock.Reset();
  ApplyPause();
}

void FilmFrame(double dt) {
  Page& page = *gPage;
  Film& f = *page.film;
  if (page.hidden || page.landscape || page.elsewhere) {
    page.clock.Reset();
  } else {
    for (int n = page.clock.Take(dt); n > 0; --n)
      if (!f.film->Step()) break;
  }
  if (f.driver->game().world().time().frameCount > 0 || f.film->over()) DrawFrame(page.session, f.driver->game().world());
  if (f.film->over()) EndFilm();
}

void Frame() {
  Page& page = *gPage;
  int width = 0, height = 0;
  CanvasPixels(width, height);
  // Set directly: GLFW's resize would switch to full screen when the size is the screen's.
  Vec2 size = page.session.window->framebufferSize();
  const bool resized = int(size.x) != width || int(size.y) != height;
  if (resized) emscripten_set_canvas_element_size(CANVAS, width, height);

  double now = emscripten_get_now() / 1000.0;
  double dt = now - page.last;
  page.last = now;
  if (page.film) {
    FilmFrame(dt);
  } else if (page.session.game->paused()) {
    // Standing still (sideways, another tab): the same picture, drawn again only when the canvas
    // was resized (which blanks it) or has never been drawn. The game does not move.
    page.clock.Reset();
    if (page.drawn && !resized) return;
    AdvanceFrame(page.session, 0.0f, true);
  } else {
    // The driver's frames, as the time that passed makes them: what the player does between them
    // is recorded, and the bot's turns are its own.
    RunRecorder* r = page.recorder.get();
    Driver* d = page.driver.get();
    AdvanceWholeFrames(
        page.session, page.clock.Take(dt),
        [r, d] {
          r->SetListening(false);
          d->BotTurn();
          r->SetListening(true);
        },
        [r] { r->FrameDone(); }, true);
  }
  if (!page.drawn) {
    page.drawn = true;
    EM_ASM({
      Module.srFirstFrame = performance.now();
      if (Module.setStatus) Module.setStatus("");
    });
  }
}

// The game stands still while the page is hidden, the phone is held sideways or another tab plays,
// and goes on from the same moment when none of them holds, the clock starting afresh. The sound
// context is suspended meanwhile (which spares the battery too).
void ApplyPause() {
  Page& page = *gPage;
  Game& game = *page.session.game;
  const bool was = game.paused();
  // A film on screen holds the player's game too, where it is, until it ends.
  if (page.hidden || page.landscape || page.elsewhere || page.film) {
    game.Pause();
    SrSetAudioRunning(0);
  } else if (game.paused()) {
    game.Resume();
    page.last = emscripten_get_now() / 1000.0;
    if (!game.soundHeld()) SrSetAudioRunning(1);
  }
  if (page.recorder && game.paused() != was) page.recorder->Hidden(game.paused());
  // Gone from view: what was played so far is kept, as the saves are.
  if (game.paused() && !was) SaveRun();
}

// Hidden: the saves are made durable by the storage's own listener.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  gPage->hidden = e->hidden;
  ApplyPause();
  return EM_FALSE;
}

void Start(const std::string& storageError) {
  Page& page = *gPage;
  PlayOptions options;
  CanvasPixels(options.width, options.height);
  options.contentDir = CONTENT;
  options.dataDir = SAVES;
  options.sound = true;
  options.renderScale = float(SrAskedRenderScale());
  options.overlayAds = true;
  options.reducedMotion = SrListenForReducedMotion() != 0;
  AskedLanguages(options);
  options.afterInstall = [storageError](World& world) {
    if (!storageError.empty()) world.log().Warning("saved progress: " + storageError + "; this visit is not kept");
    Services& s = world.services();
    s.vibration = std::make_unique<WebVibration>();
    // What a tab closed before IndexedDB had the last changes left in the journal goes in first.
    if (int replayed = WebStorage::Replay(*s.store, *s.settings, s.bestRuns.get()); replayed > 0)
      world.log().Info("saved progress: " + std::to_string(replayed) + " changes taken from the journal");
    s.store = std::make_unique<PersistingKeyValueStore>(std::move(s.store), [](const std::string& key, int value) {
      WebStorage::JournalInt(key, value);
      WebStorage::Persist();
    });
    s.settings = std::make_unique<PersistingSettingsCache>(
        std::move(s.settings), [](const std::string& key, const SettingValue& value) {
          WebStorage::JournalSetting(key, value);
          WebStorage::Persist();
        });
    s.bestRuns = std::make_unique<PersistingBestRunStore>(std::move(s.bestRuns), [](const BestRun& run) {
      WebStorage::JournalBestRun(run);
      WebStorage::Persist();
    });
  };
  std::string error;
  if (OpenPlaySession(options, page.session, error) != SessionStatus::OK) {
    ShowStatus("The game cannot start: " + error);
    std::cerr << error << "\n";
    return;
  }
  page.touch = std::make_unique<WebTouch>(page.session.game->input(), CANVAS);
  page.session.game->HoldSoundUntilGesture();
  SrSetAudioRunning(0);
  SrListenForGestures();
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
  page.landscape = SrListenForOrientation() != 0;
  page.driver = std::make_unique<Driver>([&page](std::string&) { return page.session.game.get(); }, std::cout);
  InstallBot(*page.driver);
  page.driver->Launch(error);
  // The whole session is recorded from here, before the game's first frame.
  RunRecorder::Options ro;
  ro.made = "page";
  ro.seed = options.seed;
  ro.adsOff = options.adsOff;
  ro.contentDir = CONTENT;
  page.recorder = std::make_unique<RunRecorder>(*page.session.game, ro);
  page.recorder->onLevelEnd = [](const RunRecorder::LevelRun&) { SaveRun(); };
  page.recorder->KeepWithBestRuns();
  if (storageError.empty()) page.runFile = NewRunFile();
  page.last = emscripten_get_now() / 1000.0;
  ApplyPause();
  emscripten_set_main_loop(Frame, 0, false);
}

}  // namespace

// The page hook (see web/index.html): the driver's snapshot and its bot.
extern "C" EMSCRIPTEN_KEEPALIVE const char* SrPageSnapshot() {
  if (!gPage || !gPage->driver) return "null";
  gPage->snapshot = gPage->driver->Snapshot().dump();
  return gPage->snapshot.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE void SrPageBot(int on) {
  if (!gPage || !gPage->driver || gPage->film) return;
  if (gPage->driver->botActive() == (on != 0)) return;
  gPage->driver->SetBotActive(on != 0);
  gPage->recorder->Bot(on != 0);
  // The bot's finger lifts with it; a replay's bot lifts its own.
  gPage->recorder->SetListening(false);
  if (!on) gPage->driver->Release();
  gPage->recorder->SetListening(true);
}

// The kept sessions as recordings, oldest first, this one last as it stands now: one text, each
// starting at its header line, so that `squish-run replay` plays them all one after another.
extern "C" EMSCRIPTEN_KEEPALIVE const char* SrPageExportRuns() {
  if (!gPage || !gPage->recorder) return "";
  SaveRun();
  std::ostringstream all;
  std::vector<std::filesystem::path> files = RunFiles();
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    all << in.rdbuf();
  }
  // Without a file of its own (the saves could not be opened), this session still counts.
  if (gPage->runFile.empty()) all << gPage->recorder->Text();
  gPage->snapshot = all.str();
  return gPage->snapshot.c_str();
}

// The player's best run of each level that has one with its recording, as JSON: {"LEVEL": "TEXT"},
// levels counted from 0. Each text replays from its start to that level's digest.
extern "C" EMSCRIPTEN_KEEPALIVE const char* SrPageExportBestRuns() {
  if (!gPage) return "{}";
  nlohmann::json all = nlohmann::json::object();
  if (gPage->session.game) {
    Game& game = *gPage->session.game;
    BestRunStore* runs = game.world().services().bestRuns.get();
    const int levels = int(game.content().levelDatabase.levels.size());
    BestRun run;
    for (int level = 0; runs && level < levels; ++level)
      if (runs->Get(level, run) && !run.recording.empty()) all[std::to_string(level)] = run.recording;
  }
  gPage->snapshot = all.dump();
  return gPage->snapshot.c_str();
}

// The text squish.replay left for SrPageReplay (Module.srReplayText), however long: copied
// straight into the heap, not through the stack as a call's string argument would be.
EM_JS(int, SrReplayTextBytes, (), { return Module.srReplayText ? lengthBytesUTF8(Module.srReplayText) + 1 : 1; });
EM_JS(void, SrReplayTextCopy, (char* into, int bytes), {
  stringToUTF8(Module.srReplayText || '', into, bytes);
  Module.srReplayText = null;
});

// Plays the recording in Module.srReplayText on screen from its start; "" when it starts, else
// why it cannot.
extern "C" EMSCRIPTEN_KEEPALIVE const char* SrPageReplay() {
  std::string buffer(size_t(SrReplayTextBytes()), '\0');
  SrReplayTextCopy(buffer.data(), int(buffer.size()));
  buffer.resize(std::strlen(buffer.c_str()));
  const char* text = buffer.c_str();
  Page* page = gPage;
  if (!page || !page->session.game) return "the game has not started yet";
  if (page->film) return "a replay is playing already";
  auto film = std::make_unique<Film>();
  Film* f = film.get();
  f->playerTime = page->session.game->world().time().time;
  f->driver = std::make_unique<Driver>(
      [](std::string& error) -> Game* {
        error = "no game";
        return nullptr;
      },
      std::cout);
  const bool reduced = page->session.game->refs().game && page->session.game->refs().game->reducedMotion;
  f->driver->SetRecordingLauncher(CONTENT, [f, reduced](const RecordingHeader& header, bool fresh, std::string& error) -> Game* {
    f->game.reset();
    static int made = 0;
    if (fresh || !f->saves) f->saves = std::make_unique<ScratchFolder>("film-" + std::to_string(++made));
    std::vector<std::string> errors;
    f->game = CreateRecordedGame(CONTENT, nullptr, header, f->saves->path(), errors);
    if (!f->game) {
      error = errors.empty() ? "the game could not be built" : errors.front();
      return nullptr;
    }
    if (GameController* g = f->game->refs().game) g->reducedMotion = reduced;
    return f->game.get();
  });
  f->driver->RequireRecording();
  InstallBot(*f->driver);
  f->film = std::make_unique<ReplayFilm>(*f->driver, text ? text : "");
  if (!f->film->Start()) {
    page->snapshot = f->film->error();
    return page->snapshot.c_str();
  }
  // The player's game stands still and hears no finger until the film is over.
  page->touch.reset();
  page->session.glInput.reset();
  page->film = std::move(film);
  page->filmResult = "null";
  ApplyPause();
  page->clock.Reset();
  ShowFilmNote("Replay");
  return "";
}

// The film on screen now ({"playing": true, "line", "lines", "frames"}), or how the last one went
// ({"playing": false, "whole", "digests", "error", "mismatch", ...}; null before any).
extern "C" EMSCRIPTEN_KEEPALIVE const char* SrPageFilm() {
  if (!gPage) return "null";
  if (gPage->film) {
    const ReplayFilm& f = *gPage->film->film;
    gPage->snapshot = nlohmann::json{{"playing", true}, {"line", f.line()}, {"lines", f.lines()}, {"frames", f.frames()}}.dump();
  } else {
    nlohmann::json r = nlohmann::json::parse(gPage->filmResult);
    if (r.is_object()) r["playing"] = false;
    gPage->snapshot = r.dump();
  }
  return gPage->snapshot.c_str();
}

// Where the middle of a UI element is on the canvas, in its pixels from the top left, as JSON
// ({"x":..,"y":..}), so a test can tap it as a finger would; "null" when it is not up.
extern "C" EMSCRIPTEN_KEEPALIVE const char* SrPageLocate(const char* name) {
  if (!gPage || !gPage->driver) return "null";
  SceneObject* o = gPage->session.game->world().Find(name);
  RectTransform* rt = o && o->activeInHierarchy() ? o->GetComponent<RectTransform>() : nullptr;
  if (!rt || !rt->canvas()) return "null";
  Vec2 middle = (rt->rectMin() + rt->rectMax()) * 0.5f;
  Vec4 units = rt->LocalToCanvas() * Vec4(middle, 0.0f, 1.0f);
  Vec2 pixels = rt->canvas()->CanvasToScreen(Vec2(units));
  Vec2 size = gPage->session.window->framebufferSize();
  gPage->snapshot = nlohmann::json{{"x", pixels.x}, {"y", size.y - pixels.y}}.dump();
  return gPage->snapshot.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE void SrPageGesture() {
  if (!gPage || !gPage->session.game) return;
  Game& game = *gPage->session.game;
  game.Gesture();
  if (!game.paused()) SrSetAudioRunning(1);
}

extern "C" EMSCRIPTEN_KEEPALIVE void SrPageLandscape(int landscape) {
  if (!gPage || !gPage->session.game) return;
  gPage->landscape = landscape != 0;
  ApplyPause();
}

// The browser's reduced-motion preference changed: the drawn effects follow it from the next frame.
extern "C" EMSCRIPTEN_KEEPALIVE void SrPageReducedMotion(int reduced) {
  if (!gPage || !gPage->session.game) return;
  if (GameController* game = gPage->session.game->refs().game) game->reducedMotion = reduced != 0;
}

// Whether the game draws with reduced motion now (for the browser test).
extern "C" EMSCRIPTEN_KEEPALIVE int SrPageReducedMotionOn() {
  const GameController* game = gPage && gPage->session.game ? gPage->session.game->refs().game : nullptr;
  return game && game->reducedMotion ? 1 : 0;
}

// Another tab takes over (see web/index.html): this one stops where it is; the page then hands the
// saves over (WebStorage) and reloads when play comes back.
extern "C" EMSCRIPTEN_KEEPALIVE void SrPageElsewhere() {
  if (!gPage || !gPage->session.game) return;
  gPage->elsewhere = true;
  ApplyPause();
}

// The resolution scale of the last frame, and whether the game stands paused.
extern "C" EMSCRIPTEN_KEEPALIVE double SrPageRenderScale() {
  return gPage && gPage->session.renderer ? gPage->session.renderer->stats().resolutionScale : 0.0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int SrPagePaused() {
  return gPage && gPage->session.game && gPage->session.game->paused() ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int SrPagePersisted() { return WebStorage::Persisted() ? 1 : 0; }

int main() {
  gPage = new Page;  // lives as long as the page
  ShowStatus("Loading saved progress...");
  WebStorage::Mount(SAVES, Start);
  return 0;
}
