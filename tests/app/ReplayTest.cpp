// Recordings: what a player does through the pointer, recorded beside the game's handlers, plays
// back headless to the same state, digest for digest; a damaged, foreign or hostile recording is
// refused with its line named; the recordings in tests/replays, made by really playing, replay
// natively and in the Node build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "app/Driver.h"
#include "app/PlayCommand.h"
#include "app/Replay.h"
#include "app/ReplayFilm.h"
#include "app/RunRecorder.h"
#include "platform/storage/BestRunStore.h"
#include "app/ScratchFolder.h"
#include "game/GameController.h"
#include "platform/core/SceneObject.h"
#include "platform/storage/KeyValueStore.h"
#include "scene/Game.h"

namespace fs = std::filesystem;

namespace {

// A game played through its pointer, as the window and the page play it, with a recorder on.
struct Played {
  ScratchFolder saves;
  std::unique_ptr<Game> game;
  std::unique_ptr<RunRecorder> recorder;
  std::unique_ptr<Driver> botDriver;  // the page's: its bot plays on the same game
  std::ostringstream ignored;
  Vec2 screen{780.0f, 1688.0f};

  explicit Played(const std::string& name, float travelScale, const std::function<void(KeyValueStore&)>& saved)
      : saves("replay-test-" + name) {
    RecordingHeader header;
    std::vector<std::string> errors;
    game = CreateRecordedGame(SQUISH_RUN_ASSETS, nullptr, header, saves.path(), errors);
    EXPECT_TRUE(game) << (errors.empty() ? "" : errors.front());
    if (!game) return;
    if (saved) saved(*game->world().services().store);  // as an earlier session left them
    input().SetScreenSize(screen);
    input().SetTravelScale(travelScale);
    RunRecorder::Options options;
    options.made = "test";
    recorder = std::make_unique<RunRecorder>(*game, options);
    botDriver = std::make_unique<Driver>([this](std::string&) { return game.get(); }, ignored);
    InstallBot(*botDriver);
    std::string error;
    botDriver->Launch(error);
  }
  UIInput& input() { return game->input(); }
  GameController& controller() { return *game->refs().game; }

