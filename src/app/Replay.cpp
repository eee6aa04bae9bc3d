/*
 * Reduces a game's state and its content files to short digests, and checks a recording by running
 * it again and comparing them. RunFields gathers the run's figures, RunState adds the store,
 * screen, buttons and shop, and StateDigest hashes the text of that JSON, so renaming a field or
 * changing its form changes the digests as surely as a change in play. CreateRecordedGame builds a
 * game from a header's seed and advert setting. CommandReplay runs a script through a Driver and
 * turns the outcome into an exit code.
 */
#include "app/Replay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "app/Driver.h"
#include "app/HeadlessGame.h"
#include "app/Options.h"
#include "app/OverlayAds.h"
#include "game/GameController.h"
#include "level/ContentLoader.h"
#include "level/LevelController.h"
#include "platform/render/Camera.h"
#include "platform/services/AdSettingsLoader.h"
#include "platform/services/HeadlessServices.h"
#include "platform/storage/KeyValueStore.h"
#include "runners/BaitController.h"
#include "runners/PlayerController.h"
#include "scene/ScreensScene.h"
#include "scene/ShopScene.h"
#include "shop/ShopController.h"

using Json = nlohmann::json;

namespace {

// FNV-1a: the same digits on every build, which is all a digest here has to be.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    // The xor comes before the multiply, which is what makes this the 1a variant; swapping them
    // would change the digests.
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  // The length goes in first so that neighbouring strings cannot run together: "ab" then "c"
  // hashes differently from "a" then "bc". It is widened to uint64_t because size_t is narrower on
  // a 32-bit build and would add fewer bytes.
  void Add(const std::string& s) {
    uint64_t n = s.size();
    Add(&n, sizeof n);
    Add(s.data(), s.size());
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
  }
};

// The floats widen to doubles, which the dump writes with enough digits to read back exactly, so a
// digest notices a difference in a coordinate's last bit.
Json Vec(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }

const char* StageName(GameStage s) {
  switch (s) {
    case GameStage::START: return "START";
    case GameStage::GAME: return "GAME";
    case GameStage::PAUSE: return "PAUSE";
    case GameStage::FINISH: return "FINISH";
    case GameStage::GAME_OVER: return "GAME_OVER";
  }
  return "?";
}

}  // namespace

std::string RecordingHeader::Line() const {
  Json h = {{"version", version}, {"content", content}, {"seed", seed}, {"ads", adsOff ? "off" : "on"}};
  // Left out when empty, which Read accepts: it insists only on version, content and seed.
  if (!made.empty()) h["made"] = made;
  return Json{{"recording", h}}.dump();
}

// Fills a local header and copies it to out only after every key has passed, so a failed read
// leaves out as it was. An unknown key, a wrong type or a text over 40 bytes fails the whole
// header; without "ads" the adverts stay on.
bool RecordingHeader::Read(const Json& v, RecordingHeader& out, std::string& error) {
  const char* shape = "recording: expected {\"version\": \"X.Y.Z\", \"content\": \"HEX\", \"seed\": N, \"ads\": \"on\"|\"off\"}";
  if (!v.is_object() || !v.contains("version") || !v.contains("content") || !v.contains("seed")) {
    error = shape;
    return false;
  }
  RecordingHeader h;
  for (auto& [key, x] : v.items()) {
    if (key == "version" && x.is_string() && x.get_ref<const std::string&>().size() <= 40) {
      h.version = x.get<std::string>();
    } else if (key == "content" && x.is_string() && x.get_ref<const std::string&>().size() <= 40) {
      h.content = x.get<std::string>();
    } else if (key == "seed" && x.is_number_unsigned()) {
      // A parsed 7 counts as unsigned; -1 and 7.0 do not and are refused.
      h.seed = x.get<uint64_t>();
    } else if (key == "ads" && x.is_string() && (x == "on" || x == "off")) {
      h.adsOff = x == "off";
    } else if (key == "made" && x.is_string() && x.get_ref<const std::string&>().size() <= 40) {
      h.made = x.get<std::string>();
    } else {
      error = shape;
      return false;
    }
  }
  out = h;
  return true;
}

