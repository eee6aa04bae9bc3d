// Saved progress on SQLite: values survive a reopen and a killed process, keys are plain data,
// and a damaged file costs neither a crash nor the old bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/KeyValueStore.h"
#include "platform/storage/MemoryKeyValueStore.h"
#include "platform/storage/MemorySettingsCache.h"
#include "platform/storage/PersistingStores.h"
#include "platform/storage/SettingsCache.h"
#include "platform/storage/sqlite/SqliteStores.h"

#include <sqlite3.h>

#include "ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// Owns a new folder under /tmp and deletes it with its contents at the end of its scope. Pass it
// by reference: the destructor of a copy would delete the folder under the original.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/squish-storage-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    // Tests take permissions away from their folder, and without write and search rights its
    // entries could not be removed. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Gives the file's bytes unchanged, zero bytes and line ends included. A file that cannot be
// opened reads as an empty string, so compare against known contents and not just between two
// reads.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Replaces the whole file. The stream closes on return, so the bytes are there for the next
  // reader.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Files in folder whose name starts with prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  }
  // A directory is listed in no particular order; sorting makes the results comparable.
  std::sort(found.begin(), found.end());
  return found;
}

class SqliteStoreTest : public ::testing::Test {
 protected:
  SqliteStoreTest() {
    log.SetStderr(false);
    log.SetCapture(true);
  }
  SqliteStores Open() { return OpenSqliteStores(folder.path(), log); }
  std::string DbPath() const { return folder / PROGRESS_FILE_NAME; }
  // A closed database holding enough keys to span several pages.
  void MakeSavedFile() {
    SqliteStores stores = Open();
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(stores.persistent);
    for (int i = 0; i < 200; ++i) stores.store->SetInt("some rather long skin group Skin" + std::to_string(i) + "_SKIN", 1);
    stores.settings->Set("vibration", true);
  }

  // Stores opened in a test body are locals and are destroyed before these members, so the
  // database is closed before its folder is deleted and the log outlives the stores.
  TempFolder folder;
  Log log;
};

TEST_F(SqliteStoreTest, ValuesSurviveReopen) {
  {
    // The inner block closes these stores before the file is opened again. While they were open, a
    // second opening would be treated as another copy of the game and would not save.
    SqliteStores stores = Open();
    ASSERT_TRUE(stores.persistent);
    EXPECT_EQ(stores.path, DbPath());
    EXPECT_FALSE(stores.store->HasKey("Level"));
    EXPECT_EQ(stores.store->GetInt("gemsCount", 50), 50);
    stores.store->SetInt("Level", 3);
    stores.store->SetInt("gemsCount", 120);
    stores.store->SetInt("gemsCount", 95);  // the latest write wins
    stores.store->SetInt("3_level", 1);
    stores.settings->Set("no_ads", false);
  }
  SqliteStores reopened = Open();
  ASSERT_TRUE(reopened.persistent);
  EXPECT_EQ(reopened.store->GetInt("Level", -1), 3);
  EXPECT_EQ(reopened.store->GetInt("gemsCount", -1), 95);
  EXPECT_TRUE(reopened.store->HasKey("3_level"));
  EXPECT_FALSE(reopened.store->HasKey("4_level"));
  EXPECT_TRUE(reopened.settings->Has("no_ads"));
  // The fallback is the opposite of the stored value, so a lost setting cannot pass for a kept
  // one.
  EXPECT_FALSE(reopened.settings->GetBool("no_ads", true));
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.captured().empty()) << log.captured().front();
}

TEST_F(SqliteStoreTest, SettingsKeepTheirTypes) {
  struct Case {
    std::string key;
    SettingValue value;
  };
  // Texts are wrapped in std::string because under the C++17 rules a variant could take a bare
  // literal for a bool. The "nul" case gives its length of 3, as the constructor would otherwise
  // stop at the zero byte.
  const std::vector<Case> cases = {
      {"on", true},           {"off", false},           {"int", -5},
      {"min", INT_MIN},       {"max", INT_MAX},         {"float", 0.1f},
      {"huge", -1.0e30f},     {"empty", std::string()}, {"text", std::string("Grüße 'quoted' \"x\"")},
      {"nul", std::string("a\0b", 3)},
  };
  {
    SqliteStores stores = Open();
    for (const auto& c : cases) stores.settings->Set(c.key, c.value);
    stores.settings->Set("changes type", 7);
    // The second write changes the type of an existing key; the old int must be gone and not
    // remain beside the text.
    stores.settings->Set("changes type", std::string("seven"));
  }
  SqliteStores stores = Open();
  SettingsCache& s = *stores.settings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(s.Has(c.key));
    if (auto* b = std::get_if<bool>(&c.value)) {
      // Reading with the opposite value as fallback makes a missing or wrongly typed entry fail
      // the check.
      EXPECT_EQ(s.GetBool(c.key, !*b), *b);
      EXPECT_EQ(s.GetInt(c.key, 42), 42);  // a bool is not read as an int
    } else if (auto* i = std::get_if<int>(&c.value)) {
      EXPECT_EQ(s.GetInt(c.key, 0), *i);
      EXPECT_TRUE(s.GetBool(c.key, true));  // nor an int as a bool
      // The fallback 2.5 is no whole number, so it cannot be the result of converting the stored
      // int.
      EXPECT_EQ(s.GetFloat(c.key, 2.5f), 2.5f);
    } else if (auto* f = std::get_if<float>(&c.value)) {
      EXPECT_EQ(s.GetFloat(c.key, 0.0f), *f);  // exactly: a float goes through a double and back
      EXPECT_EQ(s.GetInt(c.key, 42), 42);
    } else {
      EXPECT_EQ(s.GetString(c.key, "fallback"), std::get<std::string>(c.value));
      EXPECT_FALSE(s.GetBool(c.key, false));
    }
  }
  EXPECT_EQ(s.GetString("changes type"), "seven");
  EXPECT_EQ(s.GetInt("changes type", -1), -1);
  EXPECT_FALSE(s.Has("missing"));
  EXPECT_EQ(s.GetString("missing", "fallback"), "fallback");
}

