#include "app/PlayCommand.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <cstdlib>
#include <functional>
#include <optional>

#include "app/Driver.h"
#include "app/HeadlessGame.h"
#include "app/Options.h"
#include "app/OverlayAds.h"
#include "app/RunRecorder.h"
#include "app/SaveInUseNotice.h"
#include "app/ScratchFolder.h"
#include "game/GameController.h"
#include "platform/audio/AudioSettings.h"
#include "platform/audio/openal/OpenAlAudio.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/physics/bullet/BulletPhysics.h"
#include "platform/render/gl/GlInput.h"
#include "platform/render/gl/GlRenderTarget.h"
#include "platform/render/gl/GlRenderer.h"
#include "platform/render/gl/GlWindow.h"
#include "platform/render/gl/PngWriter.h"
#include "platform/services/AdSettingsLoader.h"
#include "platform/services/HeadlessAds.h"
#include "platform/services/HeadlessServices.h"
#include "platform/services/JsonLocalisation.h"
#include "platform/storage/DataFolder.h"
#include "platform/ui/UIInput.h"
#include "scene/Game.h"

namespace {

// A signal handler may safely write little more than a volatile sig_atomic_t, so OnInterrupt just
// sets this flag and RunFrames looks at it once a frame.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}

// Prints the message that fits the status and returns the exit code. OK gives 0 and prints
// nothing, so callers must not pass it for a failure.
int SessionFailure(SessionStatus status, const std::string& error) {
  switch (status) {
    case SessionStatus::NO_DISPLAY:
      return Fail(2, "squish-run: no display (" + error + "); headless commands: " + HEADLESS_COMMANDS);
    case SessionStatus::BAD_CONTENT:
      return Fail(1, error);
    case SessionStatus::NO_RENDERER:
      return Fail(1, "squish-run: " + error);
    case SessionStatus::OK:
      break;
  }
  return 0;
}

}  // namespace

PlaySession::PlaySession() = default;
PlaySession::PlaySession(PlaySession&&) noexcept = default;
PlaySession& PlaySession::operator=(PlaySession&&) noexcept = default;

PlaySession::~PlaySession() { CloseSession(*this); }

// Works on an empty or already closed session too, which matters because the destructor calls it
// again. The order is fixed: the iconify callback holds a raw pointer to the game, and glInput was
// built on the window and the game, so both go before what they use. The audio settings go after
// the game, whose audio service was made from them.
void CloseSession(PlaySession& session) {
  if (session.window) session.window->onIconify = nullptr;
  session.glInput.reset();
  session.game.reset();
  session.audioSettings.reset();
  session.renderer.reset();  // its GL objects go while the context is still there
  session.window.reset();
}