// Hashes each name and then that file's bytes, in a fixed order. Reordering the loader's lists or
// adding a name changes the digest even when no file has changed.
std::string ContentDigest(const std::string& contentDir) {
  std::vector<std::string> names(ContentLoader::FILES.begin(), ContentLoader::FILES.end());
  names.insert(names.end(), ContentLoader::OPTIONAL_FILES.begin(), ContentLoader::OPTIONAL_FILES.end());
  names.push_back("audio.json");
  names.push_back("ads.json");
  Fnv fnv;
  for (const std::string& name : names) {
    fnv.Add(name);
    // Binary, so that no platform's newline translation alters the bytes hashed.
    std::ifstream in(contentDir + "/" + name, std::ios::binary);
    if (!in) {
      // Keeps an absent file distinct from an empty one, which adds only a length of zero.
      fnv.Add("missing");
      continue;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fnv.Add(bytes);
  }
  return fnv.Hex();
}

Json RunFields(Game& game) {
  World& w = game.world();
  // Every pose the physics still owes, in one pass.
  if (PhysicsWorld* physics = w.physics()) physics->SettlePoses();
  // These three must be set, as they are read below in any case. The dodge and the camera are
  // optional: their fields are left out when there is no holder or main camera.
  GameController* g = game.refs().game;
  PlayerController* p = game.refs().player;
  BaitController* b = game.refs().bait;
  Json s;
  s["frame"] = w.time().frameCount;
  s["time"] = w.time().time;
  s["stage"] = StageName(g->gameStage);
  s["level"] = g->currentLevel;
  s["gems"] = g->gemsCount;
  s["turboLevel"] = g->turboLevel;
  s["catchedBait"] = g->catchedBait;
  s["baitFinished"] = g->baitFinished;
  s["player"] = {{"position", Vec(p->object()->position())},
                 {"scale", Vec(p->object()->localScale())},
                 {"currentBlock", p->currentBlock},
                 {"speed", p->currentSpeed},
                 {"catchedGems", p->catchedGems},
                 {"turboTimeLeft", p->turboTime}};
  s["bait"] = {{"position", Vec(b->object()->position())}, {"currentBlock", b->currentBlock}, {"speed", b->speed}};
  // The dodge moves the model's holder, the root's first child, aside of the track.
  if (SceneObject* holder = b->object()->GetChild(0)) s["bait"]["dodge"] = Vec(holder->localPosition());
  if (Camera* c = Camera::FindMain(w))
    s["camera"] = {{"position", Vec(c->object()->position())},
                   {"rotation", Vec(c->object()->eulerAngles())},
                   {"fieldOfView", c->fieldOfView}};
  return s;
}

Json RunState(Game& game) {
  World& w = game.world();
  Json s = RunFields(game);
  // Starts as an object, so an empty store is written as {} and not as null.
  Json store = Json::object();
  for (const std::string& k : w.services().store->Keys()) store[k] = w.services().store->GetInt(k);
  s["store"] = store;
  s["screen"] = ScreensScene::Snapshot(w)["screen"];
  s["buttons"] = PressableNames(w);
  if (ShopController* shop = ShopScene::Find(w)) {
    Json j = shop->Snapshot().ToJson();
    j.erase("title");  // in the player's language
    s["shop"] = j;
  }
  return s;
}

// The JSON library keeps an object's keys sorted, so the order in which RunState sets its fields
// does not affect the digest.
std::string StateDigest(Game& game) {
  Fnv fnv;
  fnv.Add(RunState(game).dump());
  return fnv.Hex();
}

// Tries six digits, then more, until the text reads back as the same float; nine are enough for
// any finite one. 2.2748816 fails as 2.27488 and as 2.274882, and stops at eight digits.
std::string FloatText(float value) {
  // Minus zero also equals 0.0f, so the sign bit tells them apart. It needs the ".0": a JSON
  // reader may take "-0" for the integer 0 and lose the sign.
  if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0";
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, double(value));
    if (float(std::strtod(text, nullptr)) == value) break;
  }
  return text;
}

