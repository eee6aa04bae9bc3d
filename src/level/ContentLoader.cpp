/*
 * Turns the JSON texts of a content folder into a GameContent and writes levels back as JSON.
 * LoadFolder collects the texts and hands them to LoadTexts, which parses each file and passes its
 * root to the Read functions. These fill the tables and log what is wrong through a ContentReader
 * instead of stopping, so one load lists as many problems as it can. The obstacle, gem and bait
 * tables are read before the levels, because the levels are checked against their sizes. The
 * result is all or nothing: a single problem leaves the caller's content as it was.
 */
#include "level/ContentLoader.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "level/PathGraph.h"

namespace {

using Json = nlohmann::json;

// Sizes of the tables that the levels refer to; -1 while a table could not be read, so that a
// broken file is reported once and not again by every level that refers to it.
struct TableSizes {
  // Zero is a real size and not the same as -1: with an empty obstacle table, obstacleID 0 is
  // already out of range and is reported, while with -1 the check is skipped.
  int obstacles = -1;
  int baits = -1;
  int gemPatterns = -1;
};

// Six significant digits without trailing zeros, so 1.5 reads "1.5" and not "1.500000" in a
// message. The longest float in this format, sign and exponent included, takes far less than the
// 32 bytes.
std::string Number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

// Gives "1 entry" but "0 entries" and "12 entries".
std::string Entries(int n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

// Fetches a list that must stand at the root of a file. Null means that the key is absent or holds
// something other than an array; callers then have nothing to read and leave their table empty.
// The root has the empty path, so the key alone serves as the path in messages.
const Json* TopArray(ContentReader& r, const Json& root, const char* key) {
  const Json* a = r.Member(root, "", key, true);
  if (a && !r.IsArray(*a, key)) return nullptr;
  return a;
}

// ---- levels.json ----

const char* BlockTypeList() {
  // Text for the error message alone, written out by hand: Level::ParseBlockType decides what is
  // accepted, so a new block type has to be added here as well for the message to stay true.
  return "START, FINISH, STRAIGHT_LINE, TURN_LEFT, TURN_RIGHT, RAILS, TRAMPLIN, DESCENDING_RAILS, ASCENDING_RAILS";
}

// Reads one block and carries on after a bad member, so a block with a wrong type and a wrong
// count yields both problems. Success is judged by comparing the problem count before and after,
// which also catches problems logged deep inside the reader's own calls.
bool ReadBlock(ContentReader& r, const Json& j, const std::string& path, Level::Block& out) {
  if (!r.IsObject(j, path)) return false;
  int before = r.problemCount();
  r.OnlyKeys(j, path, {"type", "obstacleID", "ammountOfObstacles", "ammountOfPillars", "gemPatternID"});
  std::string typeName;
  if (r.String(j, path, "type", typeName)) {
    if (auto t = Level::ParseBlockType(typeName))
      out.type = *t;
    else
      r.Fail(ContentReader::Join(path, "type"), ContentReader::Quoted(typeName) + " is not a block type (" + BlockTypeList() + ")");
  }
  // Has to be read before the number of walls, whose default depends on it: {"obstacleID": 4}
  // gives one wall, a block without an obstacleID gives none. The value -1 stands for no wall.
  r.Int(j, path, "obstacleID", out.obstacleID, -1, INT_MAX, false);
  // One wall is what a designer who names a wall means unless told otherwise.
  out.ammountOfObstacles = out.obstacleID >= 0 ? 1 : 0;
  // Optional, so the default just set survives when the key is absent. A written value wins over
  // it, even 0 beside a valid obstacleID.
  r.Int(j, path, "ammountOfObstacles", out.ammountOfObstacles, 0, ContentLoader::MAX_OBSTACLES_PER_BLOCK, false);
  r.Int(j, path, "ammountOfPillars", out.ammountOfPillars, 0, INT_MAX, false);
  r.Int(j, path, "gemPatternID", out.gemPatternID, -1, INT_MAX, false);
  return r.problemCount() == before;
}

// Returns whether the level was read without a problem, so that its track can be checked.
bool ReadLevel(ContentReader& r, const Json& j, const std::string& path, Level& out) {
  // A level that is not an object has no members to look at, so one problem is logged instead of
  // one for each required key.
  if (!r.IsObject(j, path)) return false;
  int before = r.problemCount();
  r.OnlyKeys(j, path, {"type", "baitID", "blocks"});
  std::string typeName;
  if (r.String(j, path, "type", typeName)) {
    if (auto t = Level::ParseLevelType(typeName))
      out.type = *t;
    else
      r.Fail(ContentReader::Join(path, "type"), ContentReader::Quoted(typeName) + " is not a level type (JELLY_RUSH, GEM_RUSH)");
  }
  r.Int(j, path, "baitID", out.baitID, 0, INT_MAX);
  std::string blocksPath = ContentReader::Join(path, "blocks");
  // When the list is absent or is no array, the block loop is skipped and the level stays without
  // blocks; the final comparison of problem counts then returns false.
  if (const Json* blocks = r.Member(j, path, "blocks", true); blocks && r.IsArray(*blocks, blocksPath)) {
    if (blocks->size() > size_t(ContentLoader::MAX_BLOCKS_PER_LEVEL)) {
      r.Fail(blocksPath, std::to_string(blocks->size()) + " blocks, at most " +
                             std::to_string(ContentLoader::MAX_BLOCKS_PER_LEVEL) + " in a level");
      // An oversized list is refused before any block is read. The level goes on without blocks,
      // so CheckReferences has just its baitID left to look at.
      return false;
    }
    for (size_t k = 0; k < blocks->size(); ++k) {
      Level::Block block;
      ReadBlock(r, (*blocks)[k], ContentReader::Index(blocksPath, k), block);
      out.blocks.push_back(block);  // kept even when broken, so that indices stay those of the file
    }
  }
  return r.problemCount() == before;
}

// Puts the rule of the previous block into words for the message in CheckTrack: after TURN_LEFT it
// says "only STRAIGHT_LINE may follow TURN_LEFT". PathGraph::LinesUp makes the decision, so a
// change of the rule there needs a matching change of these texts.
std::string LinesUpHint(BlockType previous) {
  switch (previous) {
    case BlockType::STRAIGHT_LINE: return "anything but START may follow STRAIGHT_LINE";
    case BlockType::FINISH: return "nothing may follow FINISH";
    default: return std::string("only STRAIGHT_LINE may follow ") + Level::BlockTypeName(previous);
  }
}

// Checks the order of the blocks and then the shape of the track. It expects a level that
// ReadLevel read without a problem: a block whose type could not be read keeps a default type, and
// judging that would add misleading follow-up problems.
void CheckTrack(ContentReader& r, const Level& level, const std::string& path) {
  std::string blocksPath = ContentReader::Join(path, "blocks");
  if (level.blocks.size() < 2) {
    r.Fail(blocksPath, "a level needs at least two blocks, START and one more; found " +
                           std::to_string(level.blocks.size()));
  }
  // Both steps below index the list, starting with blocks[0]. A level with a single block does go
  // on, so that a wrong first type is reported as well.
  if (level.blocks.empty()) return;
  bool lined = true;
  if (level.blocks[0].type != BlockType::START) {
    r.Fail(ContentReader::Join(ContentReader::Index(blocksPath, 0), "type"),
           std::string("the first block must be START, found ") + Level::BlockTypeName(level.blocks[0].type));
    lined = false;
  }
  // Compares each block with its direct predecessor, so a wrong block in the middle can be
  // reported twice: once for not fitting what comes before it, and once because its successor does
  // not fit it.
  for (size_t k = 1; k < level.blocks.size(); ++k) {
    BlockType previous = level.blocks[k - 1].type, type = level.blocks[k].type;
    if (PathGraph::LinesUp(previous, type)) continue;
    r.Fail(ContentReader::Join(ContentReader::Index(blocksPath, k), "type"),
           std::string(Level::BlockTypeName(type)) + " after " + Level::BlockTypeName(previous) +
               " does not line up with the track (" + LinesUpHint(previous) + ")");
    lined = false;
  }
  // Overlaps are only meaningful once the blocks line up with the path.
  if (lined) {
    // The result is the index of the block at which the track meets itself, or a negative number
    // when it stays clear. One place is reported per level.
    int k = PathGraph::FindSelfOverlap(level);
    if (k >= 0)
      r.Fail(ContentReader::Index(blocksPath, size_t(k)),
             "the track runs into an earlier part of itself here (closer than " + Number(PathGraph::CLEARANCE) +
                 " units)");
  }
}

// Checks the upper end of the indices; the lower end was already limited when the members were
// read. With 12 obstacles the indices 0 to 11 pass and 12 is reported. An index of -1, meaning
// none, passes because it is below any size. Unlike CheckTrack, this also works on a level that
// had problems, since it looks at each number on its own.
void CheckReferences(ContentReader& r, const Level& level, const std::string& path, const TableSizes& sizes) {
  if (sizes.baits >= 0 && level.baitID >= sizes.baits)
    r.Fail(ContentReader::Join(path, "baitID"),
           std::to_string(level.baitID) + " is outside baits (" + Entries(sizes.baits) + ")");
  std::string blocksPath = ContentReader::Join(path, "blocks");
  for (size_t k = 0; k < level.blocks.size(); ++k) {
    const Level::Block& b = level.blocks[k];
    std::string at = ContentReader::Index(blocksPath, k);
    if (sizes.obstacles >= 0 && b.obstacleID >= sizes.obstacles)
      r.Fail(ContentReader::Join(at, "obstacleID"),
             std::to_string(b.obstacleID) + " is outside obstacles (" + Entries(sizes.obstacles) + ")");
    if (sizes.gemPatterns >= 0 && b.gemPatternID >= sizes.gemPatterns)
      r.Fail(ContentReader::Join(at, "gemPatternID"),
             std::to_string(b.gemPatternID) + " is outside gemPatterns (" + Entries(sizes.gemPatterns) + ")");
  }
}

// ---- obstacles.json ----

void ReadObstacle(ContentReader& r, const Json& j, const std::string& path, Obstacle& out) {
  // The obstacle keeps its defaults here, and ReadTable still adds it, so the walls after it keep
  // their indices.
  if (!r.IsObject(j, path)) return;
  r.OnlyKeys(j, path,
             {"name", "rows", "baitPoint", "prefab", "detailedPrefab", "minX", "minY", "maxX", "maxY"});
  bool named = r.String(j, path, "name", out.name);
  // The walls are built in code from their grid; their templates go by the pool names.
  if (named) {
    // A wall named "GATE" gets "GATE_OBSTACLE" and "GATE_OBSTACLE_DETAILED". Without a readable
    // name nothing is derived, which avoids template names made of the suffix alone.
    out.prefab = out.name + "_OBSTACLE";
    out.detailedPrefab = out.name + "_OBSTACLE_DETAILED";
  }
  // These optional members come after the derived names so that a template written in the file
  // replaces the derived one; read earlier, they would be overwritten.
  r.String(j, path, "prefab", out.prefab, false);
  r.String(j, path, "detailedPrefab", out.detailedPrefab, false);
  const float big = 1e6f;
  r.Float(j, path, "minX", out.minX, -big, big, false);
  r.Float(j, path, "minY", out.minY, -big, big, false);
  r.Float(j, path, "maxX", out.maxX, -big, big, false);
  r.Float(j, path, "maxY", out.maxY, -big, big, false);

  const int n = Obstacle::SIZE;
  // Becomes true once the list has the right number of rows and falls back to false at the first
  // row that cannot be used. The bait check below asks about a cell of the grid only while this
  // holds, since a half-read grid would give a wrong answer.
  bool gridRead = false;
  std::string rowsPath = ContentReader::Join(path, "rows");
  if (const Json* rows = r.Member(j, path, "rows", true); rows && r.IsArray(*rows, rowsPath)) {
    if (int(rows->size()) != n) {
      r.Fail(rowsPath, "a wall has " + std::to_string(n) + " rows, found " + std::to_string(rows->size()));
    } else {
      gridRead = true;
      for (int row = 0; row < n; ++row) {
        std::string at = ContentReader::Index(rowsPath, size_t(row));
        std::string text;
        if (!r.StringValue((*rows)[size_t(row)], at, text, true)) {
          gridRead = false;
          // Goes on with the next row, so one load reports the broken rows together instead of one
          // per attempt.
          continue;
        }
        // Counts bytes, not letters: a character outside ASCII takes several bytes in UTF-8 and
        // makes a row of 15 visible characters too long.
        if (int(text.size()) != n) {
          r.Fail(at, "a row has " + std::to_string(n) + " cells, found " + std::to_string(text.size()) +
                         " characters");
          gridRead = false;
          continue;
        }
        for (int col = 0; col < n; ++col) {
          char c = text[size_t(col)];
          if (c == '#' || c == '.') {
            // The grid is stored by column first, while the file lists it by row: character 4 of
            // rows[2] goes to lines[4].line[2]. Swapping the two indices would mirror the wall
            // along its diagonal.
            out.lines[size_t(col)].line[size_t(row)] = c == '#';
          } else {
            // The casts matter where char is signed: a byte of 0x80 or more would otherwise
            // compare as negative. Control and non-ASCII bytes are described rather than copied,
            // because a lone byte of a multi-byte character would spoil the message.
            std::string shown = (unsigned char)c < 0x20 || (unsigned char)c >= 0x7f ? "a non-printing byte"
                                                                                     : std::string("'") + c + "'";
            r.Fail(at, shown + " at column " + std::to_string(col) + " is neither '#' (solid) nor '.' (open)");
            gridRead = false;
            // Leaves this row after its first bad cell, so a row written with the wrong symbols
            // gives one problem and not fifteen.
            break;
          }
        }
      }
    }
  }

  std::string baitPath = ContentReader::Join(path, "baitPoint");
  if (const Json* bp = r.Member(j, path, "baitPoint", true)) {
    if (!bp->is_array() || bp->size() != 2) {
      r.Fail(baitPath, std::string("expected [column, row], found ") + ContentReader::Describe(*bp));
    } else {
      // Read with the full int range, so that a point such as [15, 3] gets the message below about
      // the wall's own limits rather than a general one about number ranges.
      int x = 0, y = 0;
      bool ok = r.IntValue((*bp)[0], ContentReader::Index(baitPath, 0), x, INT_MIN, INT_MAX);
      // The call stands to the left of "&& ok" on purpose. With the operands swapped, a bad column
      // would short-circuit the test and the row would not be checked or reported.
      ok = r.IntValue((*bp)[1], ContentReader::Index(baitPath, 1), y, INT_MIN, INT_MAX) && ok;
      if (ok) {
        // Column first, then row: [7, 3] means character 7 of rows[3]. The limits are tested
        // before IsSolid is asked, so the grid is not indexed with a cell outside it.
        out.baitPoint = {x, y};
        std::string cell = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        if (x < 0 || y < 0 || x >= n || y >= n)
          r.Fail(baitPath, cell + " is outside the 15 x 15 wall (columns and rows 0 to 14)");
        else if (gridRead && out.IsSolid(x, y))
          r.Fail(baitPath, "cell " + cell + " is solid; the bait must pass through an open cell");
      }
    }
  }
}

// ---- gems.json ----

void ReadGemPattern(ContentReader& r, const Json& j, const std::string& path, GemPattern& out) {
  if (!r.IsObject(j, path)) return;
  r.OnlyKeys(j, path, {"name", "gems"});
  r.String(j, path, "name", out.name);
  std::string gemsPath = ContentReader::Join(path, "gems");
  const Json* gems = r.Member(j, path, "gems", true);
  // Without a list there is nothing to place; the name read above stays in the pattern.
  if (!gems || !r.IsArray(*gems, gemsPath)) return;
  for (size_t i = 0; i < gems->size(); ++i) {
    const Json& g = (*gems)[i];
    std::string at = ContentReader::Index(gemsPath, i);
    if (!g.is_array() || g.size() != 3) {
      r.Fail(at, std::string("expected [x, y, z], found ") + ContentReader::Describe(g));
      // A malformed gem is left out rather than kept as a placeholder as the tables do. Later
      // messages stay correct because their index comes from the file's list and not from
      // out.gems.
      continue;
    }
    int v[3] = {0, 0, 0};
    bool ok = true;
    for (size_t c = 0; c < 3; ++c) ok = r.IntValue(g[c], ContentReader::Index(at, c), v[c], -1000, 1000) && ok;
    if (!ok) continue;
    // The file holds whole grid steps. They are turned into the position inside the block first,
    // because the limits below are given in the block's own units; the gem is stored as grid steps
    // all the same.
    glm::ivec3 gem{v[0], v[1], v[2]};
    Vec3 p = GemPattern::LocalPosition(gem);
    // Out of reach of a runner that stays on the centre line of a 3-unit-wide, 20-long block.
    if (std::abs(p.x) > 1.5f || p.y < 0.0f || p.y > 3.0f || std::abs(p.z) > 10.0f)
      r.Fail(at, ContentReader::Quote(g) + " puts the gem at (" + Number(p.x) + ", " + Number(p.y) + ", " +
                     Number(p.z) + ") in its block, off the track (x from -1.5 to 1.5, height 0 to 3, z from -10 to 10)");
    // A gem off the track is still added after being reported. That has no effect on the game,
    // since any problem keeps LoadTexts from handing the content out.
    out.gems.push_back(gem);
  }
}

// ---- baits.json ----

void ReadBait(ContentReader& r, const Json& j, const std::string& path, Bait& out) {
  // All four texts are required. They are not compared with other baits, so two baits may share a
  // model or a picture.
  if (!r.IsObject(j, path)) return;
  r.OnlyKeys(j, path, {"name", "prefab", "texture", "lockedTexture"});
  r.String(j, path, "name", out.name);
  r.String(j, path, "prefab", out.prefab);
  r.String(j, path, "texture", out.texture);
  r.String(j, path, "lockedTexture", out.lockedTexture);
}

// ---- presets.json ----

void ReadPreset(ContentReader& r, const Json& j, const std::string& path, ColorPreset& out) {
  if (!r.IsObject(j, path)) return;
  // Pairs a key of the file with the colour it fills, so one loop can read and check all nine
  // colours. A new theme colour needs an entry in this table and in the list of allowed keys
  // below; with just the first, its key would be reported as unknown.
  struct Field {
    const char* key;
    Color ColorPreset::*member;
  };
  static const Field fields[] = {
      {"backgroundStart", &ColorPreset::backgroundStart}, {"backgroundFinish", &ColorPreset::backgroundFinish},
      {"platformBody", &ColorPreset::platformBody},       {"platformSurface", &ColorPreset::platformSurface},
      {"obstacleBody", &ColorPreset::obstacleBody},       {"obstacleSurface", &ColorPreset::obstacleSurface},
      {"railBody", &ColorPreset::railBody},               {"railSurface", &ColorPreset::railSurface},
      {"railPart", &ColorPreset::railPart}};
  r.OnlyKeys(j, path,
             {"name", "backgroundStart", "backgroundFinish", "platformBody", "platformSurface", "obstacleBody",
              "obstacleSurface", "railBody", "railSurface", "railPart"});
  r.String(j, path, "name", out.name, true, true);
  for (const Field& f : fields) {
    const Json* v = r.Member(j, path, f.key, true);
    std::string at = ContentReader::Join(path, f.key);
    Color c;
    // An absent or malformed colour is already reported at this point; moving on lets the
    // remaining colours be checked in the same load.
    if (!v || !r.ColorValue(*v, at, c)) continue;
    // Theme changes step every channel but alpha, so a colour with another alpha never arrives.
    if (std::abs(c.a - 1.0f) > 1e-6f)
      r.Fail(at, "alpha is " + Number(c.a) + "; theme colours need alpha 1, or a change of theme never ends");
    // Writes through the pointer to member: for the entry "railPart" this sets out.railPart.
    out.*f.member = c;
  }
}

// Reads the three themes with a fixed role and the list of themes for the bait chases. All of them
// go through ReadPreset, so they obey the same rules, the one on alpha included.
void ReadPresets(ContentReader& r, const Json& root, LevelDatabase& db) {
  r.OnlyKeys(root, "", {"defaultPreset", "turboPreset", "gemRushPreset", "colorPresets"});
  if (const Json* p = r.Member(root, "", "defaultPreset", true)) ReadPreset(r, *p, "defaultPreset", db.defaultPreset);
  if (const Json* p = r.Member(root, "", "turboPreset", true)) ReadPreset(r, *p, "turboPreset", db.turboPreset);
  if (const Json* p = r.Member(root, "", "gemRushPreset", true)) ReadPreset(r, *p, "gemRushPreset", db.gemRushPreset);
  if (const Json* a = TopArray(r, root, "colorPresets")) {
    if (a->empty()) r.Fail("colorPresets", "needs at least one theme; every bait chase draws one");
    for (size_t i = 0; i < a->size(); ++i) {
      ColorPreset p;
      ReadPreset(r, (*a)[i], ContentReader::Index("colorPresets", i), p);
      db.colorPresets.push_back(p);
    }
  }
}

// ---- skins.json ----

void ReadSkins(ContentReader& r, const Json& root, LevelDatabase& db) {
  // The groups are read first because both the prices and the skins are checked against them.
  // Prices belong to groups by position: skinGroupCosts[2] is the price of skinGroups[2].
  r.OnlyKeys(root, "", {"skinGroups", "skinGroupCosts", "skins"});
  // These tell whether a list was read in full. A check between two lists runs only if the lists
  // it needs were, so one bad entry does not cause follow-up problems elsewhere.
  bool groupsRead = false, costsRead = false;
  if (const Json* a = TopArray(r, root, "skinGroups")) {
    groupsRead = true;
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < a->size(); ++i) {
      std::string at = ContentReader::Index("skinGroups", i), name;
      if (!r.StringValue((*a)[i], at, name)) {
        groupsRead = false;
        // An empty name holds the place, so later groups keep the index that their prices refer
        // to.
        db.skinGroups.emplace_back();
        continue;
      }
      // emplace leaves the first entry alone when the name is already there, so the iterator gives
      // the index of the earlier group for the message. With three equal names, the second and the
      // third both point to the first.
      if (auto [it, fresh] = seen.emplace(name, i); !fresh)
        r.Fail(at, ContentReader::Quoted(name) + " is already skinGroups[" + std::to_string(it->second) + "]");
      db.skinGroups.push_back(name);
    }
  }
  if (const Json* a = TopArray(r, root, "skinGroupCosts")) {
    costsRead = true;
    for (size_t i = 0; i < a->size(); ++i) {
      int cost = 0;
      if (!r.IntValue((*a)[i], ContentReader::Index("skinGroupCosts", i), cost, 0, INT_MAX)) costsRead = false;
      // Added even when unreadable, as 0, to keep the prices in step with the groups.
      db.skinGroupCosts.push_back(cost);
    }
  }
  if (groupsRead && costsRead && db.skinGroups.size() != db.skinGroupCosts.size())
    r.Fail("skinGroupCosts", std::to_string(db.skinGroupCosts.size()) + " prices for " +
                                 std::to_string(db.skinGroups.size()) + " groups; each group of skinGroups needs one");
  if (const Json* a = TopArray(r, root, "skins")) {
    if (a->empty()) r.Fail("skins", "needs at least one skin; the player starts with the first");
    std::map<std::string, size_t> keys;
    for (size_t i = 0; i < a->size(); ++i) {
      std::string at = ContentReader::Index("skins", i);
      Skin skin;
      const Json& j = (*a)[i];
      if (r.IsObject(j, at)) {
        // Taken after the check for an object, so the comparison below covers this skin's members
        // alone. A skin with problems skips the group and key checks, whose answers would rest on
        // default values.
        int before = r.problemCount();
        r.OnlyKeys(j, at, {"name", "prefab", "color", "group"});
        r.String(j, at, "name", skin.name);
        r.String(j, at, "prefab", skin.prefab);
        r.String(j, at, "group", skin.group);
        if (const Json* c = r.Member(j, at, "color", true)) r.ColorValue(*c, ContentReader::Join(at, "color"), skin.color);
        if (r.problemCount() == before) {
          // Compares with the names read above. If a group's name could not be read, the result is
          // not reported, because the skin might belong to that very group.
          bool known = false;
          for (const std::string& g : db.skinGroups) known = known || g == skin.group;
          if (groupsRead && !known)
            r.Fail(ContentReader::Join(at, "group"), ContentReader::Quoted(skin.group) + " is not one of skinGroups");
          // The saved unlock is found by this key alone.
          std::string key = skin.group + " " + skin.name + "_SKIN";
          // Different skins can still collide, because the parts are joined by a plain space:
          // group "A B" with skin "C" and group "A" with skin "B C" both give "A B C_SKIN". The
          // two would then share one saved unlock.
          if (auto [it, fresh] = keys.emplace(key, i); !fresh)
            r.Fail(at, "its unlock key " + ContentReader::Quoted(key) + " is already that of skins[" + std::to_string(it->second) + "]");
        }
      }
      // Added even when broken, so that skins[i] in a message and in the table mean the same
      // entry.
      db.skins.push_back(skin);
    }
  }
}

// ---- settings.json ----

void ReadSettings(ContentReader& r, const Json& root, GameSettings& s) {
  // All six settings are required; none falls back silently to the default in GameSettings.
  // Amounts may be 0, which switches a reward off, but not negative.
  r.OnlyKeys(root, "",
             {"basicGemsAmount", "adsReward", "adsRewardMultiplier", "baitReward", "megaBaitReward",
              "missedBaitAdReward"});
  r.Int(root, "", "basicGemsAmount", s.basicGemsAmount, 0, INT_MAX);
  r.Int(root, "", "adsReward", s.adsReward, 0, INT_MAX);
  // The reward screens pay n x (multiplier - 1) more after a video: below 1 that takes gems away.
  r.Int(root, "", "adsRewardMultiplier", s.adsRewardMultiplier, 1, INT_MAX);
  r.Int(root, "", "baitReward", s.baitReward, 0, INT_MAX);
  r.Int(root, "", "megaBaitReward", s.megaBaitReward, 0, INT_MAX);
  r.Int(root, "", "missedBaitAdReward", s.missedBaitAdReward, 0, INT_MAX);
}

// ---- generator.json ----

void ReadGeneratorPreset(ContentReader& r, const Json& j, const std::string& path, LevelGeneratorPreset& p) {
  if (!r.IsObject(j, path)) return;
  // Remembered for the sum of the chances at the end, which is worked out only for a preset whose
  // members were read without a problem.
  int before = r.problemCount();
  r.OnlyKeys(j, path,
             {"name", "levelType", "amountOfBlocks", "turnChance", "obstacleChance", "railsChance",
              "ascendingRailsChance", "descendingRailsChance", "tramplinChance", "multipleObstacleChance",
              "gemPatternChance", "forLevels", "every"});
  r.String(j, path, "name", p.name);
  std::string typeName;
  if (r.String(j, path, "levelType", typeName)) {
    if (auto t = Level::ParseLevelType(typeName))
      p.levelType = *t;
    else
      r.Fail(ContentReader::Join(path, "levelType"),
             ContentReader::Quoted(typeName) + " is not a level type (JELLY_RUSH, GEM_RUSH)");
  }
  r.Int(j, path, "amountOfBlocks", p.amountOfBlocks, 3, 200);
  // Chances are shares from 0 to 1 and not percentages, so 25 for a quarter is refused and 0.25 is
  // right.
  r.Float(j, path, "turnChance", p.turnChance, 0, 1);
  r.Float(j, path, "obstacleChance", p.obstacleChance, 0, 1);
  r.Float(j, path, "railsChance", p.railsChance, 0, 1);
  r.Float(j, path, "ascendingRailsChance", p.ascendingRailsChance, 0, 1);
  r.Float(j, path, "descendingRailsChance", p.descendingRailsChance, 0, 1);
  r.Float(j, path, "tramplinChance", p.tramplinChance, 0, 1);
  r.Float(j, path, "multipleObstacleChance", p.multipleObstacleChance, 0, 1);
  r.Float(j, path, "gemPatternChance", p.gemPatternChance, 0, 1);
  // The places levelgen --for takes this preset for; optional, as in files written before it.
  if (const Json* places = r.Member(j, path, "forLevels", false)) {
    std::string at = ContentReader::Join(path, "forLevels");
    if (!places->is_array() || places->size() != 2) {
      r.Fail(at, std::string("expected [first, last] level numbers, counted from 1, found ") +
                     ContentReader::Describe(*places));
    } else {
      // Counted from 1 up to and including MAX_LEVELS, unlike the ranges in worlds.json, which are
      // indices from 0. The same first ten levels are [1, 10] here and [0, 9] there.
      int first = 0, last = 0;
      bool ok = r.IntValue((*places)[0], ContentReader::Index(at, 0), first, 1, ContentLoader::MAX_LEVELS);
      ok = r.IntValue((*places)[1], ContentReader::Index(at, 1), last, 1, ContentLoader::MAX_LEVELS) && ok;
      if (ok && first > last)
        r.Fail(at, "[" + std::to_string(first) + ", " + std::to_string(last) +
                       "] is not a range; the first level comes first");
      else if (ok) {
        // Stored only as a complete pair in the right order, so a half-valid range does not reach
        // the preset.
        p.forFirst = first;
        p.forLast = last;
      }
    }
  }
  // Tested for presence first because the range from 1 up applies only to a written value. Without
  // the key, p.forEvery keeps its default.
  if (r.Member(j, path, "every", false)) {
    r.Int(j, path, "every", p.forEvery, 1, ContentLoader::MAX_LEVELS);
    if (!r.Member(j, path, "forLevels", false))
      r.Fail(ContentReader::Join(path, "every"), "needs forLevels, the places it counts through");
  }
  // After a problem a chance may still hold its default, and a sum including it would say nothing
  // about the file.
  if (r.problemCount() != before) return;
  // The five kinds of block exclude each other in one draw, so their chances must fit into 1
  // together: turns 0.4, rails 0.3 and trampolines 0.35 give 1.05 and are refused. The chances of
  // obstacles, multiple obstacles and gem patterns are not part of that draw and stay out of the
  // sum. The small margin lets through sums that miss 1 by float rounding, such as ten tenths.
  float sum = p.turnChance + p.railsChance + p.ascendingRailsChance + p.descendingRailsChance + p.tramplinChance;
  if (sum > 1.0f + 1e-5f)
    r.Fail(path, "the chances of turns, rails, ascending and descending rails and trampolines add up to " +
                     Number(sum) + "; they share one draw and may add up to 1 at most");
}

// ---- worlds.json ----

std::string LevelSpan(const LevelWorld& w) {
  return "levels " + std::to_string(w.firstLevel) + " to " + std::to_string(w.lastLevel);
}

// Reads an optional point given as shares of the screen. An absent key counts as success and
// leaves out unchanged. Both coordinates are checked even if the first is bad, and a good one is
// written at once, so after a false return out may be half changed.
bool ReadPoint(ContentReader& r, const Json& j, const std::string& path, const char* key, Vec2& out) {
  const Json* v = r.Member(j, path, key, false);
  if (!v) return true;
  std::string at = ContentReader::Join(path, key);
  if (!v->is_array() || v->size() != 2) {
    r.Fail(at, std::string("expected [x, y], found ") + ContentReader::Describe(*v));
    return false;
  }
  bool ok = true;
  for (size_t c = 0; c < 2; ++c) {
    std::string ci = ContentReader::Index(at, c);
    if (!(*v)[c].is_number()) {
      r.Fail(ci, std::string("expected a number, found ") + ContentReader::Describe((*v)[c]));
      ok = false;
      continue;
    }
    double d = (*v)[c].get<double>();
    // Written as a negated "inside the range" so that a NaN, for which every comparison is false,
    // would be refused too. The test is done in double, before the value is rounded to float.
    if (!(d >= 0.0 && d <= 1.0)) {
      r.Fail(ci, ContentReader::Quote((*v)[c]) + " must be between 0 and 1 (a share of the screen)");
      ok = false;
      continue;
    }
    out[int(c)] = float(d);
  }
  return ok;
}

// Reads a colour member; when an optional one is absent, out keeps the value it had, which is how
// the defaults of the world structs come through.
void ReadColorMember(ContentReader& r, const Json& j, const std::string& path, const char* key, Color& out,
                     bool required) {
  if (const Json* v = r.Member(j, path, key, required)) r.ColorValue(*v, ContentReader::Join(path, key), out);
}

// Fills the sky of a world. Just the top and horizon colours are required; but once "body" or
// "clouds" is written, its "kind" or "count" has to be there as well.
void ReadSky(ContentReader& r, const Json& j, const std::string& path, WorldSky& out) {
  if (!r.IsObject(j, path)) return;
  r.OnlyKeys(j, path, {"top", "horizon", "ground", "body", "stars", "clouds", "rays"});
  ReadColorMember(r, j, path, "top", out.top, true);
  ReadColorMember(r, j, path, "horizon", out.horizon, true);
  // May be left out: DeriveScenery and WorldBackdrop::WorldSkyAt take a ground with alpha 0 as not
  // given and use the horizon colour at 0.45 of its brightness instead.
  ReadColorMember(r, j, path, "ground", out.ground, false);
  r.Int(j, path, "stars", out.stars, 0, ContentLoader::MAX_STARS, false);
  r.Int(j, path, "rays", out.rays, 0, ContentLoader::MAX_RAYS, false);
  std::string bodyPath = ContentReader::Join(path, "body");
  if (const Json* body = r.Member(j, path, "body", false); body && r.IsObject(*body, bodyPath)) {
    r.OnlyKeys(*body, bodyPath, {"kind", "color", "size", "position"});
    std::string kind;
    if (r.String(*body, bodyPath, "kind", kind)) {
      // Names are matched exactly, capitals included; "sun" is reported.
      if (kind == "NONE") out.body = CelestialBody::NONE;
      else if (kind == "SUN") out.body = CelestialBody::SUN;
      else if (kind == "MOON") out.body = CelestialBody::MOON;
      else r.Fail(ContentReader::Join(bodyPath, "kind"), ContentReader::Quoted(kind) + " is not a celestial body (NONE, SUN, MOON)");
    }
    ReadColorMember(r, *body, bodyPath, "color", out.bodyColor, false);
    r.Float(*body, bodyPath, "size", out.bodySize, 0.01f, 0.5f, false);
    ReadPoint(r, *body, bodyPath, "position", out.bodyPosition);
  }
  std::string cloudsPath = ContentReader::Join(path, "clouds");
  if (const Json* clouds = r.Member(j, path, "clouds", false); clouds && r.IsObject(*clouds, cloudsPath)) {
    r.OnlyKeys(*clouds, cloudsPath, {"count", "color"});
    r.Int(*clouds, cloudsPath, "count", out.clouds, 0, ContentLoader::MAX_CLOUDS);
    ReadColorMember(r, *clouds, cloudsPath, "color", out.cloudColor, false);
  }
}

// An enum member written by name; names[i] is value i. Absent: out is left as it is.
template <class E, size_t N>
void ReadKind(ContentReader& r, const Json& j, const std::string& path, const char* key, const char* what,
              const std::array<const char*, N>& names, E& out) {
  // Asking for the key as optional first separates two cases: an absent key returns silently here,
  // while a key with something other than a text is reported by String below.
  if (!r.Member(j, path, key, false)) return;
  std::string name;
  if (!r.String(j, path, key, name)) return;
  for (size_t i = 0; i < N; ++i)
    if (name == names[i]) {
      // The position in names becomes the enum's value, so the array a caller passes must follow
      // the order of the enum. A name inserted in the wrong place would compile and pick another
      // kind.
      out = E(i);
      return;
    }
  // Built from the same names that were compared, so the message cannot list other kinds than
  // those accepted.
  std::string list;
  for (size_t i = 0; i < N; ++i) list += (i ? ", " : "") + std::string(names[i]);
  r.Fail(ContentReader::Join(path, key), ContentReader::Quoted(name) + " is not " + what + " (" + list + ")");
}

// A world without its own scenery gets hills from its sky, so that an older file still has a
// landscape under the track; islands come only when asked for.
void DeriveScenery(const WorldSky& sky, WorldLandscape& out) {
  // Without a sky of its own the world has no colours to derive from, and the landscape keeps its
  // defaults.
  if (!sky.own()) return;
  Color below = sky.ground.a > 0.0f ? sky.ground : Color(sky.horizon.r * 0.45f, sky.horizon.g * 0.45f, sky.horizon.b * 0.45f);
  // The far hills lie nearer to the horizon colour than the near ones, as if seen through haze.
  // With a horizon channel of 0.8 and no ground, below is 0.36; the far hills get 0.8 - 0.45 x
  // 0.44 = 0.602 and the near ones 0.8 - 0.8 x 0.44 = 0.448.
  out.farHills = Lerp(sky.horizon, below, 0.45f).WithAlpha(1.0f);
  out.nearHills = Lerp(sky.horizon, below, 0.8f).WithAlpha(1.0f);
}

void ReadScenery(ContentReader& r, const Json& j, const std::string& path, WorldLandscape& out) {
  // Every member is optional. Hills left out here are not derived from the sky: that happens only
  // for a world without any "scenery" member.
  if (!r.IsObject(j, path)) return;
  r.OnlyKeys(j, path, {"hills", "props", "density", "ground", "rock", "crown"});
  std::string hillsPath = ContentReader::Join(path, "hills");
  if (const Json* hills = r.Member(j, path, "hills", false)) {
    if (!hills->is_array() || hills->size() != 2) {
      r.Fail(hillsPath, std::string("expected [far, near] colours, found ") + ContentReader::Describe(*hills));
    } else {
      // Far colour first, then near. Both are read independently, so two bad colours give two
      // problems.
      r.ColorValue((*hills)[0], ContentReader::Index(hillsPath, 0), out.farHills);
      r.ColorValue((*hills)[1], ContentReader::Index(hillsPath, 1), out.nearHills);
    }
  }
  ReadKind(r, j, path, "props", "a kind of prop", std::array{"NONE", "TREES", "PINES", "CRYSTALS", "CORAL", "CANDY"},
           out.props);
  r.Int(j, path, "density", out.density, 0, ContentLoader::MAX_PROP_DENSITY, false);
  ReadColorMember(r, j, path, "ground", out.ground, false);
  ReadColorMember(r, j, path, "rock", out.rock, false);
  ReadColorMember(r, j, path, "crown", out.crown, false);
}

void ReadParticles(ContentReader& r, const Json& j, const std::string& path, WorldParticles& out) {
  if (!r.IsObject(j, path)) return;
  r.OnlyKeys(j, path, {"kind", "color", "count"});
  // ReadKind treats an absent kind as fine, so the requirement is made here. Without a kind,
  // colour and count are not looked at.
  if (!r.Member(j, path, "kind", true)) return;
  ReadKind(r, j, path, "kind", "a kind of ambient particle",
           std::array{"NONE", "LEAVES", "FIREFLIES", "SNOW", "BUBBLES", "SPARKLES"}, out.kind);
  ReadColorMember(r, j, path, "color", out.color, false);
  r.Int(j, path, "count", out.count, 0, ContentLoader::MAX_AMBIENT_PARTICLES, false);
}

void ReadTrim(ContentReader& r, const Json& j, const std::string& path, WorldTrim& out) {
  if (!r.IsObject(j, path)) return;
  r.OnlyKeys(j, path, {"edge", "underside"});
  // Trim is optional for a world, but once written it needs both colours.
  ReadColorMember(r, j, path, "edge", out.edge, true);
  ReadColorMember(r, j, path, "underside", out.underside, true);
}

// Returns whether the world's range was read, so that it can be checked against its neighbours.
bool ReadWorld(ContentReader& r, const Json& j, const std::string& path, LevelWorld& out) {
  if (!r.IsObject(j, path)) return false;
  // The problems of the parts do not affect the return value, which speaks of the range alone. A
  // world with a bad sky but a good range is still compared with its neighbours.
  r.OnlyKeys(j, path, {"name", "levels", "sky", "scenery", "particles", "trim"});
  r.String(j, path, "name", out.name);
  if (const Json* sky = r.Member(j, path, "sky", true)) ReadSky(r, *sky, ContentReader::Join(path, "sky"), out.sky);
  // The sky has to be read before this, because DeriveScenery mixes the hills from it. An empty
  // "scenery": {} counts as given and so brings no derived hills.
  if (const Json* scenery = r.Member(j, path, "scenery", false))
    ReadScenery(r, *scenery, ContentReader::Join(path, "scenery"), out.scenery);
  else
    DeriveScenery(out.sky, out.scenery);
  if (const Json* particles = r.Member(j, path, "particles", false))
    ReadParticles(r, *particles, ContentReader::Join(path, "particles"), out.particles);
  if (const Json* trim = r.Member(j, path, "trim", false)) ReadTrim(r, *trim, ContentReader::Join(path, "trim"), out.trim);
  std::string at = ContentReader::Join(path, "levels");
  const Json* levels = r.Member(j, path, "levels", true);
  if (!levels) return false;
  if (!levels->is_array() || levels->size() != 2) {
    r.Fail(at, std::string("expected [first, last] level indices, found ") + ContentReader::Describe(*levels));
    return false;
  }
  // Level indices start at 0, so the last one allowed is one below the greatest number of levels.
  const int last = ContentLoader::MAX_LEVELS - 1;
  bool ok = r.IntValue((*levels)[0], ContentReader::Index(at, 0), out.firstLevel, 0, last);
  ok = r.IntValue((*levels)[1], ContentReader::Index(at, 1), out.lastLevel, 0, last) && ok;
  if (!ok) return false;
  // Equal ends are fine: [5, 5] is a world of one level.
  if (out.firstLevel > out.lastLevel) {
    r.Fail(at, "[" + std::to_string(out.firstLevel) + ", " + std::to_string(out.lastLevel) +
                   "] is not a range; the first level index comes first");
    return false;
  }
  return true;
}

// Reads the worlds and checks that their ranges join up, comparing each with the one before it.
// After levels 0 to 9, a world starting at 10 passes, one starting at 9 overlaps, and one starting
// at 12 leaves levels 10 to 11 without a world. The levels after the last world are not checked
// here.
void ReadWorlds(ContentReader& r, const Json& root, LevelDatabase& db) {
  r.OnlyKeys(root, "", {"worlds"});
  const Json* a = TopArray(r, root, "worlds");
  if (!a) return;
  if (a->empty()) r.Fail("worlds", "needs at least one world; leave worlds.json out for the default one");
  if (a->size() > size_t(ContentLoader::MAX_LEVELS)) {
    r.Fail("worlds", std::to_string(a->size()) + " worlds, at most " + std::to_string(ContentLoader::MAX_LEVELS));
    return;
  }
  // Every level index from 0 up has exactly one world: the ranges follow each other without a gap.
  int previous = -1;  // the world before, when its range was read
  for (size_t i = 0; i < a->size(); ++i) {
    std::string at = ContentReader::Index("worlds", i);
    LevelWorld w;
    bool ranged = ReadWorld(r, (*a)[i], at, w);
    if (ranged) {
      std::string levelsAt = ContentReader::Join(at, "levels");
      if (previous < 0 && i == 0 && w.firstLevel != 0) {
        r.Fail(levelsAt, "the first world starts at level 0, not " + std::to_string(w.firstLevel));
      } else if (previous >= 0) {
        // The index is valid because each pass of the loop adds one world, broken or not. The
        // reference must not be used past the push_back at the end of the loop, which may move the
        // vector's storage.
        const LevelWorld& before = db.worlds[size_t(previous)];
        std::string named = "worlds[" + std::to_string(previous) + "] (" + LevelSpan(before) + ")";
        if (w.firstLevel <= before.lastLevel)
          r.Fail(levelsAt, "overlaps " + named + "; a level belongs to one world, listed in level order");
        else if (w.firstLevel > before.lastLevel + 1)
          r.Fail(levelsAt, "leaves levels " + std::to_string(before.lastLevel + 1) + " to " +
                               std::to_string(w.firstLevel - 1) + " after " + named + " in no world");
      }
      // Set even after an overlap or a gap, so the next world is measured against this one and a
      // single wrong range does not make all later ones fail by itself.
      previous = int(i);
    } else {
      previous = -1;  // where this one ends is not known: the next is not checked against it
    }
    db.worlds.push_back(std::move(w));  // kept even when broken, so that indices stay those of the file
  }
}

template <class T, class ReadOne>
void ReadTable(ContentReader& r, const Json& root, const char* key, std::vector<T>& out, ReadOne readOne,
               int& size) {
  // Shared by the files that hold one list and nothing else. The key is both the one member
  // allowed in the file and the start of the path in messages, such as "baits[3]".
  r.OnlyKeys(root, "", {key});
  const Json* a = TopArray(r, root, key);
  if (!a) return;
  for (size_t i = 0; i < a->size(); ++i) {
    T item;
    readOne(r, (*a)[i], ContentReader::Index(key, i), item);
    out.push_back(std::move(item));  // kept even when broken, so that indices stay those of the file
  }
  // Set after the whole list is read. When the list is absent or is no array, the early return
  // above leaves size as the caller set it, which is how -1 in TableSizes survives. Broken entries
  // count too, so references to them are not reported as out of range.
  size = int(out.size());
}

// Reads the whole file in binary mode, so its bytes arrive without any change of line ends. An
// empty file counts as read and gives an empty text, which is left for the JSON parser to refuse.
// On failure text is untouched.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  text = ss.str();
  return true;
}

}  // namespace