SessionStatus OpenPlaySession(const PlayOptions& options, PlaySession& session, std::string& error) {
  auto window = std::make_unique<GlWindow>();
  GlWindow::Options wo;
  wo.width = options.width;
  wo.height = options.height;
  wo.fullscreen = options.fullscreen;
  wo.visible = options.visible;
  wo.vsync = options.vsync;
  if (!window->Open(wo, error)) return SessionStatus::NO_DISPLAY;
  auto renderer = std::make_unique<GlRenderer>();
  const std::string language =
      JsonLocalisation::Choose(options.contentDir + "/locale", options.language, options.systemLanguages);
  if (!renderer->InitForContent(options.contentDir, language, error)) return SessionStatus::NO_RENDERER;
  if (options.renderScale > 0.0f)
    renderer->SetFixedScale(options.renderScale);
  else
    renderer->SetAdaptiveScale(true);

  Game::Options go;
  go.contentDir = options.contentDir;
  go.seed = options.seed;
  std::vector<std::string> problems;
  auto audioSettings = std::make_unique<AudioSettings>();
  // Both kinds of adverts take their timings from the content: a player's game goes on with the
  // built-in ones when the file is broken, a screenshot script reports it.
  AdSettings ads;
  std::string adsProblem;
  if (!LoadAdSettings(options.contentDir + "/ads.json", ads, adsProblem) && !options.overlayAds) {
    error = adsProblem;
    return SessionStatus::BAD_CONTENT;
  }
  SavedProgress saved;
  std::unique_ptr<Game> game = Game::Create(
      go,
      [&options, &audioSettings, &ads, &adsProblem, &saved](World& world) {
        if (options.quietLog) {
          world.log().SetStderr(false);
          world.log().SetCapture(true);
        }
        // Headless ads and vibration stand in until the device has real ones.
        InstallHeadlessServices(world, options.contentDir);
        world.services().localisation =
            std::make_unique<JsonLocalisation>(options.contentDir + "/locale", options.language, world.log(),
                                               options.systemLanguages);
        if (options.overlayAds) {
          if (!adsProblem.empty()) world.log().Warning(adsProblem);
          world.services().ads = std::make_unique<OverlayAds>(ads, options.adsOff);
        } else {
          GetHeadlessAds(world)->SetSettings(ads);
        }
        saved = InstallSavedProgress(world, options.dataDir);
        InstallEngineServices(world);
        world.SetPhysics(CreateBulletPhysics(world));
        std::string why;
        // A broken audio file is reported with the rest of the content; no device means silence.
        if (options.sound && LoadAudioSettings(options.contentDir + "/audio.json", *audioSettings, why)) {
          if (auto audio = CreateOpenAlAudio(*audioSettings, world.log(), why))
            world.services().audio = std::move(audio);
          else
            world.log().Warning("no sound: " + why);
        }
        if (options.afterInstall) options.afterInstall(world);
      },
      problems);
  if (!game) {
    error.clear();
    for (const auto& p : problems) error += (error.empty() ? "" : "\n") + p;
    return SessionStatus::BAD_CONTENT;
  }
  if (auto* texts = dynamic_cast<JsonLocalisation*>(game->world().services().localisation.get()))
    texts->ReportMissingGlyphs(renderer->font());
  if (auto* overlay = dynamic_cast<OverlayAds*>(game->world().services().ads.get())) overlay->Attach(game->world());
  if (game->refs().game) game->refs().game->reducedMotion = options.reducedMotion;
  // A second window on the same saves plays from a copy of them and says that nothing is kept.
  if (saved.inUse) SaveInUseNotice::Show(game->world());
  session.window = std::move(window);
  session.renderer = std::move(renderer);
  session.audioSettings = std::move(audioSettings);
  session.game = std::move(game);
  session.glInput = std::make_unique<GlInput>(*session.window, session.game->input());
  session.glInput->Update();
  // A minimised window is an app gone away: the game waits where it is.
  Game* paused = session.game.get();
  session.window->onIconify = [paused](bool iconified) { iconified ? paused->Pause() : paused->Resume(); };
  return SessionStatus::OK;
}

int FrameClock::Take(double seconds) {
  if (!(seconds > 0.0)) return 0;
  carried_ += std::min(seconds, double(Time::MAX_FRAME));
  const double frames = carried_ / double(Time::HEADLESS_FRAME);
  const int n = std::min(int(std::floor(frames + 0.1)), MAX_FRAMES);
  carried_ = std::max(carried_ - n * double(Time::HEADLESS_FRAME), -0.1 * double(Time::HEADLESS_FRAME));
  return n;
}

int RunFrames(PlaySession& session, const FrameLoop& loop) {
  GlWindow& window = *session.window;
  double last = window.Time();
  FrameClock clock;
  int frame = 0;
  for (; loop.maxFrames < 0 || frame < loop.maxFrames; ++frame) {
    window.PollEvents();
    if (window.ShouldClose() || gInterrupted) break;
    if (loop.onFrame && !loop.onFrame(session, frame)) break;
    if (window.ShouldClose()) break;
    if (session.game->paused()) {
      window.WaitEvents(0.1);
      last = window.Time();
      clock.Reset();
      continue;
    }
    double now = window.Time();
    if (loop.fixedDelta > 0.0f || !loop.onGameFrame) {
      float dt = loop.fixedDelta > 0.0f ? loop.fixedDelta : float(now - last);
      last = now;
      AdvanceFrame(session, dt, loop.render);
      continue;
    }
    const int frames = clock.Take(now - last);
    last = now;
    AdvanceWholeFrames(session, frames, nullptr, [&] { loop.onGameFrame(session); }, loop.render);
  }
  return frame;
}

void AdvanceWholeFrames(PlaySession& session, int frames, const std::function<void()>& before,
                        const std::function<void()>& after, bool render) {
  session.glInput->Update();
  for (int i = 0; i < frames; ++i) {
    if (before) before();
    session.game->Advance(Time::HEADLESS_FRAME);
    if (after) after();
  }
  if (auto* sound = dynamic_cast<OpenAlAudio*>(session.game->world().services().audio.get())) sound->Update();
  if (render) DrawFrame(session);
}

