// The squish-run command line as a newcomer and a script writer meet it, run as the built program:
// one option name for the saves, --help everywhere, errors on stderr, one level numbering, and a
// driver that reaches and reports what a test script needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "app/Options.h"
#include "level/ContentLoader.h"
#include "platform/core/Log.h"
#include "platform/storage/sqlite/SqliteStores.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// One folder for this test process, named after its process id, so two test processes running at
// once keep apart. Each call creates it again if needed, so callers can write into it straight
// away. It is not the folder RunProgram makes and deletes on every run, so what is put here lasts
// from one run to the next.
fs::path Scratch() {
  fs::path dir = fs::temp_directory_path() / ("squish_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// RunProgram passes its arguments to the shell as they stand, so the single quotes keep spaces in
// a path together. The path itself must hold no single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The stream is a temporary, closed at the end of its statement, so the text is on disk before any
// program reads it. A second call with the same name replaces the earlier script.
fs::path Script(const std::string& name, const std::string& lines) {
  fs::path p = Scratch() / (name + ".jsonl");
  std::ofstream(p) << lines;
  return p;
}

// A copy of the shipped content with one file replaced.
fs::path ContentWith(const std::string& name, const std::string& file, const std::string& text) {
  fs::path dir = Scratch() / name;
  // The recursive copy below does not overwrite, so files left under this name would make it
  // throw.
  fs::remove_all(dir);
  fs::copy(SQUISH_RUN_ASSETS, dir, fs::copy_options::recursive);
  std::ofstream(dir / file) << text;
  return dir;
}

// The program prints one JSON document per line. Any other line makes the parse throw and fails
// the test. Empty output gives an empty vector, which is why callers use at(0), which throws, or
// check the size before indexing.
std::vector<Json> Snapshots(const std::string& out) {
  std::vector<Json> s;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) s.push_back(Json::parse(line));
  return s;
}

// Counts line ends, so a count of 1 means that the message is a single line and also ends in a
// newline.
int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Counts the levels through the game's own loader, so the limits the tests expect follow the
// shipped content. EXPECT is used because a fatal ASSERT cannot stand in a function that returns a
// value.
int ShippedLevels() {
  GameContent content;
  EXPECT_TRUE(ContentLoader::LoadFolder(SQUISH_RUN_ASSETS, content).empty());
  return int(content.levelDatabase.levels.size());
}

class CommandLine : public ::testing::Test {
 protected:
  // Runs once after the last test of the suite, not after each one. The tests share the scratch
  // folder until then, so a folder that must start out empty needs a name of its own.
  static void TearDownTestSuite() { fs::remove_all(Scratch()); }
};

}  // namespace

TEST_F(CommandLine, EveryCommandExplainsItsOptionsAndAnUnknownOnePointsToHelp) {
  for (const char* command : {"play", "screenshot", "sim", "autoplay", "validate", "levelgen"}) {
    ProgramResult r = RunProgram(std::string(command) + " --help");
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_EQ(r.err, "") << command;
    // Only the first line is searched for options; without a line break find gives npos and substr
    // keeps the whole text.
    std::string usage = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(usage.rfind(std::string("usage: squish-run ") + command, 0), 0u) << r.out;
    // Every option of the usage line has a line of its own below it.
    std::regex option("--[a-z-]+");
    // Counts the options matched, because the loop below would also pass if the usage line named
    // none. The iterators point into usage, which has to outlive them.
    int options = 0;
    for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it, ++options)
      EXPECT_NE(r.out.find("\n  " + it->str()), std::string::npos) << command << ": " << it->str() << "\n" << r.out;
    // validate is the one command here that need not list three options.
    if (std::string(command) != "validate") {
      EXPECT_GE(options, 3) << r.out;
    }
  }
  // The number is taken from the program's own constant, so help text with a default typed in by
  // hand would fail here once the constant changes.
  ProgramResult autoplay = RunProgram("autoplay --help");
  EXPECT_NE(autoplay.out.find("(default " + std::to_string(DEFAULT_AUTOPLAY_LEVELS) + ")"), std::string::npos)
      << autoplay.out;

  ProgramResult unknown = RunProgram("frobnicate --levels 3");
  // Exit code 2 stands for a command line that cannot be used; broken content and bad script lines
  // give 1, as the tests below check. The unknown command is reported alone, with no word about
  // the --levels behind it.
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "squish-run: unknown command 'frobnicate' (squish-run --help lists the commands)\n");
}

