// The page's front end: the game in the browser's canvas, one frame per animation frame of the
// page, with touch input, saves in IndexedDB and a hook for the browser test.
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
#include "platform/render/gl/GlWindow.h"
#include "platform/storage/PersistingStores.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/web/WebStorage.h"
#include "platform/web/WebTouch.h"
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
  page.driver->BotTurn();
  AdvanceFrame(page.session, dt, true);
  if (!page.drawn) {
    page.drawn = true;
    EM_ASM({
      Module.srFirstFrame = performance.now();
      if (Module.setStatus) Module.setStatus('');
    });
  }
}

void Start(const std::string& storageError) {
  Page& page = *gPage;
  PlayOptions options;
  CanvasPixels(options.width, options.height);
  options.contentDir = CONTENT;
  options.dataDir = SAVES;
  options.sound = true;
  options.overlayAds = true;
  options.afterInstall = [storageError](World& world) {
    if (!storageError.empty()) world.log().Warning("saved progress: " + storageError + "; this visit is not kept");
    Services& s = world.services();
    s.store = std::make_unique<PersistingKeyValueStore>(std::move(s.store), WebStorage::Persist);
    s.settings = std::make_unique<PersistingSettingsCache>(std::move(s.settings), WebStorage::Persist);
  };
  std::string error;
  if (OpenPlaySession(options, page.session, error) != SessionStatus::OK) {
    ShowStatus("The game cannot start: " + error);
    std::cerr << error << "\n";
    return;
  }
  page.touch = std::make_unique<WebTouch>(*page.session.input, CANVAS);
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

extern "C" EMSCRIPTEN_KEEPALIVE int SrPagePersisted() { return WebStorage::Persisted() ? 1 : 0; }

int main() {
  gPage = new Page;  // lives as long as the page
  ShowStatus("Loading saved progress...");
  WebStorage::Mount(SAVES, Start);
  return 0;
}