  void Frames(int n) {
    MakeCurrent(*game);  // a replay beside it may have been built since
    for (int i = 0; i < n; ++i) {
      recorder->SetListening(false);
      botDriver->BotTurn();
      recorder->SetListening(true);
      game->Advance(Time::HEADLESS_FRAME);
      recorder->FrameDone();
    }
  }
  void Bot(bool on) {
    botDriver->SetBotActive(on);
    recorder->Bot(on);
  }
  // Frames until the condition holds; false after max of them.
  bool FramesUntil(const std::function<bool()>& done, int max) {
    for (int i = 0; i < max; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
  // A point of the screen (pixels, y up) where a finger lands on that element: the middle of
  // what the pointer hits of it, looked for on a grid.
  Vec2 Middle(const std::string& name) {
    SceneObject* o = game->world().Find(name);
    EXPECT_TRUE(o) << name << " is not up";
    Vec2 sum(0.0f);
    int hits = 0;
    for (float y = 4; o && y < screen.y; y += 8)
      for (float x = 4; x < screen.x; x += 8)
        if (SceneObject* hit = input().Raycast({x, y}); hit && hit->IsChildOf(o)) {
          sum += Vec2(x, y);
          ++hits;
        }
    EXPECT_GT(hits, 0) << name << " is nowhere under the pointer";
    return hits ? sum / float(hits) : Vec2(0.0f);
  }
  void Tap(const std::string& name) {
    Vec2 at = Middle(name);
    input().PointerDown(at, 1);
    Frames(2);
    input().PointerUp(at, 1);
  }
  // A finger drawn from `from` by steps of `step` pixels, `moves` times, a move every `every`
  // frames and `perFrame` moves at a time; it stays down.
  Vec2 Swipe(Vec2 from, Vec2 step, int moves, int every = 1, int perFrame = 1) {
    input().PointerDown(from, 1);
    Vec2 at = from;
    for (int i = 0; i < moves; ++i) {
      at += step;
      input().PointerMove(at, 1);
      if ((i + 1) % perFrame == 0) Frames(every);
    }
    return at;
  }
  Vec2 PlayArea() const { return {screen.x * 0.5f, screen.y * 0.4f}; }
};

// Replays text headless; the driver, with the state it ended on.
struct Replayed {
  std::ostringstream out;
  Driver driver{HeadlessOptions{}, out};
  bool ok = false;
  std::string error;
  explicit Replayed(const std::string& text) {
    InstallBot(driver);
    driver.RequireRecording();
    std::istringstream in(text);
    ok = driver.RunScript(in, "recording", error);
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

struct PlayCase {
  const char* name;
  float travelScale;  // travel units per screen pixel
  const char* mustHold;  // a line of this kind shows the input took the path meant
  std::function<void(Played&)> play;
  std::function<void(KeyValueStore&)> saved = nullptr;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.name; }

class RecordedPlay : public ::testing::TestWithParam<PlayCase> {};

TEST_P(RecordedPlay, ReplaysToTheSameStateAndDigests) {
  const PlayCase& c = GetParam();
  Played p(c.name, c.travelScale, c.saved);
  ASSERT_TRUE(p.game);
  c.play(p);
  const std::string text = p.recorder->Text();
  const nlohmann::json played = RunState(*p.game);
  ASSERT_NE(text.find(c.mustHold), std::string::npos) << "no " << c.mustHold << " line in:\n" << text.substr(0, 3000);

  Replayed r(text);
  ASSERT_TRUE(r.ok) << r.error << "\n" << text.substr(0, 3000);
  EXPECT_GE(r.driver.recordingStats().digests, 1);
  EXPECT_EQ(RunState(r.driver.game()).dump(), played.dump());
  // Played a frame at a time, as the page shows it, it comes to the same.
  {
    std::ostringstream out;
    Driver watching{HeadlessOptions{}, out};
    InstallBot(watching);
    watching.RequireRecording();
    ReplayFilm film(watching, text);
    ASSERT_TRUE(film.Start()) << film.error();
    int64_t frames = 0;
    while (film.Step()) ++frames;
    EXPECT_EQ(film.error(), "");
    EXPECT_EQ(frames, p.recorder->frames());
    EXPECT_EQ(RunState(watching.game()).dump(), played.dump());
  }
  // The recording as the window writes it, line by line as they become final, is the same.
  MakeCurrent(*p.game);
  p.recorder->Finish();
  Replayed whole(Lines(p.recorder->lines()));
  EXPECT_TRUE(whole.ok) << whole.error;
}

const float PHONE_TRAVEL = UIInput::TRAVEL_PER_CSS_PIXEL / 3.0f;  // a CSS pixel at ratio 3

INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordedPlay,
    ::testing::Values(
        PlayCase{"SwipesInAWindow", 1.0f, "\"drags\"",
                 [](Played& p) {
                   p.Frames(20);
                   Vec2 at = p.Swipe(p.PlayArea(), {0, 8}, 10);
                   p.Frames(30);
                   for (int i = 0; i < 25; ++i) {
                     at.y -= 7;
                     p.input().PointerMove(at, 1);
                     p.Frames(1);
                   }
                   p.input().PointerUp(at, 1);
                   p.Frames(240);
                 }},
        PlayCase{"SwipesOnAPhoneAtRatioThreeFromLevelFive", PHONE_TRAVEL, "\"drags\"",
                 [](Played& p) {
                   p.Frames(10);
                   Vec2 at = p.Swipe(p.PlayArea(), {0.37f, 5.3f}, 14);
                   for (int i = 0; i < 40; ++i) {
                     at.y += (i % 5 == 0 ? -11.6f : 3.1f);
                     p.input().PointerMove(at, 1);
                     p.Frames(1);
                   }
                   p.input().PointerUp(at, 1);
                   p.Frames(120);
                 },
                 [](KeyValueStore& s) {
                   s.SetInt("Level", 4);
                   s.SetInt("gemsCount", 777);
                 }},
        PlayCase{"AMouseSlowerThanTheFrames", 1.0f, "null",
                 [](Played& p) {
                   p.Frames(5);
                   Vec2 at = p.Swipe(p.PlayArea(), {0, 6}, 12, 2);
                   at = p.Swipe(at, {0, -5}, 12, 3);
                   p.input().PointerUp(at, 1);
                   p.Frames(90);
                 }},
        PlayCase{"SeveralMovesInOneFrame", 1.0f, "\"drag\"",
                 [](Played& p) {
                   Vec2 at = p.Swipe(p.PlayArea(), {0, 9}, 12, 1, 3);
                   at = p.Swipe(at, {0, -40}, 6, 1, 2);  // hard against the flattest the character gets
                   p.input().PointerUp(at, 1);
                   p.Frames(60);
                 }},
        PlayCase{"TapsOpenAndCloseTheSettings", 1.0f, "\"press\"",
                 [](Played& p) {
                   p.Frames(40);
                   p.Tap("Settings Button Container");
                   p.Frames(40);
                   EXPECT_EQ(p.controller().settingsOpen, true);
                   p.Tap("Sound Toggle");
                   p.Frames(10);
                   p.Tap("Settings Close Button");
                   p.Frames(40);
                   Vec2 at = p.Swipe(p.PlayArea(), {0, 8}, 6);
                   p.input().PointerUp(at, 1);
                   p.Frames(60);
                 }},
        PlayCase{"TheShopPagedByAFinger", 1.0f, "\"shopdrag\"",
                 [](Played& p) {
                   p.Frames(40);
                   p.Tap("Customize Button Container");
                   p.Frames(60);
                   Vec2 at = p.Swipe({p.screen.x * 0.6f, p.screen.y * 0.5f}, {-30, 0}, 12);
                   p.input().PointerUp(at, 1);
                   p.Frames(60);
                   p.Tap("Watch Ad Button");  // the overlay's video runs its five seconds
                   p.Frames(400);
                   p.Tap("Close Button");
                   p.Frames(60);
                 }},
        PlayCase{"TheAppGoesAwayMidSwipe", 1.0f, "\"hidden\"",
                 [](Played& p) {
                   Vec2 at = p.Swipe(p.PlayArea(), {0, 8}, 8);
                   p.game->Pause();  // the finger counts as lifted
                   p.recorder->Hidden(true);
                   p.input().PointerMove(at + Vec2(0, 50), 1);  // the page drops these; the game ignores them
                   p.game->Resume();
                   p.recorder->Hidden(false);
                   p.Frames(30);
                   at = p.Swipe(at, {0, -8}, 8);
                   p.input().PointerUp(at, 1);
                   p.Frames(30);
                 }},
        PlayCase{"TheBotPlaysALevelAndAFingerTapsNext", 1.0f, "\"bot\"",
                 [](Played& p) {
                   p.Frames(5);
                   p.Bot(true);
                   ASSERT_TRUE(p.FramesUntil([&] { return p.controller().gameStage == GameStage::FINISH; }, 60 * 120));
                   p.Bot(false);
                   std::string next;
                   ASSERT_TRUE(p.FramesUntil(
                       [&] {
                         for (const char* n : {"Complete Next Button", "Rush Next Button"})
                           for (const std::string& up : PressableNames(p.game->world()))
                             if (up == n) next = n;
                         return !next.empty();
                       },
                       60 * 30));
                   p.Frames(120);  // the button offers NEXT
                   p.Tap(next);
                   p.Frames(60);
                   Vec2 at = p.Swipe(p.PlayArea(), {0, 8}, 5);
                   p.input().PointerUp(at, 1);
                   p.Frames(90);
                 }}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// The digests are what catch a replay going its own way: one drag a pixel off is caught.
// A finished level's best run keeps the session's recording up to that level's digest, and that
// text replays to the same digests.
TEST(Replay, ABestRunKeepsARecordingThatReplays) {
  Played p("best-run", 1.0f, nullptr);
  ASSERT_TRUE(p.game);
  p.recorder->KeepWithBestRuns();
  p.Frames(5);
  p.Bot(true);
  ASSERT_TRUE(p.FramesUntil([&] { return p.controller().gameStage == GameStage::FINISH; }, 60 * 120));
  p.Frames(2);
  BestRunStore* runs = p.game->world().services().bestRuns.get();
  ASSERT_NE(runs, nullptr);
  BestRun kept;
  ASSERT_TRUE(runs->Get(0, kept));
  ASSERT_FALSE(kept.recording.empty());
  EXPECT_NE(kept.recording.find("{\"digest\""), std::string::npos);
  Replayed again(kept.recording);
  EXPECT_TRUE(again.ok) << again.error;
}

TEST(Replay, OneChangedDragIsCaughtAtTheNextDigest) {
  Played p("changed", 1.0f, nullptr);
  ASSERT_TRUE(p.game);
  Vec2 at = p.Swipe(p.PlayArea(), {0, 8}, 10);
  p.input().PointerUp(at, 1);
  p.Frames(60);
  std::string text = p.recorder->Text();
  const std::string run = "{\"drags\":[8,";
  size_t where = text.find(run);
  ASSERT_NE(where, std::string::npos) << text;
  text.replace(where, run.size(), "{\"drags\":[9,");
  Replayed r(text);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.driver.digestMismatch()) << r.error;
  EXPECT_NE(r.error.find("recorded "), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(", replayed "), std::string::npos) << r.error;
}

// What a recording writes of a drag reads back as the very float the game took.
TEST(Replay, FloatTextReadsBackAsTheSameFloat) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 20000; ++i) {
    const float f = unit(random) * std::pow(10.0f, float(i % 9) - 4.0f);
    const std::string text = FloatText(f);
    ASSERT_EQ(float(std::strtod(text.c_str(), nullptr)), f) << text;
    ASSERT_LE(text.size(), 15u) << text;
  }
  EXPECT_EQ(FloatText(8.0f), "8");
  EXPECT_EQ(std::signbit(float(std::strtod(FloatText(-0.0f).c_str(), nullptr))), true);
}

// Real time in frames of 1/60 s: as many frames as time passed, whatever the display's rate.
TEST(FrameClockTest, TurnsDisplayFramesIntoWholeFrames) {
  struct Case {
    const char* what;
    double seconds;  // one display frame
    double jitter;   // either way, alternately
    int calls;
    int wantMin, wantMax;  // frames in all
    int mostInOne;
  };
  const Case cases[] = {
      {"60 Hz with 1.5 ms of jitter", 1.0 / 60.0, 0.0015, 600, 600, 600, 1},
      {"59.94 Hz", 1.0 / 59.94, 0.0, 600, 598, 600, 1},
      {"120 Hz", 1.0 / 120.0, 0.0, 1200, 599, 601, 1},
      {"30 Hz", 1.0 / 30.0, 0.0, 300, 600, 600, 2},
      {"a stall of half a second", 0.5, 0.0, 1, 15, 15, 15},
  };
  for (const Case& c : cases) {
    FrameClock clock;
    int total = 0, most = 0;
    for (int i = 0; i < c.calls; ++i) {
      int n = clock.Take(c.seconds + (i % 2 ? c.jitter : -c.jitter));
      total += n;
      most = std::max(most, n);
    }
    EXPECT_GE(total, c.wantMin) << c.what;
    EXPECT_LE(total, c.wantMax) << c.what;
    EXPECT_EQ(most, c.mostInOne) << c.what;
  }
}

// ---- bad recordings, through the program -----------------------------------------------------

std::string Header(const std::string& version = SQUISH_RUN_VERSION, const std::string& content = "") {
  RecordingHeader h;
  h.version = version;
  h.content = content.empty() ? ContentDigest(SQUISH_RUN_ASSETS) : content;
  return h.Line() + "\n{\"store\":{}}\n{\"relaunch\":true}\n";
}

struct BadCase {
  const char* name;
  std::string text;
  int code;
  const char* where;  // "FILE:LINE" suffix expected, or empty
  const char* says;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadRecording : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadRecording, IsRefusedWithItsLineNamed) {
  const BadCase& c = GetParam();
  fs::path file = fs::temp_directory_path() / ("squish-bad-" + std::string(c.name) + ".jsonl");
  {
    std::ofstream out(file, std::ios::binary);
    out << c.text;
  }
  ProgramResult r = RunProgram("replay '" + file.string() + "'");
  fs::remove(file);
  EXPECT_EQ(r.code, c.code) << r.err;
  if (*c.where) {
    EXPECT_NE(r.err.find(file.filename().string() + ":" + c.where + ":"), std::string::npos) << r.err;
  }
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 2000u) << "an error is a line, not the file";
}

std::string Big(size_t n, char c) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Replay, BadRecording,
    ::testing::Values(
        BadCase{"AnotherVersion", Header("0.0.1") + "{\"frames\":1}\n{\"digest\":\"0000000000000000\"}\n", 2, "1",
                "made by squish-run \"0.0.1\""},
        BadCase{"OtherContent", Header(SQUISH_RUN_VERSION, "00000000deadbeef") + "{\"frames\":1}\n", 2, "1",
                "made on other content"},
        BadCase{"NotARecording", "{\"frames\": 10}\n{\"snapshot\": true}\n", 2, "1", "not a recording"},
        BadCase{"Empty", "", 2, "", "no digest line"},
        BadCase{"CutShort", Header() + "{\"frames\":60}\n{\"drags\":[1,2,", 2, "5", "expected one JSON object"},
        BadCase{"TenMegabyteLine", Header() + "{\"drags\":[" + Big(10 << 20, '1') + "]}\n", 2, "4", "longer than"},
        BadCase{"UnknownCommand", Header() + "{\"teleport\":[1,2,3]}\n", 2, "4", "unknown command \"teleport\""},
        BadCase{"BinaryJunk", Header() + std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) + "\n", 2, "4",
                "expected one JSON object"},
        BadCase{"AYearOfFrames", Header() + "{\"frames\":1000000000}\n", 2, "4", "a day of play"},
        BadCase{"AHugeDrag", Header() + "{\"drags\":[1e300]}\n", 2, "4", "drags[0]"},
        BadCase{"ANumberPastDouble", Header() + "{\"drag\":[0, 1e999]}\n", 2, "4", ""},
        BadCase{"APressPastAnyButton", Header() + "{\"press\":[\"Settings Button Container\", 99999999]}\n", 2, "4",
                "[name, K]"},
        BadCase{"ALongUnknownName", Header() + "{\"" + Big(5000, 'x') + "\":1}\n", 2, "4", "xxx...\""},
        BadCase{"ABadDigest", Header() + "{\"digest\":\"zz\"}\n", 2, "4", "16 hex digits"},
        BadCase{"AWrongDigest", Header() + "{\"frames\":10}\n{\"digest\":\"0123456789abcdef\"}\n", 1, "5",
                "recorded 0123456789abcdef, replayed "},
        BadCase{"DeepNesting", Header() + Big(100000, '[') + "\n", 2, "4", ""}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A recording that ends on its digest: the replay says how much it checked.
TEST(Replay, AGoodRecordingExitsZeroAndSaysWhatItChecked) {
  Played p("good", 1.0f, nullptr);
  ASSERT_TRUE(p.game);
  p.Frames(30);
  p.recorder->Finish();
  fs::path file = fs::temp_directory_path() / "squish-good.jsonl";
  {
    std::ofstream out(file);
    out << Lines(p.recorder->lines());
  }
  ProgramResult r = RunProgram("replay '" + file.string() + "'");
  ProgramResult sim = RunProgram("sim --script '" + file.string() + "'");
  fs::remove(file);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1 digests match, 30 frames"), std::string::npos) << r.out;
  EXPECT_EQ(sim.code, 0) << sim.err;
  EXPECT_EQ(sim.out, "") << "sim prints snapshots only";
}

// A recording cut right after a line, past its last digest, could pass for whole: it does not.
TEST(Replay, ARecordingCutPastItsLastDigestIsRefused) {
  Played p("cut", 1.0f, nullptr);
  ASSERT_TRUE(p.game);
  p.Frames(30);
  p.recorder->Finish();
  fs::path file = fs::temp_directory_path() / "squish-cut.jsonl";
  {
    std::ofstream out(file);
    out << Lines(p.recorder->lines()) << "{\"frames\":6}\n";
  }
  ProgramResult r = RunProgram("replay '" + file.string() + "'");
  fs::remove(file);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("ends without a digest line"), std::string::npos) << r.err;
}

// ---- the recordings made by playing ----------------------------------------------------------

std::vector<fs::path> Recordings() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(SQUISH_RUN_TESTDATA).parent_path() / "replays"))
    if (e.path().extension() == ".jsonl") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every one must replay: one made on content that has changed since exits 2 and fails here, to