TEST_F(SqliteStoreTest, KeysAreDataNotSql) {
  // Each of these would change the statement if it were pasted into the SQL text.
  const std::vector<std::string> keys = {
      "x'); DROP TABLE progress; --",
      "' OR '1'='1",
      "\"quoted\" key",
      "a_%",
      "",
      std::string("nul\0inside", 10),
      "'; UPDATE progress SET value = 999; --",
      std::string(2000, 'k'),
  };
  {
    SqliteStores stores = Open();
    stores.store->SetInt("Level", 7);
    for (size_t i = 0; i < keys.size(); ++i) {
      // The keys get the values 100 to 107, one each, so two keys that were mixed up or merged
      // would show. "Level" is written before them as the row that a statement hidden in a key
      // would hit.
      stores.store->SetInt(keys[i], int(i) + 100);
      // The setting's value contains the key again, which sends the same text through the value
      // side of the statement.
      stores.settings->Set(keys[i], std::string("v") + keys[i]);
    }
  }
  SqliteStores stores = Open();
  ASSERT_TRUE(stores.persistent);
  EXPECT_EQ(stores.store->GetInt("Level"), 7);  // table intact, no value overwritten
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stores.store->GetInt(keys[i], -1), int(i) + 100);
    EXPECT_EQ(stores.settings->GetString(keys[i]), "v" + keys[i]);
  }
  EXPECT_FALSE(stores.store->HasKey("nul"));  // the NUL byte is part of the key
  EXPECT_FALSE(stores.store->HasKey("a_b"));  // no pattern matching either
  EXPECT_TRUE(log.captured().empty());
}

// A child process writes in a loop and reports each value once SetInt has returned; the parent
// kills it with SIGKILL at once. Every reported value must be on disk, and the file must be sound.
TEST_F(SqliteStoreTest, WriteSurvivesSigkillRightAfterItReturns) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The four rounds stop after 1, 151, 301 and 451 reported values.
    int stopAfter = 1 + round * 150;  // from the very first write to some way in
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      // The child has its own copy of the fixture's memory, so lines in its log never reach the
      // parent. It must not return into the test framework either; the endless loop leaves only
      // through _exit or the kill.
      Log childLog;
      childLog.SetStderr(false);
      SqliteStores stores = OpenSqliteStores(folder.path(), childLog);
      // Every round counts from a higher base, so a value left by an earlier round is too small to
      // satisfy the checks of this one.
      int base = round * 100000;
      for (int i = 1;; ++i) {
        int value = stores.persistent ? base + i : -1;
        stores.store->SetInt("gemsCount", value);
        stores.settings->Set("last", value);
        // The report is sent after both stores have returned, so whatever the parent reads here
        // has been promised as saved.
        if (write(fds[1], &value, sizeof value) != sizeof value) _exit(3);
        if (value < 0) pause();
      }
    }
    // The parent has to close its own writing end, or read would never see the end of the pipe if
    // the child died early.
    close(fds[1]);
    int last = 0, value = 0, reads = 0;
    while (reads < stopAfter && read(fds[0], &value, sizeof value) == sizeof value) {
      last = value;
      ++reads;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_GT(last, 0) << "the child could not open the store";

    SqliteStores stores = Open();
    ASSERT_TRUE(stores.persistent);
    // At least, not equal: the child may have saved further values between the last report read
    // and the kill.
    EXPECT_GE(stores.store->GetInt("gemsCount"), last);
    EXPECT_GE(stores.settings->GetInt("last"), last);
    // Opening after a kill must recover the file in place, not take it for damaged and start
    // afresh.
    EXPECT_TRUE(FilesStartingWith(folder.path(), "progress.db.damaged").empty());
  }
  EXPECT_TRUE(log.captured().empty()) << log.captured().front();
}

