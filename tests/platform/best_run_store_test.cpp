// The levels' best runs beside the saved progress: kept whole across a reopen, added to saves
// from before them, bounded, and a damaged row costs one log line and nothing else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/storage/BestRunStore.h"
#include "platform/storage/BestRunText.h"
#include "platform/storage/MemoryBestRunStore.h"
#include "platform/storage/PersistingStores.h"
#include "platform/storage/sqlite/SqliteStores.h"

#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

// Owns a fresh temporary directory for as long as it lives. Tests hold it as a member or local, so
// each works on files of its own and leaves nothing behind, even when an ASSERT returns early.
class Folder {
 public:
  Folder() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/squish-best-runs-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~Folder() {
    // The overload with an error code reports failure instead of throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A run with bytes a text column would mangle: a zero, high bytes.
BestRun SomeRun(int level, int gems = 12) {
  // Fills each field with a fixed value that depends only on level and gems, so a later SomeRun(3)
  // is an equal copy to compare a read-back run against.
  BestRun run;
  run.level = level;
  run.gems = gems;
  run.timeMs = 13920;
  run.skin = "CLASSIC Mint";
  // Negative and wider than 32 bits, so a round trip through a narrower or unsigned type would
  // show.
  run.levelHash = -6915920761992530790ll;
  // The length 8 has to be given: built from the literal alone, the string would end at the first
  // zero, after four bytes. With the 300 repeated bytes the path is 308 long.
  run.path = std::string("GH\x01\x14\0\0\xff\x80", 8) + std::string(300, '\x7f');
  run.recording = "{\"frames\": 30}\n{\"drag\": [0, 5]}\n";
  return run;
}

// Runs SQL on the closed progress file, as a hand edit or another program would.
void Edit(const std::string& file, const std::string& sql) {
  // sqlite3_open creates a missing file, which the old-save test relies on to build its file by
  // hand. The ASSERT leaves only this function; the calling test goes on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  // sqlite3_exec runs all statements of the text in turn, so one call can drop, create and fill a
  // table.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

// Gives the first column of the first row, so it serves for a count as well as for a single stored
// value. It returns -1 when the statement cannot be prepared or yields no row, which no count(*)
// can be mistaken for.
int Count(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int(s, 0);
  // The statement goes before the connection, because sqlite3_close refuses to close while a
  // statement is still open.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return n;
}

class BestRunFileTest : public ::testing::Test {
 protected:
  BestRunFileTest() {
    log.SetStderr(false);
    log.SetCapture(true);
  }
  // Each call opens the same folder again, so letting one result go out of scope and calling this
  // once more is a restart of the game. Tests end that scope before Edit or Count touch the file.
  SqliteStores Open() { return OpenSqliteStores(folder.path(), log); }
  std::string File() const { return folder.path() + "/" + PROGRESS_FILE_NAME; }

  Folder folder;
  Log log;
};

TEST_F(BestRunFileTest, RunsSurviveAReopenWholeAndANewBestReplacesTheOld) {
  {
    SqliteStores stores = Open();
    ASSERT_TRUE(stores.persistent);
    ASSERT_TRUE(stores.bestRuns);
    EXPECT_TRUE(stores.bestRuns->Levels().empty());
    EXPECT_TRUE(stores.bestRuns->Put(SomeRun(3)));
    EXPECT_TRUE(stores.bestRuns->Put(SomeRun(0, 5)));
    stores.store->SetInt("gemsCount", 77);
  }
  {
    SqliteStores stores = Open();
    // Put in the order 3, 0 and listed as 0, 3: the list is by level, not by time of writing.
    EXPECT_EQ(stores.bestRuns->Levels(), (std::vector<int>{0, 3}));
    BestRun back;
    ASSERT_TRUE(stores.bestRuns->Get(3, back));
    EXPECT_EQ(back, SomeRun(3)) << "the path's bytes, zero and high ones, come back as they went";
    EXPECT_FALSE(stores.bestRuns->Get(1, back));
    // Shorter path and empty recording on purpose: a replacement that skipped empty fields or kept
    // old bytes would leave parts of the first run behind.
    BestRun better = SomeRun(3, 20);
    better.path = "GH";
    better.recording.clear();
    EXPECT_TRUE(stores.bestRuns->Put(better));
    EXPECT_EQ(stores.store->GetInt("gemsCount"), 77);
  }
  {
    SqliteStores stores = Open();
    BestRun back;
    ASSERT_TRUE(stores.bestRuns->Get(3, back));
    EXPECT_EQ(back.gems, 20);
    EXPECT_EQ(back.path, "GH");
    EXPECT_EQ(back.recording, "") << "replaced whole, the old recording with it";
  }
  // Three Puts over two sessions, two of them for level 3, leave two rows.
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM bestRuns"), 2) << "one row a level";
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(log.captured().empty()) << log.captured().front();
}

TEST_F(BestRunFileTest, ARecordingIsKeptWithItsLevelsRunOnly) {
  {
    SqliteStores stores = Open();
    BestRun run = SomeRun(2);
    run.recording.clear();
    ASSERT_TRUE(stores.bestRuns->Put(run));
    EXPECT_TRUE(stores.bestRuns->SetRecording(2, "{\"bot\": true}\n"));
    EXPECT_FALSE(stores.bestRuns->SetRecording(4, "{\"bot\": true}\n")) << "level 5 has no run to keep it with";
    // One byte over the bound, aimed at the level that does have a run: if it were written in part
    // or in full, the reopen below would not find the bot's text.
    EXPECT_FALSE(stores.bestRuns->SetRecording(2, std::string(BestRunStore::MAX_RECORDING_BYTES + 1, 'x')));
  }
  SqliteStores stores = Open();
  BestRun back;
  ASSERT_TRUE(stores.bestRuns->Get(2, back));
  EXPECT_EQ(back.recording, "{\"bot\": true}\n");
  // The refused recording for index 4 must not have created a row of its own.
  EXPECT_EQ(stores.bestRuns->Levels(), std::vector<int>{2});
}

// A save from before best runs were kept: the two tables of the first schema and nothing else.
TEST_F(BestRunFileTest, ASaveFromBeforeBestRunsGainsTheTableAndKeepsItsProgress) {
  Edit(File(),
       "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
       "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID;"
       "INSERT INTO progress VALUES('Level', 7), ('gemsCount', 340);"
       "PRAGMA user_version = 1;");
  {
    SqliteStores stores = Open();
    ASSERT_TRUE(stores.persistent);
    EXPECT_TRUE(stores.backup.empty()) << "not taken for damage";
    EXPECT_EQ(stores.store->GetInt("Level"), 7);
    EXPECT_EQ(stores.store->GetInt("gemsCount"), 340);
    EXPECT_TRUE(stores.bestRuns->Levels().empty());
    EXPECT_TRUE(stores.bestRuns->Put(SomeRun(7)));
  }
  // The second opening shows that the added table was really written to the file, and that an
  // upgraded file opens without a log line.
  SqliteStores stores = Open();
  BestRun back;
  EXPECT_TRUE(stores.bestRuns->Get(7, back));
  EXPECT_EQ(stores.store->GetInt("gemsCount"), 340);
  EXPECT_TRUE(log.captured().empty()) << log.captured().front();
}

TEST_F(BestRunFileTest, ADamagedRowIsIgnoredInOneLineNamingItAndTheRestStands) {
  // One way to spoil a row and the words the log line must hold. A null sql marks the two cases
  // whose statement needs a bound known only to the store; it is built in the loop.
  struct Case {
    const char* what;
    const char* sql;  // spoils the row of level index 2
    const char* said;
  };
  // One past the bound as text, to be pasted into SQL: with the 16384 named below it reads 16385.
  const std::string overPath = std::to_string(BestRunStore::MAX_PATH_BYTES + 1);
  const std::string overRecording = std::to_string(BestRunStore::MAX_RECORDING_BYTES + 1);
  const std::vector<Case> cases = {
      {"path as text", "UPDATE bestRuns SET path = 'GH' WHERE level = 2", "path is not a blob"},
      {"gems as text", "UPDATE bestRuns SET gems = 'many' WHERE level = 2", "gems is not a whole number"},
      {"time below zero", "UPDATE bestRuns SET timeMs = -5 WHERE level = 2", "timeMs -5 is outside"},
      {"time as a fraction", "UPDATE bestRuns SET timeMs = 1.5 WHERE level = 2", "timeMs is not a whole number"},
      {"skin as bytes", "UPDATE bestRuns SET skin = x'00' WHERE level = 2", "skin is not text"},
      {"hash as a fraction", "UPDATE bestRuns SET levelHash = 0.5 WHERE level = 2", "levelHash is not a whole number"},
      {"recording as a blob", "UPDATE bestRuns SET recording = x'00ff' WHERE level = 2", "recording is not text"},
      {"path over the bound", nullptr, "is over the bound of 16384"},
      {"recording over the bound", nullptr, "is over the bound of 262144"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from no file at all. The write-ahead log has to go too, since it may hold
    // pages of the previous case's database. Removing a file that is not there is no error.
    fs::remove(File());
    fs::remove(File() + "-wal");
    {
      SqliteStores stores = Open();
      ASSERT_TRUE(stores.bestRuns->Put(SomeRun(1)));
      ASSERT_TRUE(stores.bestRuns->Put(SomeRun(2)));
      stores.store->SetInt("gemsCount", 77);
    }
    std::string sql = c.sql ? c.sql : "";
    // zeroblob gives a value of the right type, so the length is the only thing wrong with the
    // row.
    if (std::string(c.what) == "path over the bound")
      sql = "UPDATE bestRuns SET path = zeroblob(" + overPath + ") WHERE level = 2";
    // In SQLite's printf a precision on %c repeats the character, which gives a text of exactly
    // that many bytes.
    if (std::string(c.what) == "recording over the bound")
      sql = "UPDATE bestRuns SET recording = printf('%." + overRecording + "c', 'x') WHERE level = 2";
    Edit(File(), sql);
    // The count of one line below must cover only what the coming reopen logs.
    log.ClearCaptured();
    {
      SqliteStores stores = Open();
      ASSERT_TRUE(stores.persistent);
      EXPECT_TRUE(stores.backup.empty()) << "the file is not moved aside for one row";
      ASSERT_EQ(log.captured().size(), 1u);
      const std::string& line = log.captured().front();
      // The line names the level twice: counted from 1 for the player (3) and as the stored index
      // (2) for whoever opens the table.
      EXPECT_NE(line.find("best run of level 3 (table bestRuns, level = 2, in " + File() + ")"), std::string::npos)
          << line;
      EXPECT_NE(line.find(c.said), std::string::npos) << line;
      BestRun back;
      EXPECT_FALSE(stores.bestRuns->Get(2, back));
      EXPECT_TRUE(stores.bestRuns->Get(1, back));
      EXPECT_EQ(back, SomeRun(1));
      EXPECT_EQ(stores.store->GetInt("gemsCount"), 77);
    }
    EXPECT_EQ(Count(File(), "SELECT count(*) FROM bestRuns WHERE level = 2"), 1) << "left in the file as it was";
  }
}

TEST_F(BestRunFileTest, ARowOfANegativeLevelIsIgnoredToo) {
  { SqliteStores stores = Open(); }
  // Every other column holds a valid value, the path as a blob included, so the negative level is
  // the only reason to ignore the row. The empty session before it created the table.
  Edit(File(), "INSERT INTO bestRuns VALUES(-1, 3, 1000, 'CLASSIC Mint', 0, x'4748', '')");
  SqliteStores stores = Open();
  ASSERT_EQ(log.captured().size(), 1u);
  EXPECT_NE(log.captured().front().find("level = -1"), std::string::npos) << log.captured().front();
  EXPECT_TRUE(stores.bestRuns->Levels().empty());
}

TEST_F(BestRunFileTest, ATableOfOtherColumnsCostsOnlyTheBestRuns) {
  { SqliteStores stores = Open(); stores.store->SetInt("Level", 4); }
  Edit(File(), "DROP TABLE bestRuns; CREATE TABLE bestRuns(level INTEGER PRIMARY KEY, ghost BLOB);"
               "INSERT INTO bestRuns VALUES(1, x'00');");
  {
    SqliteStores stores = Open();
    ASSERT_TRUE(stores.persistent) << "the progress is kept as ever";
    EXPECT_EQ(stores.store->GetInt("Level"), 4);
    ASSERT_EQ(log.captured().size(), 1u);
    EXPECT_NE(log.captured().front().find("bestRuns has other columns"), std::string::npos) << log.captured().front();
    // With the table unusable, runs still go in and come back within this session; the two-column
    // check below shows that they did not alter the table.
    EXPECT_TRUE(stores.bestRuns->Put(SomeRun(1)));
    BestRun back;
    EXPECT_TRUE(stores.bestRuns->Get(1, back)) << "kept for the session";
    stores.store->SetInt("Level", 5);
  }
  EXPECT_EQ(Count(File(), "SELECT count(*) FROM pragma_table_info('bestRuns')"), 2) << "the table is left alone";
  EXPECT_EQ(Count(File(), "SELECT value FROM progress WHERE key = 'Level'"), 5);
}

// The bound holds in every store the game writes through.
TEST(BestRunStores, RunsOverTheBoundAreRefusedAndChangeNothing) {
  Folder folder;
  Log log;
  log.SetStderr(false);
  SqliteStores sqlite = OpenSqliteStores(folder.path(), log);
  std::vector<std::pair<const char*, BestRunStore*>> stores;
  MemoryBestRunStore memory;
  int persisted = 0;
  // The callback counts the changes handed on, which must stay apart from the number of Put calls.
  PersistingBestRunStore persisting(std::make_shared<MemoryBestRunStore>(), [&](const BestRun&) { ++persisted; });
  stores = {{"memory", &memory}, {"sqlite", sqlite.bestRuns.get()}, {"persisting", &persisting}};
  struct Case {
    const char* what;
    std::function<void(BestRun&)> spoil;
  };
  const std::vector<Case> cases = {
      {"path", [](BestRun& r) { r.path.assign(BestRunStore::MAX_PATH_BYTES + 1, 'p'); }},
      {"recording", [](BestRun& r) { r.recording.assign(BestRunStore::MAX_RECORDING_BYTES + 1, 'r'); }},
      {"level", [](BestRun& r) { r.level = -1; }},
  };
  for (const auto& [name, store] : stores)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.what);
      // From the second case on this stores a run that is already there. Put still answers true,
      // and the persisting store hands nothing on, so its three rounds leave persisted at 1.
      ASSERT_TRUE(store->Put(SomeRun(1)));
      BestRun run = SomeRun(1, 99);
      c.spoil(run);
      EXPECT_FALSE(store->Put(run));
      BestRun back;
      ASSERT_TRUE(store->Get(1, back));
      EXPECT_EQ(back, SomeRun(1));
    }
  EXPECT_EQ(persisted, 1) << "only the first, real change is handed on";
}

TEST(PersistingBestRunStore, HandsEachChangeOnOnceWhole) {
  std::vector<BestRun> persisted;
  PersistingBestRunStore store(std::make_shared<MemoryBestRunStore>(),
                               [&](const BestRun& run) { persisted.push_back(run); });
  EXPECT_TRUE(store.Put(SomeRun(2)));
  EXPECT_TRUE(store.Put(SomeRun(2))) << "the same run again";
  ASSERT_EQ(persisted.size(), 1u);
  EXPECT_EQ(persisted[0], SomeRun(2));
  EXPECT_TRUE(store.SetRecording(2, "text"));
  EXPECT_TRUE(store.SetRecording(2, "text"));
  EXPECT_FALSE(store.SetRecording(3, "text"));
  ASSERT_EQ(persisted.size(), 2u);
  EXPECT_EQ(persisted[1].recording, "text");
  EXPECT_EQ(persisted[1].path, SomeRun(2).path) << "the whole run, for a journal that replays it alone";
}

// The page's journal keeps a best run as a line of text: every byte comes back, and a line that
// is not one is refused whole.
TEST(BestRunText, EveryByteComesBackAndABrokenLineIsRefusedWhole) {
  // Lengths 0 to 3 and 308 leave remainders 0, 1, 2, 0 and 2 when split into threes, so each kind
  // of base64 ending is met, the empty path too.
  for (size_t length : {0u, 1u, 2u, 3u, 308u}) {
    BestRun run = SomeRun(4);
    run.path = SomeRun(4).path.substr(0, length);
    // Commas separate the line's fields, so commas and a line break inside a value must not split
    // it.
    run.recording = "a, b\nc=" + std::string(length % 3, ',');
    // The smallest 64-bit value has no positive counterpart, so a reader that parses the digits
    // first and negates afterwards would overflow.
    run.levelHash = length == 1 ? LLONG_MIN : run.levelHash;
    BestRun back;
    // The line does not carry the level; the caller sets it before reading.
    back.level = 4;
    ASSERT_TRUE(BestRunText::Read(BestRunText::Write(run), back)) << length;
    EXPECT_EQ(back, run) << length;
  }
  const std::string good = BestRunText::Write(SomeRun(4));
  // A good line starts "12,13920,": gems, then time. The cases cut or replace at those commas, and
  // 2147483648 is one more than the largest int.
  const std::vector<std::string> broken = {
      "",
      good.substr(0, good.find_last_of(',')),                // a field short
      good + ",",                                            // a field too many
      "-1" + good.substr(good.find(',')),                    // gems below 0
      "12x" + good.substr(good.find(',')),                   // gems not a number
      "12,2147483648" + good.substr(good.find(',', good.find(',') + 1)),  // time past the int range
      good.substr(0, good.size() - 1),                       // base64 cut short
      good.substr(0, good.find_last_of(',') + 1) + "a*==",   // not base64
  };
  for (const std::string& text : broken) {
    BestRun out = SomeRun(9, 1);
    EXPECT_FALSE(BestRunText::Read(text, out)) << text.substr(0, 60);
    // Read must fill its target only once the whole line has proved good.
    EXPECT_EQ(out, SomeRun(9, 1)) << "left as it was";
  }
}

}  // namespace