// be recorded again (see the README).
TEST(Replays, EveryRecordingReplaysNatively) {
  const auto files = Recordings();
  ASSERT_FALSE(files.empty()) << "tests/replays holds no recording";
  for (const fs::path& f : files) {
    ProgramResult r = RunProgram("replay '" + f.string() + "'");
    EXPECT_EQ(r.code, 0) << f.filename() << ": " << r.err;
    EXPECT_NE(r.out.find("digests match"), std::string::npos) << r.out;
  }
}

// The Node build replays them the same, where it has been built (./dev web test runs this too);
// a build older than the native program may be of other code, and is left alone.
TEST(Replays, EveryRecordingReplaysTheSameInTheNodeBuild) {
  const fs::path node = fs::path(SQUISH_RUN_TESTDATA).parent_path().parent_path() / "build-web" / "build" / "squish-run.js";
  std::error_code ec;
  if (!fs::exists(node, ec) || std::system("command -v node >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no Node build (./dev web builds it, and ./dev web test replays these in it)";
  if (fs::last_write_time(node, ec) < fs::last_write_time(SQUISH_RUN_BINARY, ec))
    GTEST_SKIP() << "the Node build is older than the native program (./dev web builds it afresh)";
  for (const fs::path& f : Recordings()) {
    ProgramResult native = RunProgram("replay '" + f.string() + "'");
    fs::path out = fs::temp_directory_path() / "squish-node-replay.out";
    std::string cmd = "node --no-experimental-fetch '" + node.string() + "' replay '" + f.string() + "' >'" + out.string() +
                      "' 2>&1";
    int status = std::system(cmd.c_str());
    std::string said = SlurpFile(out);
    fs::remove(out);
    EXPECT_EQ(WEXITSTATUS(status), 0) << f.filename() << ": " << said;
    EXPECT_EQ(said, native.out + native.err) << f.filename();
  }
}

}  // namespace
