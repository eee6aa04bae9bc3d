// The page's front end: the game in the browser's canvas, one frame per animation frame of the
// page, with touch input, saves in IndexedDB, vibration, sound that waits for the first gesture,
// a pause while the page is hidden, and a hook for the browser test.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "app/Driver.h"
#include "app/PlayCommand.h"
#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/core/World.h"
#include "platform/render/gl/GlRenderer.h"
#include "platform/render/gl/GlWindow.h"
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

struct Page {
  PlaySession session;
  std::unique_ptr<WebTouch> touch;
  std::unique_ptr<Driver> driver;  // the hook's snapshots and bot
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

void Frame() {
  Page& page = *gPage;
  int width = 0, height = 0;
  CanvasPixels(width, height);
  // Set directly: GLFW's resize would switch to full screen when the size is the screen's.
  Vec2 size = page.session.window->framebufferSize();
  const bool resized = int(size.x) != width || int(size.y) != height;
  if (resized) emscripten_set_canvas_element_size(CANVAS, width, height);

  double now = emscripten_get_now() / 1000.0;
  float dt = float(now - page.last);
  page.last = now;
  if (page.session.game->paused()) {
    // Standing still (sideways, another tab): the same picture, drawn again only when the canvas
    // was resized (which blanks it) or has never been drawn. The game does not move.
    if (page.drawn && !resized) return;
    AdvanceFrame(page.session, 0.0f, true);
  } else {
    page.driver->BotTurn();
    AdvanceFrame(page.session, dt, true);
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
  if (page.hidden || page.landscape || page.elsewhere) {
    game.Pause();
    SrSetAudioRunning(0);
  } else if (game.paused()) {
    game.Resume();
    page.last = emscripten_get_now() / 1000.0;
    if (!game.soundHeld()) SrSetAudioRunning(1);
  }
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
  if (!gPage || !gPage->driver) return;
  gPage->driver->SetBotActive(on != 0);
  if (!on) gPage->driver->Release();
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
