#pragma once
// Loads the game's content from the JSON files of a content folder (assets/, see its README.md)
// and checks all of it before play: types, enum names, missing and unknown fields, identifiers
// outside their tables, wall grids, tracks that do not line up or run into themselves, theme
// colours, skin groups and prices, the gem economy and the generator presets.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "level/ContentReader.h"
#include "level/GameSettings.h"
#include "level/LevelDatabase.h"
#include "level/ProjectDatabase.h"

// Everything the game is given as configuration.
struct GameContent {
  LevelDatabase levelDatabase;
  ProjectDatabase projectDatabase;
  GameSettings gameSettings;
};

class ContentLoader {
 public:
  static constexpr const char* LEVELS_FILE = "levels.json";
  static constexpr const char* OBSTACLES_FILE = "obstacles.json";
  static constexpr const char* GEMS_FILE = "gems.json";
  static constexpr const char* BAITS_FILE = "baits.json";
  static constexpr const char* PRESETS_FILE = "presets.json";
  static constexpr const char* SKINS_FILE = "skins.json";
  static constexpr const char* SETTINGS_FILE = "settings.json";
  static constexpr const char* GENERATOR_FILE = "generator.json";
  static constexpr const char* WORLDS_FILE = "worlds.json";
  static constexpr std::array<const char*, 8> FILES = {LEVELS_FILE,  OBSTACLES_FILE, GEMS_FILE,     BAITS_FILE,
                                                       PRESETS_FILE, SKINS_FILE,     SETTINGS_FILE, GENERATOR_FILE};
  // Read when present: content written before worlds existed still loads, in the default world.
  static constexpr std::array<const char*, 1> OPTIONAL_FILES = {WORLDS_FILE};
  // Limits of the sky layers: enough for any look, few enough to stay a handful of shapes.
  static constexpr int MAX_STARS = 500;
  static constexpr int MAX_CLOUDS = 50;
  static constexpr int MAX_PROP_DENSITY = 6;
  static constexpr int MAX_RAYS = 8;
  static constexpr int MAX_AMBIENT_PARTICLES = 64;
  // Limits of the level list, far above what any level needs (the shipped ones have a few dozen
  // blocks, levelgen makes at most 200 and prints at most 1000 levels), so that a slip in a file
  // or a generator is refused by name rather than built until memory runs out: every wall stands
  // for hundreds of scene objects once it is next.
  static constexpr int MAX_OBSTACLES_PER_BLOCK = 5;
  static constexpr int MAX_BLOCKS_PER_LEVEL = 1000;
  static constexpr int MAX_LEVELS = 1000;

  // Reads every content file of the folder. Returns every problem found, each naming the file (as
  // folder/name) and the JSON path (an optional file that is absent is none); `out` is filled and resolved (LevelDatabase::Init) only when
  // there is none, and left untouched otherwise.
  static std::vector<ContentProblem> LoadFolder(const std::string& folder, GameContent& out);
  // The same from texts in memory, keyed by file name; a required file absent from the map is a
  // problem.
  static std::vector<ContentProblem> LoadTexts(const std::map<std::string, std::string>& files, GameContent& out);

  // Levels in the form of levels.json ({"levels": [...]}, one block a line), as levelgen prints them.
  static std::string LevelsToJson(const std::vector<Level>& levels);
};
