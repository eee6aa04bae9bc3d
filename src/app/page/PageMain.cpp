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

// The first touch, click or key of the page: on the window, in the capture phase, so it is seen
// before the game takes the event (the sound that event makes is then heard).
EM_JS(void, SrListenForFirstGesture, (), {
  Module.srAudioState = function() {
    var ctx = (typeof AL !== 'undefined' && AL.currentCtx) ? AL.currentCtx.audioCtx : null;
    return ctx ? ctx.state : 'none';
  };
  var events = ['touchstart', 'pointerdown', 'mousedown', 'keydown'];
  var once = function() {
    events.forEach(function(e) { window.removeEventListener(e, once, true); });
    Module._SrPageGesture();
  };
  events.forEach(function(e) { window.addEventListener(e, once, true); });
});

// The resolution scale asked for in the page's address (?scale=0.5), or 0: the renderer's choice.
EM_JS(double, SrAskedRenderScale, (), {
  var asked = parseFloat(new URLSearchParams(location.search).get("scale"));
  return isFinite(asked) && asked > 0 ? asked : 0;
});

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
  if (int(size.x) != width || int(size.y) != height) emscripten_set_canvas_element_size(CANVAS, width, height);

  double now = emscripten_get_now() / 1000.0;
  float dt = float(now - page.last);
  page.last = now;
  if (page.session.game->paused()) return;  // a hidden page that still gets frames draws none
  page.driver->BotTurn();
  AdvanceFrame(page.session, dt, true);
  if (!page.drawn) {
    page.drawn = true;
    EM_ASM({
      Module.srFirstFrame = performance.now();
      if (Module.setStatus) Module.setStatus("");
    });
  }
}

// Hidden: the game stops where it is (the saves are made durable by the storage's own listener);
// shown: it goes on from the same moment, the clock starting afresh.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  Page& page = *gPage;
  Game& game = *page.session.game;
  if (e->hidden) {
    game.Pause();
    SrSetAudioRunning(0);
  } else {
    game.Resume();
    page.last = emscripten_get_now() / 1000.0;
    if (!game.soundHeld()) SrSetAudioRunning(1);
  }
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
  options.afterInstall = [storageError](World& world) {
    if (!storageError.empty()) world.log().Warning("saved progress: " + storageError + "; this visit is not kept");
    Services& s = world.services();
    s.vibration = std::make_unique<WebVibration>();
    s.store = std::make_unique<PersistingKeyValueStore>(std::move(s.store), WebStorage::Persist);
    s.settings = std::make_unique<PersistingSettingsCache>(std::move(s.settings), WebStorage::Persist);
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
  SrListenForFirstGesture();
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
  page.driver = std::make_unique<Driver>([&page](std::string&) { return page.session.game.get(); }, std::cout);
  InstallBot(*page.driver);
  page.driver->Launch(error);
  page.last = emscripten_get_now() / 1000.0;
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