TEST_F(CommandLine, BadArgumentsAreOneLineOnStderrAndExitTwo) {
  // Needed for the --from case just past the end: with 20 levels it asks for level 21 and expects
  // "levels 1 to 20" in the message.
  const int levels = ShippedLevels();
  // A folder that does exist, so the error has to be about its being a folder and not about a
  // missing path.
  fs::path folder = Scratch() / "a-folder";
  fs::create_directories(folder);
  fs::path script = Script("frames", "{\"frames\": 1}\n");
  struct Case {
    std::string args, says;
  };
  // Each text is searched for anywhere in the error line, so a case may give just the part that
  // matters to it. The cases that begin with "squish-run" also check which command is named.
  const Case cases[] = {
      {"sim", "squish-run sim: --script FILE is required"},
      {"sim --script", "--script needs a value"},
      {"sim --script " + Quote(folder), "is a folder, not a script file"},
      {"sim --script /no/such/script.jsonl", "cannot read /no/such/script.jsonl"},
      {"sim --script " + Quote(script) + " --seed x", "squish-run sim: --seed 'x' is not a whole number"},
      {"sim --script " + Quote(script) + " --levels 2", "squish-run sim: unknown option '--levels'"},
      {"autoplay --from 0", "squish-run autoplay: --from '0' is not a level number from 1 up"},
      {"autoplay --from " + std::to_string(levels + 1),
       "--from " + std::to_string(levels + 1) + " is past the last level (levels 1 to " + std::to_string(levels) + ")"},
      {"autoplay --levels 0", "--levels '0' is not a number from 1"},
      {"autoplay --data", "--data needs a value"},
      // An empty folder name would keep the saves in memory and lose them at the end.
      {"autoplay --data ''", "squish-run autoplay: --data '' is not a folder name"},
      {"sim --script " + Quote(script) + " --data-dir ''", "squish-run sim: --data-dir '' is not a folder name"},
      {"autoplay --script x", "squish-run autoplay: unknown option '--script'"},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunProgram(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(Lines(r.err), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST_F(CommandLine, BrokenContentIsReportedOnStderrWithTheFile) {
  // Valid JSON of the wrong shape: the file parses, and the error has to come from checking that
  // levels is an array.
  fs::path content = ContentWith("broken", "levels.json", "{\"levels\": 1}");
  fs::path script = Script("frames", "{\"frames\": 1}\n");
  for (const std::string& args : {"autoplay --content " + Quote(content),
                                  "sim --content " + Quote(content) + " --script " + Quote(script)}) {
    ProgramResult r = RunProgram(args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_NE(r.err.find((content / "levels.json").string() + ": levels: expected an array"), std::string::npos)
        << args << ": " << r.err;
  }
  // The driver's adverts take their timings from the content, so a broken advert file stops it.
  fs::path ads = ContentWith("ads", "ads.json", R"({"bannerType": "house", "interstitialType": "house",
    "rewardedVideoType": "house", "interstitialShowingDelay": 60, "reviveCountdownTime": 100})");
  // The file sets reviveCountdownTime to 100, the field the error must name; the same field set to
  // 5 is accepted in the advert timing test at the end.
  ProgramResult r = RunProgram("sim --content " + Quote(ads) + " --script " + Quote(script));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find((ads / "ads.json").string() + ": reviveCountdownTime"), std::string::npos) << r.err;
}

// --data and its alias --data-dir keep the saves of sim and autoplay where a later run finds them.
TEST_F(CommandLine, SavesGoWhereDataSaysForEveryCommand) {
  fs::path save = Script("save", "{\"store\": {\"gemsCount\": 777}}\n");
  fs::path look = Script("look", "{\"frames\": 1}\n{\"snapshot\": true}\n");
  for (const char* option : {"--data", "--data-dir"}) {
    // The option's name is part of the folder's name, giving "data--data" and "data--data-dir", so
    // the second pass cannot find the 777 that the first one saved.
    fs::path data = Scratch() / (std::string("data") + option);
    ASSERT_EQ(RunProgram(std::string("sim --script ") + Quote(save) + " " + option + " " + Quote(data)).code, 0);
    EXPECT_TRUE(fs::exists(data / "progress.db")) << option;
    // Reads back with --data whichever spelling did the saving, which shows that both lead to the
    // same files.
    ProgramResult r = RunProgram("sim --script " + Quote(look) + " --data " + Quote(data));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Snapshots(r.out).at(0)["store"]["gemsCount"], 777) << option;
  }
  // Without --data a later sim starts afresh.
  ProgramResult fresh = RunProgram("sim --script " + Quote(look));
  EXPECT_EQ(Snapshots(fresh.out).at(0)["store"]["gemsCount"], 100);  // the shipped start balance

  // autoplay counts levels from 1 as the game's caption does, and saves the level reached.
  fs::path data = Scratch() / "autoplay";
  // Levels count from 1 on the command line and from 0 in the store. --from 2 plays index 1,
  // winning it stores 2, and the caption shows that as LEVEL 3.
  ProgramResult played = RunProgram("autoplay --levels 1 --from 2 --data " + Quote(data));
  ASSERT_EQ(played.code, 0) << played.out << played.err;
  EXPECT_EQ(played.out.rfind("level  2 ", 0), 0u) << played.out;
  EXPECT_EQ(played.err, "");
  ProgramResult after = RunProgram("sim --script " + Quote(look) + " --data " + Quote(data));
  Json s = Snapshots(after.out).at(0);
  EXPECT_EQ(s["store"]["Level"], 2) << "the third level (saved from 0) is next";
  EXPECT_EQ(s["ui"]["texts"]["Level Container/Text"], "LEVEL 3");
}

// While a game plays on a data folder, a headless run there could keep nothing: it says so,
// naming the folder, and plays nothing.
TEST_F(CommandLine, SimAndAutoplayRefuseAFolderAnotherCopyHolds) {
  fs::path data = Scratch() / "held";
  fs::create_directories(data);
  Log log;
  log.SetStderr(false);
  log.SetCapture(true);
  // Opened in the test's own process and kept until the end of the test, so the folder is held
  // while the child programs run.
  SqliteStores playing = OpenSqliteStores(data.string(), log);  // what a playing game holds
  // If the stores were not persistent here, nothing would hold the folder and the refusals below
  // would prove nothing.
  ASSERT_TRUE(playing.persistent);
  // A marker value: it is read again at the end to show that the refused runs left the saved level
  // alone.
  playing.store->SetInt("Level", 4);
  fs::path look = Script("look", "{\"frames\": 1}\n{\"snapshot\": true}\n");
  struct Case {
    std::string args, command;
  };
  const Case cases[] = {
      {"sim --script " + Quote(look) + " --data " + Quote(data), "sim"},
      {"autoplay --levels 1 --data " + Quote(data), "autoplay"},
  };
  for (const Case& c : cases) {
    ProgramResult r = RunProgram(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.out, "") << c.args << ": nothing is played";
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("squish-run " + c.command + ": the data folder " + data.string() + " is in use", 0), 0u)
        << r.err;
  }
  EXPECT_EQ(playing.store->GetInt("Level"), 4);
  // The holder's log was captured instead of printed, and the refused runs must not have caused a
  // single message on this side.
  EXPECT_TRUE(log.captured().empty());
}

// Calls the parser directly, since running play or screenshot would need a display. The third
// argument lists the options a command takes: with "--data" in it the alias "--data-dir" passes
// too, and "--out" is refused as soon as the list lacks it.
TEST_F(CommandLine, TheScreenshotScriptAndPlayShareTheDataOption) {
  CommandOptions p;
  std::string error;
  ASSERT_TRUE(ParseCommandOptions("screenshot", {"--data-dir", "/x", "--out", "a.png"}, {"--data", "--out"}, p, error))
      << error;
  EXPECT_EQ(p.play.dataDir, "/x");
  EXPECT_TRUE(p.dataGiven);
  EXPECT_FALSE(ParseCommandOptions("play", {"--out", "a.png"}, {"--data"}, p, error));
  EXPECT_EQ(error, "squish-run play: unknown option '--out' (squish-run play --help lists its options)");
}

// --lang takes any name of a language the content has a table for and settles on that table; a
// language it has none for is an error that lists the ones it has.
TEST_F(CommandLine, TheLanguageOptionNamesTheGamesLanguagesWhenItIsWrong) {
  // Pairs of the name asked for and the table it must settle on: a bare language finds its
  // regional table, a system locale name loses its encoding, and capitals do not matter.
  const std::pair<const char*, const char*> good[] = {
      {"ja", "ja"}, {"pt", "pt-BR"}, {"pt_BR.UTF-8", "pt-BR"}, {"zh-CN", "zh-Hans"}, {"zh", "zh-Hans"}, {"EN", "en"}};
  for (auto [asked, table] : good) {
    CommandOptions p;
    std::string error;
    EXPECT_TRUE(ParseCommandOptions("play", {"--lang", asked}, {"--lang"}, p, error)) << asked << ": " << error;
    EXPECT_EQ(p.play.language, table) << asked;
  }
  const std::string all = "(de, en, es, fr, id, it, ja, ko, nl, pl, pt-BR, ru, tr, zh-Hans)";
  // zh-TW is refused although plain zh settles on zh-Hans, so a region without a table does not
  // fall back to another one. "../de" shows that a path leading to a language's name does not pass
  // for that language.
  for (const char* bad : {"klingon", "zh-TW", "xx", "../de"}) {
    CommandOptions p;
    std::string error;
    EXPECT_FALSE(ParseCommandOptions("screenshot", {"--lang", bad, "--out", "x.png"}, {"--lang", "--out"}, p, error));
    EXPECT_EQ(error, std::string("squish-run screenshot: --lang '") + bad + "' is not a language of the game " + all);
  }
  CommandOptions empty;
  std::string error;
  EXPECT_FALSE(ParseCommandOptions("play", {"--lang", ""}, {"--lang"}, empty, error));
  EXPECT_EQ(error, "squish-run play: --lang '' is not a language");
  // The languages are the content folder's, wherever --content stands.
  fs::path content = Scratch() / "english-only";
  fs::create_directories(content / "locale");
  // An empty table is enough for a language to count; the file's name alone decides which one it
  // is.
  std::ofstream(content / "locale" / "en.json") << "{}";
  CommandOptions p;
  // --lang stands before --content here, so the language can be judged only after all the
  // arguments have been read. German is in the shipped content but not in this folder.
  EXPECT_FALSE(ParseCommandOptions("play", {"--lang", "de", "--content", content.string()}, {"--lang", "--content"}, p,
                                   error));
  EXPECT_EQ(error, "squish-run play: --lang 'de' is not a language of the game (en)");
  // From the command line: one line, exit 2, before any window.
  ProgramResult r = RunProgram("play --lang klingon");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "squish-run play: --lang 'klingon' is not a language of the game " + all + "\n");
  EXPECT_NE(RunProgram("play --help").out.find("pt-BR"), std::string::npos) << "the help names them";
}