// Works on texts keyed by file name, without touching the disk. Everything is read into a local
// GameContent, and the returned list is empty exactly when that content was moved to out.
std::vector<ContentProblem> ContentLoader::LoadTexts(const std::map<std::string, std::string>& files,
                                                     GameContent& out) {
  std::vector<ContentProblem> problems;
  GameContent content;
  LevelDatabase& db = content.levelDatabase;
  TableSizes sizes;

  // Each file is parsed on its own; a missing or unreadable one is reported and the rest go on.
  auto parse = [&](const char* name, Json& root) -> ContentReader {
    // One reader per file, all writing to the same list of problems, so the list follows the order
    // in which the files are read below.
    ContentReader r(name, problems);
    auto it = files.find(name);
    if (it == files.end()) {
      r.Fail("", "missing; a content folder holds levels.json, obstacles.json, gems.json, baits.json, "
                 "presets.json, skins.json, settings.json and generator.json");
      root = Json();
      return r;
    }
    // On failure root becomes null, and the is_object tests below then skip the file. This matters
    // because all files share one root: an object left from the file before must not be read again
    // under the next name.
    if (!r.Parse(it->second, root) || !r.IsObject(root, "")) root = Json();
    return r;
  };

  Json root;
  {
    ContentReader r = parse(OBSTACLES_FILE, root);
    if (root.is_object()) ReadTable(r, root, "obstacles", db.obstacles, ReadObstacle, sizes.obstacles);
    // Pools are named after the walls, so two walls of one name would share a pool.
    std::map<std::string, size_t> names;
    // Runs after the table is complete, since a reader of a single wall cannot see the others.
    // Walls without a name are passed over, or two of them would also be reported as having the
    // same name.
    for (size_t i = 0; i < db.obstacles.size(); ++i) {
      const std::string& name = db.obstacles[i].name;
      if (name.empty()) continue;
      if (auto [it, fresh] = names.emplace(name, i); !fresh)
        r.Fail(ContentReader::Join(ContentReader::Index("obstacles", i), "name"),
               ContentReader::Quoted(name) + " is already the name of obstacles[" + std::to_string(it->second) +
                   "]; each wall kind has pools of its own name");
    }
  }
  {
    ContentReader r = parse(GEMS_FILE, root);
    if (root.is_object()) ReadTable(r, root, "gemPatterns", db.gemPatterns, ReadGemPattern, sizes.gemPatterns);
  }
  {
    ContentReader r = parse(BAITS_FILE, root);
    if (root.is_object()) ReadTable(r, root, "baits", db.baits, ReadBait, sizes.baits);
  }
  {
    ContentReader r = parse(PRESETS_FILE, root);
    if (root.is_object()) ReadPresets(r, root, db);
  }
  {
    ContentReader r = parse(SKINS_FILE, root);
    if (root.is_object()) ReadSkins(r, root, db);
  }
  {
    ContentReader r = parse(SETTINGS_FILE, root);
    if (root.is_object()) ReadSettings(r, root, content.gameSettings);
  }
  {
    ContentReader r = parse(GENERATOR_FILE, root);
    // Nothing in the content refers to a generator preset by index, so the size that ReadTable
    // reports has no use here.
    int unused = 0;
    if (root.is_object()) ReadTable(r, root, "generatorPresets", db.generatorPresets, ReadGeneratorPreset, unused);
  }
  // Asked before parse, which would report an absent file as a problem; leaving out the worlds is
  // allowed.
  if (files.count(WORLDS_FILE)) {
    ContentReader r = parse(WORLDS_FILE, root);
    if (root.is_object()) ReadWorlds(r, root, db);
  }
  {
    // Comes after the obstacles, gems and baits, whose sizes CheckReferences needs. Moved ahead of
    // them, the sizes would still be -1 and wrong references would pass unnoticed.
    ContentReader r = parse(LEVELS_FILE, root);
    if (root.is_object()) {
      r.OnlyKeys(root, "", {"levels"});
      if (const Json* a = TopArray(r, root, "levels")) {
        if (a->empty()) r.Fail("levels", "the level list is empty; the game needs at least one level");
        // Over the limit none is read: the list is refused as a whole.
        size_t count = a->size();
        if (count > size_t(MAX_LEVELS)) {
          r.Fail("levels", std::to_string(count) + " levels, at most " + std::to_string(MAX_LEVELS) + " in the list");
          count = 0;
        }
        for (size_t i = 0; i < count; ++i) {
          std::string at = ContentReader::Index("levels", i);
          Level level;
          // The track is checked only on a level read without a problem, the references on any
          // level, with whatever blocks were read.
          bool read = ReadLevel(r, (*a)[i], at, level);
          if (read) CheckTrack(r, level, at);
          CheckReferences(r, level, at, sizes);
          db.levels.push_back(std::move(level));
        }
      }
    }
  }

  if (problems.empty()) {
    // Runs once the content is accepted and before it is moved, so out receives a database that is
    // already initialised and Init is not called on broken tables.
    db.Init();
    out = std::move(content);
  }
  return problems;
}

