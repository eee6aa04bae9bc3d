#pragma once
// One SQLite database file with the saved progress: the table "progress" (string key -> integer)
// for the key-value store and "settings" (string key -> typed value) for the settings cache.
// Only the files of this folder see SQLite itself.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class Log;

// A prepared statement, finalised when it goes.
class SqliteStatement {
 public:
  SqliteStatement() = default;
  explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
 public:
  // How hard a commit pushes the data down, with the write-ahead log. NORMAL (what the game uses):
  // the commit is in the operating system's hands when the write returns, so it survives the game
  // being killed or crashing, at about 10 microseconds a write. FULL adds a flush to the disk on
  // every write (over 150 microseconds here, worse on phone flash) and only guards against a power
  // cut, after which the log still leaves a sound file, missing at most the last few writes.
  enum class Sync { NORMAL, FULL };
  // DAMAGED: the file is there but is no sound save (not a database, corrupt, foreign schema, a
  // folder in its place). IN_USE: another copy of the game holds the file locked while it plays.
  // UNAVAILABLE: nothing shows the file itself is bad (no permission to read it), or no file could
  // be made. A sound file that can only be read opens OK, read-only.
  enum class Status { OK, DAMAGED, IN_USE, UNAVAILABLE };
  struct OpenResult {
    std::shared_ptr<SqliteDatabase> database;  // set when status is OK
    Status status = Status::UNAVAILABLE;
    std::string problem;
  };

  // A store over this file, as its writes see it.
  class Writer {
   public:
    virtual ~Writer() = default;
    // Writes the key's value as the store holds it; SQLite's result code.
    virtual int Write(const std::string& key) = 0;

   private:
    friend class SqliteDatabase;
    std::unordered_set<std::string> unsaved_;  // held in memory only, after a failed write
  };

  static constexpr int SCHEMA_VERSION = 1;

  // Opens the file (creating it with the two tables when missing) and checks it thoroughly, so a
  // damaged file is caught here rather than in the middle of a level.
  static OpenResult Open(const std::string& path, Log& log, Sync sync = Sync::NORMAL);
  // For a file that another copy of the game holds (Open said IN_USE): a private copy of it and
  // its log, as that copy last committed them, opened read-only under the file's own path. The
  // copy lives in a folder of the system's temporary files until the database goes. A copy that
  // fails the checks is UNAVAILABLE, never DAMAGED: the file itself is the other copy's to judge.
  static OpenResult OpenCopy(const std::string& path, Log& log);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  const std::string& path() const { return path_; }
  Log& log() const { return *log_; }
  sqlite3* handle() const { return db_; }
  // The current error text of the connection.
  std::string ErrorText() const;

  // False with the reason when sql does not compile (the stores then treat the file as damaged).
  bool Prepare(const char* sql, SqliteStatement& out, std::string& problem);

  // Opened read-only (a write-protected file, folder or disk): the file is never written, changes
  // live in memory, and the log has said so once.
  bool readOnly() const { return readOnly_; }

  // Each store over the file joins, and leaves before it goes.
  void Attach(Writer* store);
  void Detach(Writer* store);
  // Takes a store's changed key to the file: at once; or, after a failed write, together with
  // every value still unsaved, in one transaction, so the file only ever holds committed states.
  // A failure is said once for a run of them and keeps the value in memory.
  void Save(Writer& store, const std::string& key);

 private:
  SqliteDatabase(sqlite3* db, std::string path, Log& log) : db_(db), path_(std::move(path)), log_(&log) {}
  // One attempt at the file under name (its path, or a URI for a read-only open).
  static OpenResult OpenFile(const std::string& path, const std::string& name, Log& log, Sync sync, bool existed,
                             bool blank, bool readOnly);

  sqlite3* db_;
  std::string path_;
  Log* log_;
  bool readOnly_ = false;
  std::string copyFolder_;  // where OpenCopy put the copy; removed with the database
  bool writeFailing_ = false;
  // A write failed: gives back the space the write-ahead log holds.
  void WriteFailed(const std::string& key);
  void WriteAllUnsaved(const std::string& key);

  std::vector<Writer*> stores_;
};