TEST_F(CommandLine, ReducedMotionIsAnOptionOfTheCommandsThatDraw) {
  CommandOptions p;
  std::string error;
  ASSERT_TRUE(ParseCommandOptions("play", {"--reduced-motion"}, {"--reduced-motion"}, p, error)) << error;
  EXPECT_TRUE(p.play.reducedMotion);
  EXPECT_FALSE(CommandOptions{}.play.reducedMotion) << "off unless asked for";
  for (const char* command : {"play", "screenshot"})
    EXPECT_NE(RunProgram(std::string(command) + " --help").out.find("\n  --reduced-motion "), std::string::npos)
        << command;
  // The headless commands draw nothing, so they do not take it.
  ProgramResult sim = RunProgram("sim --reduced-motion --script x.jsonl");
  // x.jsonl is not written by this test, yet the error is about the option: options are checked
  // before the script is opened.
  EXPECT_EQ(sim.code, 2);
  EXPECT_EQ(sim.err, "squish-run sim: unknown option '--reduced-motion' (squish-run sim --help lists its options)\n");
}

TEST_F(CommandLine, ScreenshotWithoutADisplaySaysSoAndExitsTwo) {
  fs::path script = Script("frames", "{\"frames\": 1}\n");
  // The second argument goes in front of the program, where env -u removes both display variables
  // for the child alone. This way the test gives the same result on a desktop as on a machine
  // without a screen.
  ProgramResult r = RunProgram("screenshot --out " + Quote(Scratch() / "x.png") + " --script " + Quote(script),
                               "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("squish-run: no display (", 0), 0u) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
}

// ---- driver scripts ------------------------------------------------------------------------

TEST_F(CommandLine, ABadScriptLineStopsTheRunNamingFileAndLine) {
  struct Case {
    std::string line, says;
  };
  // The frame limit is the largest 32-bit signed number, and the limit in seconds is that divided
  // by 60 frames a second: 35791394 * 60 = 2147483640. The drag cases cover one pixel past the
  // limit (-19201), a value that a float could still hold (1e30) and one that it could not (1e39).
  const Case cases[] = {
      {"{\"seconds\": 1e9}", "seconds: 1000000000.0 is more than one line can run (at most 35791394 s)"},
      {"{\"frames\": 3000000000}", "frames: 3000000000 is more than one line can run (at most 2147483647 frames)"},
      {"{\"frames\": 2.5}", "frames: expected a whole number, found 2.5"},
      // Past ten screens a drag cannot be meant (and would not fit in a float).
      {"{\"drag\": [0, 1e39]}", "drag: dy 1e+39 is farther than one line can drag (at most 19200 pixels either way)"},
      {"{\"drag\": [-19201, 0]}", "drag: dx -19201 is farther than one line can drag (at most 19200 pixels either way)"},
      {"{\"shopdrag\": [1e30, 0]}", "shopdrag: dx 1e+30 is farther than one line can drag (at most 19200 pixels either way)"},
      {"{\"frames\": 1, \"snapshot\": true}", "one command per line, found 2 (frames, snapshot)"},
      // Refused where the nesting passes 64, long before the 100,000 levels are read.
      {"{\"frames\": " + std::string(100000, '[') + "1" + std::string(100000, ']') + "}",
       "nested more than 64 levels deep; no content needs that"},
      {"{\"press\": \"Nope\"}",
       "press: no button or toggle named \"Nope\" can be pressed now (pressable: \"Audio Toggle Button\", "
       "\"Customize Button Container\", \"Settings Button Container\", \"Vibration Toggle Button\")"},
  };
  for (const Case& c : cases) {
    // The bad line is the third, which the ":3:" below expects, so comment lines count too. The
    // snapshot after it would print to stdout if the run went on, which makes empty output the
    // proof that it stopped.
    fs::path script = Script("bad", "# a comment, then a good line\n{\"frames\": 1}\n" + c.line + "\n{\"snapshot\": true}\n");
    ProgramResult r = RunProgram("sim --script " + Quote(script));
    EXPECT_EQ(r.code, 1) << c.line;
    EXPECT_EQ(r.out, "") << c.line << ": nothing after the bad line runs";
    EXPECT_EQ(r.err, "squish-run sim: " + script.string() + ":3: " + c.says + "\n") << c.line;
  }
}

TEST_F(CommandLine, PressAndShopdragReachTheShopsPages) {
  // The gems are stored before the relaunch, so the relaunched game starts with them. The waits
  // give the shop's opening, the roulette, the advert and the page's glide time to end before the
  // next step or snapshot.
  fs::path script = Script("shop", R"({"store": {"gemsCount": 5000}}
{"relaunch": true}
{"frames": 2}
{"press": "Customize Button Container"}
{"seconds": 2}
{"snapshot": true}
{"press": "Random Unlock Button"}
{"seconds": 5}
{"press": "Watch Ad Button"}
{"seconds": 1}
{"snapshot": true}
{"shopdrag": [-300, 0]}
{"shopdrag": [-10, 0]}
{"release": true}
{"seconds": 2}
{"snapshot": true}
)");
  ProgramResult r = RunProgram("sim --script " + Quote(script));
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Json> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0]["ui"]["screen"], "shop");
  // Skin 0 and Skin 5 are the first and last of a page's six slots, so finding both shows that the
  // slots can be pressed.
  for (const char* name : {"Random Unlock Button", "Watch Ad Button", "Skin 0", "Skin 5", "Close Button"})
    EXPECT_NE(std::find(s[0]["ui"]["buttons"].begin(), s[0]["ui"]["buttons"].end(), name), s[0]["ui"]["buttons"].end())
        << name << " in " << s[0]["ui"]["buttons"];
  // Read before the purchase, so the test follows the content's price: at 500 the second snapshot
  // would have to show 5000 - 500 + 40 = 4540 gems.
  const int price = s[0]["shop"]["groupCost"];
  EXPECT_EQ(s[1]["gems"], 5000 - price + 40) << "the unlock is paid and the watched advert's reward added";
  // closedSkins covers the centre page only; both snapshots are taken before any drag, so they
  // speak of the same page. Were the first list empty, the unsigned subtraction would wrap round
  // and the check would fail.
  EXPECT_EQ(s[1]["shop"]["closedSkins"].size(), s[0]["shop"]["closedSkins"].size() - 1) << "one skin unlocked";
  EXPECT_EQ(s[1]["ads"]["rewardedShown"], 1);
  EXPECT_EQ(s[1]["ads"]["rewardedClosed"], Json::array({true}));
  // Pages are numbered from 0, so dragging to the left has brought in the second one.
  EXPECT_EQ(s[2]["shop"]["page"], 1);
  EXPECT_EQ(s[2]["shop"]["pageX"], 0.0) << "the new page comes to rest";
}