struct Damage {
  const char* name;
  // Receives the path of a closed database and changes the file on disk directly.
  std::function<void(const std::string& db)> apply;
};

// Returns the shortened bytes and leaves the file alone; the caller writes them back. A size
// beyond the end gives the whole content.
std::string TruncatedTo(const std::string& path, size_t size) {
  std::string bytes = ReadBytes(path);
  return bytes.substr(0, std::min(size, bytes.size()));
}

// User version sits at byte 60 of the header, big-endian.
void SetUserVersion(const std::string& path, unsigned version) {
  std::string bytes = ReadBytes(path);
  // Writes the highest byte first: version 7 becomes the bytes 0, 0, 0, 7 at positions 60 to 63.
  // The file must be long enough to hold them.
  for (int i = 0; i < 4; ++i) bytes[60 + i] = char((version >> (24 - 8 * i)) & 0xff);
  WriteBytes(path, bytes);
}

// Rebuilds the progress table with its rows in descending key order while the schema still says
// ascending: every page checks out on its own (the quick check passes), but a look-up by key goes
// the wrong way and misses.
void PutRowsOutOfKeyOrder(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'progress'", -1, &select, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  std::string schema = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
  sqlite3_finalize(select);
  std::string sql =
      "CREATE TABLE backwards(key TEXT NOT NULL, value INTEGER NOT NULL, PRIMARY KEY(key DESC)) WITHOUT ROWID;"
      "INSERT INTO backwards SELECT key, value FROM progress;"
      "DROP TABLE progress;"
      "ALTER TABLE backwards RENAME TO progress;"
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_master SET sql = '" + schema + "' WHERE name = 'progress';";
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"garbage", [](const std::string& db) {
         std::string junk;
         for (int i = 0; i < 5000; ++i) junk += char((i * 131 + 7) % 251);
         WriteBytes(db, junk);
       }},
      {"text file", [](const std::string& db) { WriteBytes(db, "gemsCount=50\nLevel=3\n"); }},
      {"truncated in the header", [](const std::string& db) { WriteBytes(db, TruncatedTo(db, 50)); }},
      {"truncated to one page", [](const std::string& db) { WriteBytes(db, TruncatedTo(db, 1024)); }},
      {"truncated to half", [](const std::string& db) {
         WriteBytes(db, TruncatedTo(db, ReadBytes(db).size() / 2));
       }},
      {"last page missing", [](const std::string& db) {
         WriteBytes(db, TruncatedTo(db, ReadBytes(db).size() - 1024));
       }},
      {"unknown schema version", [](const std::string& db) { SetUserVersion(db, 7); }},
      {"schema never set up", [](const std::string& db) { SetUserVersion(db, 0); }},
      {"rows out of key order", PutRowsOutOfKeyOrder},
  };
  return damages;
}

TEST_F(SqliteStoreTest, DamagedFileStartsWithDefaultsAndIsKeptAsBackup) {
  for (const Damage& damage : Damages()) {
    SCOPED_TRACE(damage.name);
    TempFolder caseFolder;
    std::string db = caseFolder / PROGRESS_FILE_NAME;
    // Each case expects exactly one line, so those of the case before have to go first.
    log.ClearCaptured();
    {
      SqliteStores stores = OpenSqliteStores(caseFolder.path(), log);
      ASSERT_TRUE(stores.persistent);
      for (int i = 0; i < 200; ++i) stores.store->SetInt("a long key to fill pages " + std::to_string(i), i);
    }
    damage.apply(db);
    // Read before the stores open again, because opening moves this file away and puts a new one
    // in its place.
    std::string damagedBytes = ReadBytes(db);

    SqliteStores stores = OpenSqliteStores(caseFolder.path(), log);
    ASSERT_TRUE(stores.persistent) << "a fresh file should replace the damaged one";
    EXPECT_FALSE(stores.store->HasKey("a long key to fill pages 1"));
    ASSERT_FALSE(stores.backup.empty());
    EXPECT_EQ(fs::path(stores.backup).parent_path(), fs::path(caseFolder.path()));
    EXPECT_EQ(ReadBytes(stores.backup), damagedBytes) << "the backup must hold the damaged bytes unchanged";
    // One line per damaged file, naming both the file and its backup, so that a player can find
    // the old bytes.
    ASSERT_EQ(log.captured().size(), 1u);
    const std::string& line = log.captured()[0];
    EXPECT_NE(line.find(db), std::string::npos) << line;
    EXPECT_NE(line.find(stores.backup), std::string::npos) << line;

    // The fresh file works and keeps what is written from now on.
    stores.store->SetInt("Level", 2);
    // Assigning empty stores closes the database, so the next opening is not taken for a second
    // copy of the game.
    stores = SqliteStores{};
    SqliteStores reopened = OpenSqliteStores(caseFolder.path(), log);
    EXPECT_EQ(reopened.store->GetInt("Level"), 2);
    // The fresh file opens without a further line.
    EXPECT_EQ(log.captured().size(), 1u);
  }
}

