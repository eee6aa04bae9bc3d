#pragma once
// The key-value store on SQLite. Reads come from a copy in memory loaded at start-up; every
// SetInt is committed before it returns, unless the disk refuses it (SqliteDatabase::Save).
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/storage/KeyValueStore.h"
#include "platform/storage/sqlite/SqliteDatabase.h"

class SqliteKeyValueStore : public KeyValueStore, private SqliteDatabase::Writer {
 public:
  explicit SqliteKeyValueStore(std::shared_ptr<SqliteDatabase> database);
  ~SqliteKeyValueStore() override;

  // Prepares the statements and reads every saved value; false with the reason when the table
  // cannot be read.
  bool Load(std::string& problem);

  bool HasKey(const std::string& key) const override;
  int GetInt(const std::string& key, int fallback = 0) const override;
  void SetInt(const std::string& key, int value) override;
  std::vector<std::string> Keys() const override;

 private:
  int Write(const std::string& key) override;

  std::shared_ptr<SqliteDatabase> database_;
  SqliteStatement upsert_;
  std::unordered_map<std::string, int> values_;
};