// Gathers the files of a folder as texts and lets LoadTexts do the rest. Afterwards it rewrites
// the problems so that they name the real path and the real reason. An empty folder name means
// that the files are looked up relative to the working directory.
std::vector<ContentProblem> ContentLoader::LoadFolder(const std::string& folder, GameContent& out) {
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> unreadable;  // file name -> why
  std::vector<const char*> names(FILES.begin(), FILES.end());
  names.insert(names.end(), OPTIONAL_FILES.begin(), OPTIONAL_FILES.end());
  for (const char* name : names) {
    std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
    std::string text;
    std::error_code ec;
    // The overload with an error code does not throw: if the file system cannot answer, the file
    // counts as absent.
    if (!std::filesystem::exists(path, ec)) continue;  // reported as missing, unless optional
    // A folder opens as a stream and reads as empty; say what it is rather than "invalid JSON".
    if (std::filesystem::is_directory(path, ec))
      unreadable[name] = "is a folder; a file is expected here";
    else if (ReadFile(path, text))
      texts[name] = std::move(text);
    else
      unreadable[name] = "cannot be read";
  }
  // A file that exists but could not be read is not in texts, so LoadTexts takes it for missing;
  // the loop below puts the true reason in place of that message.
  std::vector<ContentProblem> problems = LoadTexts(texts, out);
  for (auto& p : problems) {
    // The lookup uses the bare file name and so must come before the folder is put in front of it.
    // The empty path picks the problem about the file as a whole.
    if (auto it = unreadable.find(p.file); p.path.empty() && it != unreadable.end()) p.message = it->second;
    if (!folder.empty()) p.file = folder + "/" + p.file;
  }
  return problems;
}