TEST_F(SqliteStoreTest, WrongSchemaIsNamedInTheLogLine) {
  MakeSavedFile();
  SetUserVersion(DbPath(), 7);
  SqliteStores stores = Open();
  ASSERT_EQ(log.captured().size(), 1u);
  // The version found is part of the message, which tells a file of another schema from a corrupt
  // one.
  EXPECT_NE(log.captured()[0].find("wrong schema: version 7"), std::string::npos) << log.captured()[0];
}

TEST_F(SqliteStoreTest, FolderInPlaceOfTheFileIsMovedAside) {
  fs::create_directory(DbPath());
  // A file inside the folder shows that the folder is moved as a whole and nothing in it is
  // deleted.
  WriteBytes(DbPath() + "/keep.txt", "mine");
  SqliteStores stores = Open();
  ASSERT_TRUE(stores.persistent);
  ASSERT_FALSE(stores.backup.empty());
  EXPECT_EQ(ReadBytes(stores.backup + "/keep.txt"), "mine");
  EXPECT_TRUE(fs::is_regular_file(DbPath()));
  EXPECT_EQ(log.captured().size(), 1u);
}

TEST_F(SqliteStoreTest, EarlierBackupIsNeverOverwritten) {
  std::vector<std::string> contents;
  // A backup name made from the time alone would be the same for all three. Each take has its own
  // number and filler letter, so a backup that was overwritten would be missing from the
  // comparison.
  for (int i = 0; i < 3; ++i) {  // three damages within the same second
    std::string junk = "not a database, take " + std::to_string(i) + std::string(3000, char('a' + i));
    WriteBytes(DbPath(), junk);
    contents.push_back(junk);
    SqliteStores stores = Open();
    ASSERT_TRUE(stores.persistent);
  }
  std::vector<std::string> backups = FilesStartingWith(folder.path(), "progress.db.damaged-");
  ASSERT_EQ(backups.size(), 3u);
  std::vector<std::string> kept;
  for (const auto& b : backups) kept.push_back(ReadBytes(b));
  // The order of the backup names need not be the order in which they were made, so both lists are
  // sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(kept, contents);
}

TEST_F(SqliteStoreTest, LeftoverLogOfDamagedFileGoesWithIt) {
  MakeSavedFile();
  // SQLite keeps its write-ahead log beside the database under the same name with "-wal" added.
  // Left behind, it would lie next to the fresh file as if it belonged to that one, so it has to
  // move along and keep its suffix.
  WriteBytes(DbPath() + "-wal", std::string(4000, 'w'));
  WriteBytes(DbPath(), std::string(4000, 'g'));
  SqliteStores stores = Open();
  ASSERT_FALSE(stores.backup.empty());
  EXPECT_EQ(ReadBytes(stores.backup + "-wal"), std::string(4000, 'w'));
}

// A second copy cannot lock the file the first one holds: it shows the progress as the first one
// last saved it (its latest writes still in the log) from a copy of its own, and keeps nothing.
TEST_F(SqliteStoreTest, SecondCopyOfTheGameShowsTheSavedProgressAndKeepsNothing) {
  // The copy goes to the temporary files: here a folder of the test's own, to see it cleared.
  TempFolder temporary;
  const char* oldTmp = std::getenv("TMPDIR");
  std::string savedTmp = oldTmp ? oldTmp : "";
  setenv("TMPDIR", temporary.path().c_str(), 1);
  struct RestoreTmp {
    const char* old;
    std::string value;
    ~RestoreTmp() { old ? setenv("TMPDIR", value.c_str(), 1) : unsetenv("TMPDIR"); }
  } restore{oldTmp, savedTmp};

  SqliteStores first = Open();
  ASSERT_TRUE(first.persistent);
  EXPECT_FALSE(first.inUse);
  first.store->SetInt("Level", 5);
  first.store->SetInt("gemsCount", 320);
  first.settings->Set("vibration", true);

  SqliteStores second = Open();
  EXPECT_FALSE(second.persistent);
  EXPECT_TRUE(second.inUse);
  EXPECT_TRUE(second.backup.empty()) << "a file in use is not damaged";
  EXPECT_EQ(second.store->GetInt("Level"), 5);
  EXPECT_EQ(second.store->GetInt("gemsCount"), 320);
  EXPECT_TRUE(second.settings->GetBool("vibration"));
  ASSERT_EQ(log.captured().size(), 1u);
  EXPECT_NE(log.captured()[0].find(DbPath() + " is open in another copy of the game"), std::string::npos)
      << log.captured()[0];
  second.store->SetInt("Level", 99);  // played on in memory
  EXPECT_EQ(second.store->GetInt("Level"), 99);
  EXPECT_EQ(FilesStartingWith(temporary.path(), "squish-run-").size(), 1u);

  // Copying the file took nothing from the first copy's hold on it: another process is still
  // kept out (the system's locks are per process, and a careless close drops them all).
  std::string script = folder / "frames.jsonl";
  WriteBytes(script, "{\"frames\": 1}\n");
  ProgramResult other = RunProgram("sim --script '" + script + "' --data '" + folder.path() + "'");
  EXPECT_EQ(other.code, 1) << other.err;
  EXPECT_NE(other.err.find("another copy of the game"), std::string::npos) << other.err;

  first.store->SetInt("gemsCount", 70);
  first = SqliteStores{};
  second = SqliteStores{};
  EXPECT_TRUE(FilesStartingWith(temporary.path(), "squish-run-").empty()) << "the copies go with their stores";
  SqliteStores reopened = Open();
  ASSERT_TRUE(reopened.persistent);
  EXPECT_FALSE(reopened.inUse);
  EXPECT_EQ(reopened.store->GetInt("Level"), 5);
  EXPECT_EQ(reopened.store->GetInt("gemsCount"), 70);
  EXPECT_TRUE(FilesStartingWith(folder.path(), "progress.db.damaged").empty());
}