void DrawFrame(PlaySession& session) { DrawFrame(session, session.game->world()); }

void DrawFrame(PlaySession& session, World& world) {
  GlRenderTarget::BindWindow();
  session.renderer->Render(world, session.window->framebufferSize());
  session.window->SwapBuffers();
}

void AdvanceFrame(PlaySession& session, float dt, bool render) {
  session.glInput->Update();
  // The world cuts a long frame itself and runs the fixed physics steps the time calls for.
  session.game->Advance(dt);
  if (auto* sound = dynamic_cast<OpenAlAudio*>(session.game->world().services().audio.get())) sound->Update();
  if (render) DrawFrame(session);
}

// Draws at the requested size, not the window's, so the picture has exactly the pixels asked for.
bool RenderOffscreen(PlaySession& session, int width, int height, std::vector<uint8_t>& rgba, std::string& error) {
  GlRenderTarget target;
  if (!target.Create(width, height)) {
    error = "cannot make an offscreen framebuffer of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  target.Bind();
  session.renderer->Render(session.game->world(), Vec2(float(width), float(height)));
  target.Resolve();
  rgba = GlRenderer::ReadPixels(width, height);
  // ReadPixels is given only a size and reads whatever is bound, so the window is bound again only
  // after it.
  GlRenderTarget::BindWindow();
  return true;
}

int CommandPlay(const Args& args) {
  CommandOptions p;
  std::string error;
  p.play.renderScale = 0.0f;  // the window's frames choose
  if (!ParseCommandOptions("play", args,
                           {"--size", "--fullscreen", "--data", "--content", "--seed", "--frames", "--lang", "--ads", "--render-scale",
                            "--reduced-motion", "--record"},
                           p, error))
    return Fail(2, error);
  std::string folder;
  if (!DataFolder::Locate(p.play.dataDir, folder, error)) return Fail(1, "squish-run play: " + error);
  p.play.dataDir = folder;

  p.play.sound = true;
  p.play.overlayAds = true;
  std::error_code ec;
  if (!p.record.empty() && std::filesystem::is_directory(p.record, ec))
    return Fail(2, "squish-run play: --record " + p.record + " is a folder");
  PlaySession session;
  SessionStatus status = OpenPlaySession(p.play, session, error);
  if (status != SessionStatus::OK) return SessionFailure(status, error);
  // Opened once the game can start, so a file named for a run that never begins is left as it was;
  // before the first frame, so one that cannot be written is said before any play.
  std::ofstream record;
  if (!p.record.empty()) {
    record.open(p.record, std::ios::binary | std::ios::trunc);
    if (!record) return Fail(2, "squish-run play: cannot write the recording " + p.record);
  }

  // Every session is recorded, so that each best run the ghost keeps has its recording; --record
  // also writes it to a file.
  std::unique_ptr<RunRecorder> recorder;
  {
    RunRecorder::Options ro;
    ro.made = "window";
    ro.seed = p.play.seed;
    ro.adsOff = p.play.adsOff;
    ro.contentDir = p.play.contentDir;
    recorder = std::make_unique<RunRecorder>(*session.game, ro);
    recorder->KeepWithBestRuns();
    if (record.is_open()) {
      // Written as the lines come, and flushed at every level's end, so a crash loses little.
      recorder->onLine = [&record](const std::string& line) {
        record << line << '\n';
        if (line.rfind("{\"digest\"", 0) == 0) record.flush();
      };
      for (const std::string& line : recorder->lines()) record << line << '\n';
      record.flush();
    }
    // The app going away and coming back is part of the run.
    Game* game = session.game.get();
    RunRecorder* r = recorder.get();
    session.window->onIconify = [game, r](bool iconified) {
      const bool was = game->paused();
      iconified ? game->Pause() : game->Resume();
      if (game->paused() != was) r->Hidden(game->paused());
    };
  }

  gInterrupted = 0;
  auto previous = std::signal(SIGINT, OnInterrupt);
  auto previousTerm = std::signal(SIGTERM, OnInterrupt);
  FrameLoop loop;
  // Hidden --frames N: closes the window after N frames through the same path as the close
  // button, for tests and scripts.
  const int closeAfter = p.frames;
  loop.onFrame = [closeAfter](PlaySession& s, int frame) {
    if (closeAfter >= 0 && frame >= closeAfter) s.window->SetShouldClose(true);
    return true;
  };
  RunRecorder* r = recorder.get();
  loop.onGameFrame = [r](PlaySession&) {
    if (r) r->FrameDone();
  };
  RunFrames(session, loop);
  std::signal(SIGINT, previous);
  std::signal(SIGTERM, previousTerm);
  if (record.is_open()) {
    // Closed by the window or by a signal: the loop has ended either way, so this is no handler.
    recorder->Finish();
    record.flush();
    if (!record) return Fail(1, "squish-run play: the recording " + p.record + " could not be written whole");
    std::printf("recorded %s: %lld frames, %zu lines, %zu bytes\n", p.record.c_str(),
                static_cast<long long>(recorder->frames()), recorder->lines().size(), recorder->bytes());
  }
  return 0;
}

int CommandScreenshot(const Args& args) {
  CommandOptions p;
  p.frames = 30;
  std::string error;
  if (!ParseCommandOptions("screenshot", args,
                           {"--out", "--frames", "--size", "--content", "--seed", "--lang", "--script", "--data",
                            "--animate", "--every", "--render-scale", "--reduced-motion"},
                           p, error))
    return Fail(2, error);
  if (p.out.empty()) return Fail(2, "squish-run screenshot: --out PNG is required");
  p.play.visible = false;
  p.play.vsync = false;
  p.play.quietLog = true;

  PlaySession session;
  std::optional<ScratchFolder> scratch;
  std::function<void(int)> runFrames;  // frames after the script, for an animation
  std::optional<Driver> driverHolder;
  if (!p.script.empty()) {
    // The driver runs the script on the window's game; a relaunch opens a new session, over the
    // same saves (without --data, those of a fresh folder of this run).
    std::ifstream script;
    if (!OpenDriverScript(p.script, script, error)) return Fail(2, "squish-run screenshot: " + error);
    if (p.play.dataDir.empty()) p.play.dataDir = scratch.emplace("screenshot").path();
    SessionStatus status = SessionStatus::OK;
    std::string why, launchError;
    Driver& driver = driverHolder.emplace(
        [&](std::string& e) -> Game* {
          CloseSession(session);
          status = OpenPlaySession(p.play, session, e);
          launchError = e;
          return status == SessionStatus::OK ? session.game.get() : nullptr;
        },
        std::cout);
    runFrames = [&driver](int n) { driver.Frames(n); };
    InstallBot(driver);
    if (!driver.Launch(why)) return SessionFailure(status == SessionStatus::OK ? SessionStatus::BAD_CONTENT : status, why);
    bool ran = driver.RunScript(script, p.script, why);
    // A relaunch that cannot open the display is the display's fault, not the script line's.
    if (status != SessionStatus::OK && status != SessionStatus::BAD_CONTENT) return SessionFailure(status, launchError);
    if (!ran) return Fail(1, "squish-run screenshot: " + why);
  } else {
    SessionStatus status = OpenPlaySession(p.play, session, error);
    if (status != SessionStatus::OK) return SessionFailure(status, error);
    FrameLoop loop;
    loop.maxFrames = p.frames;
    loop.fixedDelta = Time::HEADLESS_FRAME;
    loop.render = false;  // only the last frame is wanted
    RunFrames(session, loop);
    runFrames = [&session](int n) { session.game->world().StepFrames(n); };
  }
  if (p.animate > 0) {
    // An animated picture: the game runs on (the bot too, when the script gave it the controls)
    // and every few frames are drawn as the window would draw them.
    std::vector<std::vector<uint8_t>> pictures;
    for (int done = 0;; done += p.every) {
      std::vector<uint8_t> rgba;
      if (!RenderOffscreen(session, p.play.width, p.play.height, rgba, error))
        return Fail(1, "squish-run screenshot: " + error);
      pictures.push_back(std::move(rgba));
      if (done + p.every > p.animate) break;
      runFrames(p.every);
    }
    if (!PngWriter::WriteAnimated(p.out, p.play.width, p.play.height, pictures, p.every, 60, error))
      return Fail(1, "squish-run screenshot: " + error);
    return 0;
  }
  std::vector<uint8_t> rgba;
  if (!RenderOffscreen(session, p.play.width, p.play.height, rgba, error))
    return Fail(1, "squish-run screenshot: " + error);
  if (!PngWriter::Write(p.out, p.play.width, p.play.height, rgba, error))
    return Fail(1, "squish-run screenshot: " + error);
  return 0;
}