// The example a newcomer copies from the README runs as it stands.
TEST_F(CommandLine, TheReadmesExampleScriptRuns) {
  std::string readme = SlurpFile(fs::path(SQUISH_RUN_ASSETS) / ".." / "README.md");
  size_t at = readme.find("Example:\n\n```\n");
  ASSERT_NE(at, std::string::npos);
  // Goes from the heading to the opening fence and on to the end of that line, so that a language
  // name after the fence would be skipped too. The script then runs up to the closing fence.
  at = readme.find('\n', readme.find("```", at)) + 1;
  std::string lines = readme.substr(at, readme.find("```", at) - at);
  // Makes sure the cut-out text really is the script, so a change to the README's layout fails
  // here and not as a puzzling error from the run.
  ASSERT_NE(lines.find("{\"snapshot\": true}"), std::string::npos) << lines;
  ProgramResult r = RunProgram("sim --script " + Quote(Script("readme", lines)));
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Json> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["level"], 3) << "the stored level is played";
  EXPECT_NE(s[0]["stage"], "START") << "the drag started the run";
  EXPECT_FALSE(s[0]["sounds"].empty()) << "the sound was switched on";
}

TEST_F(CommandLine, SnapshotsTellWhatWasHeardFeltAndShownSinceTheLastOne) {
  // Sound, music and vibration are switched on in the store before the relaunch. The bot then
  // plays for 15 seconds, which must be enough to finish the first level. The last two snapshots
  // have no frame between them.
  fs::path script = Script("senses", R"({"store": {"isSound": 1, "isMusic": 1, "isHaptic": 1}}
{"relaunch": true}
{"frames": 2}
{"snapshot": true}
{"bot": true}
{"seconds": 15}
{"snapshot": true}
{"snapshot": true}
)");
  ProgramResult r = RunProgram("sim --script " + Quote(script));
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Json> s = Snapshots(r.out);
  ASSERT_EQ(s.size(), 3u);
  // Compares the whole object, so an extra or missing key fails as well as a wrong value.
  EXPECT_EQ(s[0]["music"], Json({{"playing", true}, {"started", 1}, {"stopped", 0}}));
  EXPECT_EQ(s[0]["ads"]["banner"], "shown");
  EXPECT_EQ(s[1]["stage"], "FINISH");
  // The first level's gems ring and buzz as the bot collects them.
  int gems = 0;
  for (const Json& sound : s[1]["sounds"]) {
    EXPECT_TRUE(sound["volume"].is_number() && sound["pitch"].is_number()) << sound;
    // The comparison adds 1 for a gem sound and 0 for any other. The first snapshot was taken
    // before the bot started, so this list covers its whole run and the sum must equal the gems
    // collected.
    gems += sound["slot"] == "gem";
  }
  EXPECT_EQ(gems, s[1]["player"]["catchedGems"]) << s[1]["sounds"];
  ASSERT_FALSE(s[1]["vibrations"].empty());
  EXPECT_EQ(s[1]["vibrations"][0], Json({{"kind", "short"}, {"ms", 25}}));
  // The music started before the first snapshot, which reported it; a count of 0 here shows that
  // each snapshot tells only what is new.
  EXPECT_EQ(s[1]["music"]["started"], 0);
  // Nothing happened between the last two.
  EXPECT_EQ(s[2]["sounds"], Json::array());
  // The second snapshot had vibrations to report, so an empty list here means that taking a
  // snapshot clears them.
  EXPECT_EQ(s[2]["vibrations"], Json::array());
  EXPECT_EQ(s[2]["bait"]["dodge"].size(), 3u);
  EXPECT_EQ(s[2]["camera"]["rotation"].size(), 3u);
  EXPECT_TRUE(s[2]["player"]["turboTimeLeft"].is_number());
}

TEST_F(CommandLine, TheDriversAdvertsFollowTheContentsTimings) {
  // Both runs play these same two frames, so the content folder is the only difference between
  // them and must account for the different advert counts.
  fs::path script = Script("ads", "{\"frames\": 2}\n{\"snapshot\": true}\n");
  fs::path eager = ContentWith("eager", "ads.json", R"({"bannerType": "house", "interstitialType": "house",
    "rewardedVideoType": "house", "interstitialShowingDelay": 0, "reviveCountdownTime": 5})");
  ProgramResult shipped = RunProgram("sim --script " + Quote(script));
  ProgramResult now = RunProgram("sim --script " + Quote(script) + " --content " + Quote(eager));
  ASSERT_EQ(shipped.code, 0) << shipped.err;
  ASSERT_EQ(now.code, 0) << now.err;
  EXPECT_EQ(Snapshots(shipped.out).at(0)["ads"]["interstitialsShown"], 0) << "a minute must pass first";
  EXPECT_EQ(Snapshots(now.out).at(0)["ads"]["interstitialsShown"], 1) << "no delay: one with the first level";
}