std::unique_ptr<Game> CreateRecordedGame(const std::string& contentDir, std::shared_ptr<Game::LoadedContent> loaded,
                                         const RecordingHeader& header, const std::string& dataDir,
                                         std::vector<std::string>& errors) {
  AdSettings ads;
  std::string why;
  // As the window and the page do: a broken advert file leaves the built-in timings.
  bool adsRead = LoadAdSettings(contentDir + "/ads.json", ads, why);
  Game::Options go;
  go.contentDir = contentDir;
  go.seed = header.seed;
  go.loaded = std::move(loaded);
  // Filled by the setup callback while Create runs, and looked at once Create has returned.
  SavedProgress saved;
  std::unique_ptr<Game> game = Game::Create(
      go,
      [&](World& world) {
        world.log().SetStderr(false);
        world.log().SetCapture(true);
        InstallHeadlessServices(world, contentDir);
        if (!adsRead) world.log().Warning(why);
        world.services().ads = std::make_unique<OverlayAds>(ads, header.adsOff);
        InstallEngineServices(world);
        saved = InstallSavedProgress(world, dataDir);
      },
      errors);
  if (!game) return nullptr;
  // Returning here also destroys the game just built, through its unique_ptr.
  if (saved.inUse) {
    errors.push_back("the data folder " + dataDir + " is in use by another copy of the game");
    return nullptr;
  }
  // The cast holds only because the setup callback put an OverlayAds in this slot; installing
  // another kind of service there means changing this line too.
  static_cast<OverlayAds*>(game->world().services().ads.get())->Attach(game->world());
  return game;
}

// Moves both pointers together, so that they never name controllers of two different games after a
// switch.
void MakeCurrent(Game& game) {
  GameController::instance = game.refs().game;
  LevelController::instance = game.refs().level;
}

// ---- squish-run replay ---------------------------------------------------------------------

int CommandReplay(const Args& args) {
  // Exit codes: 0 when the digests match, 1 when one differs, 2 for bad arguments, a file that
  // cannot be opened, a line that fails or a recording without a closing digest.
  std::string file;
  Args options;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option takes the next argument along as its value: in "--content dir run.txt", dir goes
    // with the option and run.txt becomes the file. An option without a value would need its own
    // case here.
    if (args[i].rfind("--", 0) == 0) {
      options.push_back(args[i]);
      if (i + 1 < args.size()) options.push_back(args[++i]);
    } else if (file.empty()) {
      file = args[i];
    } else {
      std::fprintf(stderr, "squish-run replay: one recording at a time (found '%s' after '%s')\n", args[i].c_str(),
                   file.c_str());
      return 2;
    }
  }
  CommandOptions parsed;
  std::string error;
  if (!ParseCommandOptions("replay", options, {"--content"}, parsed, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (file.empty()) {
    std::fprintf(stderr, "squish-run replay: which recording? (squish-run replay FILE)\n");
    return 2;
  }
  std::ifstream script;
  if (!OpenDriverScript(file, script, error)) {
    std::fprintf(stderr, "squish-run replay: %s\n", error.c_str());
    return 2;
  }
  HeadlessOptions headless;
  headless.contentDir = parsed.play.contentDir;
  Driver driver(headless, std::cout);
  // Installed before the script runs, since a recording may hold lines that hand the controls to
  // the bot.
  InstallBot(driver);
  driver.RequireRecording();
  if (!driver.RunScript(script, file, error)) {
    std::fprintf(stderr, "squish-run replay: %s\n", error.c_str());
    return driver.digestMismatch() ? 1 : 2;
  }
  const Driver::RecordingStats& stats = driver.recordingStats();
  // Lines after the last digest would have run without being compared, so such a recording is
  // refused even though its earlier digests matched.
  if (!stats.endsWithDigest) {
    std::fprintf(stderr, "squish-run replay: %s: %s\n", file.c_str(),
                 stats.digests == 0 ? "no digest line: there is nothing to check"
                                    : "the recording ends without a digest line (cut short?)");
    return 2;
  }
  // At 60 frames to the second, 5400 frames print as 90.0 s.
  std::printf("%s: %d digests match, %lld frames (%.1f s)\n", file.c_str(), stats.digests,
              static_cast<long long>(stats.frames), double(stats.frames) / 60.0);
  return 0;
}
