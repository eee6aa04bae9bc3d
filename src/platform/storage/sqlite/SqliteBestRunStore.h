#pragma once
// The best runs on SQLite, in the table "bestRuns" of the progress file (one row a level). The
// table is added to a file that lacks it (files from before it existed), so no save is turned
// away for it. Reads come from a copy in memory loaded at start-up; each change is committed
// before it returns, unless the disk refuses it (SqliteDatabase::Save).
//
// A row that cannot be read as a run (a column of the wrong type, a value out of range, a path or
// recording over the bound) is left in the file untouched, said in one log line naming it, and
// counts as no run; the next run of that level that finishes takes its place. A table of other
// columns is left alone too: best runs then live in memory for the session.
#include <map>
#include <memory>
#include <string>

#include "platform/storage/BestRunStore.h"
#include "platform/storage/sqlite/SqliteDatabase.h"

class SqliteBestRunStore : public BestRunStore, private SqliteDatabase::Writer {
 public:
  static constexpr const char* TABLE = "bestRuns";

  explicit SqliteBestRunStore(std::shared_ptr<SqliteDatabase> database);
  ~SqliteBestRunStore() override;

  // Makes the table where it is missing and reads every row. Never fails the saved progress: a
  // table it cannot use is said once in the log and the runs are kept in memory.
  void Load();

  bool Get(int level, BestRun& out) const override;
  bool Put(const BestRun& run) override;
  bool SetRecording(int level, const std::string& text) override;
  std::vector<int> Levels() const override;
  std::string Describe(int level) const override;

 private:
  int Write(const std::string& key) override;
  // Reads the rows; false with the reason when the table cannot be read at all.
  bool ReadRows(std::string& problem);

  std::shared_ptr<SqliteDatabase> database_;
  SqliteStatement upsert_;
  bool inFile_ = false;  // false: the table is not usable and nothing is written
  std::map<int, BestRun> runs_;
};