// Writes the levels in the form that ReadLevel reads, one block to a line so that changes are easy
// to compare. Members at their default are left out to keep the lines short. Nothing is checked:
// an empty list gives valid JSON that LoadTexts would refuse.
std::string ContentLoader::LevelsToJson(const std::vector<Level>& levels) {
  std::string s = "{\n  \"levels\": [";
  for (size_t i = 0; i < levels.size(); ++i) {
    const Level& level = levels[i];
    s += i == 0 ? "\n" : ",\n";
    s += "    {\"type\": \"" + std::string(Level::LevelTypeName(level.type)) +
         "\", \"baitID\": " + std::to_string(level.baitID) + ", \"blocks\": [";
    for (size_t k = 0; k < level.blocks.size(); ++k) {
      const Level::Block& b = level.blocks[k];
      s += k == 0 ? "\n" : ",\n";
      s += "      {\"type\": \"" + std::string(Level::BlockTypeName(b.type)) + "\"";
      // The number of walls is written along with every obstacleID, even when it is 0 or 1. Left
      // out, it would come back as 1, so a block with a wall kind but 0 walls would gain one on
      // the next load.
      if (b.obstacleID >= 0)
        s += ", \"obstacleID\": " + std::to_string(b.obstacleID) +
             ", \"ammountOfObstacles\": " + std::to_string(b.ammountOfObstacles);
      if (b.gemPatternID >= 0) s += ", \"gemPatternID\": " + std::to_string(b.gemPatternID);
      if (b.ammountOfPillars != 0) s += ", \"ammountOfPillars\": " + std::to_string(b.ammountOfPillars);
      s += "}";
    }
    // Closes the block list on its own line; for a level without blocks this still gives a valid
    // empty array.
    s += "\n    ]}";
  }
  s += "\n  ]\n}\n";
  return s;
}