TEST_F(SqliteStoreTest, NoFolderMeansStoresInMemory) {
  // Without a folder the game still gets two working stores and one log line, so callers need no
  // special case.
  SqliteStores stores = OpenSqliteStores("", log);
  EXPECT_FALSE(stores.persistent);
  ASSERT_TRUE(stores.store && stores.settings);
  stores.store->SetInt("Level", 4);
  EXPECT_EQ(stores.store->GetInt("Level"), 4);
  EXPECT_EQ(log.captured().size(), 1u);
}

// Permission checks do not apply to root, so these cases run in a child that gives up root first.
// The child reports the first failed check as its exit code.
int RunUnprivileged(const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    // The group has to go first, because after setuid the process has no right left to change it.
    // Exit code 99 marks a failure to give up root and is used by no check.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    // _exit skips the destructors of objects inherited from the parent, so the child does not
    // delete the parent's temporary folder.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives 100 plus its number, for example 111 for signal 11, which
  // keeps a crash apart from a failed check.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(SqliteStoreTest, UnwritableFolderFallsBackToMemory) {
  std::string locked = folder / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // mkdtemp creates a folder that only its owner may enter; the unprivileged child needs to pass
  // through it to reach the locked one.
  chmod(folder.path().c_str(), 0755);
  int result = RunUnprivileged([&] {
    Log childLog;
    childLog.SetStderr(false);
    childLog.SetCapture(true);
    SqliteStores stores = OpenSqliteStores(locked, childLog);
    if (stores.persistent) return 1;
    if (!stores.store || !stores.settings) return 2;
    stores.store->SetInt("Level", 3);
    if (stores.store->GetInt("Level") != 3) return 3;
    if (childLog.captured().size() != 1) return 4;
    if (childLog.captured()[0].find(locked + "/progress.db") == std::string::npos) return 5;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(fs::exists(locked + "/progress.db"));
}

// A sound file that cannot be written (read-only file or folder) is played from and kept byte for
// byte; one that cannot even be read is left alone too. Neither is damaged, so neither moves.
TEST_F(SqliteStoreTest, FileThatCannotBeWrittenIsPlayedFromAndKeptAsItIs) {
  struct Case {
    const char* name;
    // The modes are set after the file has been written, the file's first and then the folder's.
    mode_t file, folder;
    bool readable;
  };
  const Case cases[] = {{"read-only file", 0444, 0777, true},
                        {"read-only folder", 0666, 0555, true},
                        {"read-only file in a read-only folder", 0444, 0555, true},
                        {"file without permission", 0000, 0777, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder caseFolder;
    std::string db = caseFolder / PROGRESS_FILE_NAME;
    {
      SqliteStores stores = OpenSqliteStores(caseFolder.path(), log);
      stores.store->SetInt("Level", 9);
      stores.store->SetInt("gemsCount", 321);
      stores.settings->Set("vibration", true);
    }
    // Read while the permissions are still normal and the stores are closed, so these bytes are
    // the finished file.
    std::string bytes = ReadBytes(db);
    chmod(db.c_str(), c.file);
    chmod(caseFolder.path().c_str(), c.folder);
    int result = RunUnprivileged([&] {
      Log childLog;
      childLog.SetStderr(false);
      childLog.SetCapture(true);
      {
        SqliteStores stores = OpenSqliteStores(caseFolder.path(), childLog);
        if (!stores.backup.empty()) return 1;
        if (stores.persistent) return 2;
        // A readable file must supply its saved values although nothing can be written back; an
        // unreadable one must look empty.
        if (c.readable && (stores.store->GetInt("Level") != 9 || stores.store->GetInt("gemsCount") != 321)) return 3;
        if (c.readable && !stores.settings->GetBool("vibration", false)) return 4;
        if (!c.readable && stores.store->HasKey("Level")) return 5;
        // Play goes on in memory.
        stores.store->SetInt("gemsCount", 400);
        stores.settings->Set("vibration", false);
        if (stores.store->GetInt("gemsCount") != 400) return 6;
        if (childLog.captured().size() != 1) return 7;
        if (childLog.captured()[0].find(db) == std::string::npos) return 8;
      }
      // Counted again after the stores have closed, since closing must not add a complaint about
      // the file it could not write.
      return childLog.captured().size() == 1 ? 0 : 9;
    });
    EXPECT_EQ(result, 0);
    // Permissions are restored before the checks, as the parent may not be root and has to list
    // the folder and read the file.
    chmod(caseFolder.path().c_str(), 0700);
    chmod(db.c_str(), 0600);
    EXPECT_TRUE(FilesStartingWith(caseFolder.path(), "progress.db.damaged-").empty());
    EXPECT_EQ(FilesStartingWith(caseFolder.path(), "progress.db"), std::vector<std::string>{db}) << "no log beside it";
    // Compared inside EXPECT_TRUE so that a failure does not print the whole binary file.
    EXPECT_TRUE(ReadBytes(db) == bytes) << "the file must stay byte for byte as it was";
  }
}

TEST_F(SqliteStoreTest, EmptyFileIsTakenAsNewAndSaysSo) {
  // SQLite takes a file of no bytes for a new database, so there is nothing to back up, but the
  // player is told that the file was empty.
  WriteBytes(DbPath(), "");
  {
    SqliteStores stores = Open();
    ASSERT_TRUE(stores.persistent);
    EXPECT_TRUE(stores.backup.empty());
    ASSERT_EQ(log.captured().size(), 1u);
    EXPECT_NE(log.captured()[0].find(DbPath() + " is empty"), std::string::npos) << log.captured()[0];
    stores.store->SetInt("Level", 4);
  }
  // The temporary stores live until the end of the statement, long enough for the read.
  EXPECT_EQ(Open().store->GetInt("Level"), 4);
}

// A row edited to a number the store's ints cannot hold is named in the log and skipped; the rest
// of the progress loads.
TEST_F(SqliteStoreTest, StoredNumberOutsideTheIntRangeIsLoggedAndSkipped) {
  { Open().store->SetInt("Level", 6); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DbPath().c_str(), &db), SQLITE_OK);
  // SQLite integers have 64 bits, so the row is valid for the database, while 3000000000 lies
  // above the 2147483647 a 32-bit int can hold. The stores opened above closed at the end of their
  // statement, which leaves the file free for this edit.
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO progress VALUES('gemsCount', 3000000000)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  SqliteStores stores = Open();
  EXPECT_EQ(stores.store->GetInt("Level"), 6);
  EXPECT_FALSE(stores.store->HasKey("gemsCount"));
  ASSERT_EQ(log.captured().size(), 1u);
  EXPECT_NE(log.captured()[0].find("\"gemsCount\" 3000000000 is outside the integer range"), std::string::npos)
      << log.captured()[0];
}

// Runs body in a child with a file system of its own on folder: a tmpfs of that many kilobytes,
// in a mount namespace (a user namespace too when not root) so nothing outside sees it. The
// child's exit code comes back; SMALL_DISK_UNAVAILABLE when the system offers no such mount.
constexpr int SMALL_DISK_UNAVAILABLE = 77;

// The body runs in a forked process: changes it makes to variables are lost, and only its exit
// code comes back.
int RunOnSmallDisk(const std::string& folder, int kilobytes, const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0) {
      // Both ids are read before the new user namespace exists, because inside it they are
      // unmapped and would no longer give the outer numbers.
      const uid_t uid = geteuid();
      const gid_t gid = getegid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(SMALL_DISK_UNAVAILABLE);
      // For a process without privileges the kernel accepts a group map only after setgroups has
      // been denied, so this line must come before gid_map.
      std::ofstream("/proc/self/setgroups") << "deny";
      // Maps root inside the namespace to the caller outside, for example "0 1000 1" for user
      // 1000. A map can be written only once; the stream's buffer gathers the parts into a single
      // write when it closes.
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // A new mount namespace may still share mount events with the old one. Making every mount
    // private first keeps the tmpfs from appearing outside.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(SMALL_DISK_UNAVAILABLE);
    std::string size = "size=" + std::to_string(kilobytes) + "k";
    if (mount("squish-small-disk", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) _exit(SMALL_DISK_UNAVAILABLE);
    // Nothing is unmounted by hand: the tmpfs goes with the namespace when the child exits.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

size_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  // A missing file counts as 0 bytes, which suits a write-ahead log that does not exist at the
  // moment.
  return ec ? 0 : size_t(size);
}

size_t CountLines(const Log& log, const std::string& fragment) {
  return size_t(std::count_if(log.captured().begin(), log.captured().end(),
                              [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
}

// On a small disk the write-ahead log stays small through a long session; on a full one the
// values stay in memory, the failure is said once, and the next write that succeeds saves them
// all, so the file always holds the last committed state.
TEST_F(SqliteStoreTest, SmallAndFullDisksKeepEveryValue) {
  std::string disk = folder / "disk";
  fs::create_directory(disk);
  int result = RunOnSmallDisk(disk, 768, [&] {
    Log childLog;
    childLog.SetStderr(false);
    childLog.SetCapture(true);
    std::string db = disk + "/" + PROGRESS_FILE_NAME;
    {
      SqliteStores stores = OpenSqliteStores(disk, childLog);
      if (!stores.persistent) return 1;
      // A long session of gem pick-ups: more log than the disk holds, unless it is checkpointed early.
      size_t largestLog = 0;
      // Each changed value adds at least a page to the log. Even with SQLite's smallest page of
      // 512 bytes, 5000 of them come to about 2.5 MB, against a disk of 768 KB.
      for (int i = 0; i < 5000; ++i) {
        stores.store->SetInt("gemsCount", i);
        largestLog = std::max(largestLog, FileSize(db + "-wal"));
      }
      if (CountLines(childLog, "cannot write") != 0) return 2;
      if (largestLog > 300 * 1024) return 3;

      // Now the disk fills up.
      std::ofstream filler(disk + "/filler", std::ios::binary);
      const std::string block(4096, 'f');
      // Offers up to 4 MB in blocks of 4 KB, far more than the disk holds. The flush after each
      // block makes a full disk show at once, and the failed stream then ends the loop.
      for (int i = 0; i < 1000 && filler.write(block.data(), block.size()); ++i) filler.flush();
      filler.close();
      int written = 0;
      // Writes new keys until the first failure is logged. The counter also moves past the write
      // that failed, so written covers every key set so far; the limit of 2000 ends the loop if
      // nothing fails.
      for (; written < 2000 && CountLines(childLog, "cannot write") == 0; ++written)
        stores.store->SetInt("a rather long skin group name Skin" + std::to_string(written) + "_SKIN", written);
      if (CountLines(childLog, "cannot write") != 1) return 4;
      bool vibration = false;
      for (int i = written; i < written + 20; ++i) {
        stores.store->SetInt("a rather long skin group name Skin" + std::to_string(i) + "_SKIN", i);
        // The last value depends on whether written is odd or even, so it is kept for the
        // comparison after reopening.
        vibration = i % 2 == 0;
        stores.settings->Set("vibration", vibration);
      }
      if (CountLines(childLog, "cannot write") != 1) return 5;  // said once for the whole run of failures
      // The newest key reads back although it could not be written to disk, so reads are answered
      // from memory.
      if (stores.store->GetInt("a rather long skin group name Skin" + std::to_string(written + 19) + "_SKIN") !=
          written + 19)
        return 6;
      if (FileSize(db + "-wal") > 64 * 1024) return 7;  // given back as far as the disk allows

      // Room again: the next change saves everything kept in memory.
      fs::remove(disk + "/filler");
      // One successful write has to bring along all the values that failed before it, not just its
      // own.
      stores.store->SetInt("Level", 5);
      if (CountLines(childLog, "writing works again") != 1) return 8;
      // Adds the 20 keys set during the failures, so the loop below checks those as well.
      written += 20;
      SqliteStores closed = std::move(stores);
      // Closing before the reopening makes the values come from the file; a second copy opened
      // beside the first would not be persistent.
      closed = SqliteStores{};
      SqliteStores reopened = OpenSqliteStores(disk, childLog);
      if (!reopened.persistent) return 9;
      for (int i = 0; i < written; ++i)
        if (reopened.store->GetInt("a rather long skin group name Skin" + std::to_string(i) + "_SKIN", -1) != i)
          return 10;
      if (reopened.store->GetInt("Level") != 5 || reopened.store->GetInt("gemsCount") != 4999) return 11;
      if (reopened.settings->GetBool("vibration", !vibration) != vibration) return 12;
    }
    return 0;
  });
  if (result == SMALL_DISK_UNAVAILABLE) GTEST_SKIP() << "no small file system can be mounted here";
  EXPECT_EQ(result, 0);
}

TEST(DataFolderTest, ChoosesByTheUsualRules) {
  struct Case {
    const char* name;
    std::string overrideFolder;
    // A null pointer stands for a variable that is not set, an empty string for one set to
    // nothing; both must lead on to the home folder.
    const char* xdg;
    const char* home;
    std::string expected;
  };
  // The override comes first and is taken literally, with nothing added. Next comes an absolute
  // XDG_DATA_HOME with squish-run appended, then .local/share/squish-run under the home folder.
  // The last row has no home folder and a name full of shell characters, which must come through
  // unchanged.
  const Case cases[] = {
      {"override wins", "/data/here", "/xdg", "/home/p", "/data/here"},
      {"relative override used as given", "saves", "/xdg", "/home/p", "saves"},
      {"XDG_DATA_HOME", "", "/xdg", "/home/p", "/xdg/squish-run"},
      {"relative XDG_DATA_HOME is ignored", "", "rel/xdg", "/home/p", "/home/p/.local/share/squish-run"},
      {"empty XDG_DATA_HOME", "", "", "/home/p", "/home/p/.local/share/squish-run"},
      {"no XDG_DATA_HOME", "", nullptr, "/home/p", "/home/p/.local/share/squish-run"},
      {"folder name with a space and quotes", "", "/x/it's \"here\" $(rm)", nullptr,
       "/x/it's \"here\" $(rm)/squish-run"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(DataFolder::Choose(c.overrideFolder, c.xdg, c.home, error), c.expected) << c.name;
    EXPECT_EQ(error, "") << c.name;
  }
  std::string error;
  // With none of the three sources the result is empty, and the error names the option that would
  // help.
  EXPECT_EQ(DataFolder::Choose("", nullptr, nullptr, error), "");
  EXPECT_NE(error.find("--data"), std::string::npos) << error;
}

TEST(DataFolderTest, LocateCreatesTheFolder) {
  TempFolder root;
  // Several levels are missing, so the parents have to be created too. The space and the semicolon
  // would break a call that went through a shell.
  std::string wanted = root / "a b/c;d/squish-run";
  std::string folder, error;
  ASSERT_TRUE(DataFolder::Locate(wanted, folder, error)) << error;
  EXPECT_EQ(folder, wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
  EXPECT_TRUE(DataFolder::Locate(wanted, folder, error)) << "an existing folder is fine";
}

TEST(DataFolderTest, LocateFromEnvironment) {
  TempFolder root;
  // Copied into a string because the pointer from getenv may not survive the setenv below.
  std::string oldXdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  bool hadXdg = getenv("XDG_DATA_HOME") != nullptr;
  setenv("XDG_DATA_HOME", root.path().c_str(), 1);
  std::string folder, error;
  // The result is only stored here, so that the environment is restored before an ASSERT can leave
  // the test and pass the changed variable on to later ones.
  bool ok = DataFolder::Locate("", folder, error);
  if (hadXdg)
    setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(folder, root / "squish-run");
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(DataFolderTest, FileInTheWayIsAnError) {
  TempFolder root;
  // A plain file holds the name the folder needs. It has to be reported by its path, and the
  // output stays empty so that no caller goes on with an unusable folder.
  WriteBytes(root / "squish-run", "a file");
  std::string folder, error;
  EXPECT_FALSE(DataFolder::Locate(root / "squish-run", folder, error));
  EXPECT_NE(error.find(root / "squish-run"), std::string::npos) << error;
  EXPECT_EQ(folder, "");
}

}  // namespace

// The browser's stores copy their files into lasting storage after every write that changed
// something; a write of the value already there changes no file and costs no copy.
TEST(PersistingStoresTest, EveryChangingWritePersistsOnce) {
  int persisted = 0;
  std::string lastKey;
  PersistingKeyValueStore store(std::make_unique<MemoryKeyValueStore>(), [&](const std::string& key, int value) {
    ++persisted;
    lastKey = key + "=" + std::to_string(value);
  });
  PersistingSettingsCache settings(std::make_unique<MemorySettingsCache>(),
                                   [&](const std::string& key, const SettingValue&) {
                                     ++persisted;
                                     lastKey = key;
                                   });
  struct Step {
    std::function<void()> write;
    int persists;
  };
  const Step steps[] = {
      {[&] { store.SetInt("level", 1); }, 1},
      {[&] { store.SetInt("level", 1); }, 0},
      {[&] { store.SetInt("level", 2); }, 1},
      {[&] { store.SetInt("gems", 0); }, 1},  // a new key at the fallback value is still a change
      {[&] { settings.Set("sound", true); }, 1},
      {[&] { settings.Set("sound", true); }, 0},
      {[&] { settings.Set("sound", 1); }, 1},  // same number, another type
      {[&] { settings.Set("name", std::string("a")); }, 1},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    int before = persisted;
    steps[i].write();
    EXPECT_EQ(persisted - before, steps[i].persists) << "step " << i;
  }
  EXPECT_EQ(lastKey, "name") << "the change is told with its key";
  store.SetInt("level", 3);
  EXPECT_EQ(lastKey, "level=3") << "and its value";
  EXPECT_EQ(store.GetInt("level"), 3);
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"gems", "level"}));
  EXPECT_EQ(settings.GetInt("sound"), 1);
  EXPECT_FALSE(settings.GetBool("sound"));
  EXPECT_EQ(settings.GetString("name"), "a");
  EXPECT_FALSE(settings.Has("missing"));
}
