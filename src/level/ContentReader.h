#pragma once
// Reading one content file: every accessor checks the value's presence, type and range, and every
// problem is kept with the file and the JSON path ("levels[3].blocks[0].obstacleID"), so that a
// broken file is reported in full and never throws.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"

struct ContentProblem {
  std::string file;
  std::string path;  // JSON path; empty when the problem is the file as a whole
  std::string message;

  // "file: path: message", or "file: message" without a path.
  std::string Text() const;
};

class ContentReader {
 public:
  using Json = nlohmann::json;

  ContentReader(std::string file, std::vector<ContentProblem>& problems) : file_(std::move(file)), problems_(problems) {}

  const std::string& file() const { return file_; }
  // Problems reported through this reader so far.
  int problemCount() const { return count_; }

  // Parses text (comments allowed); a syntax error is reported with its line and column and gives
  // false. A key given twice in one object is reported with its path, and the last one stands.
  bool Parse(std::string_view text, Json& out);

  void Fail(const std::string& path, const std::string& message);

  static std::string Join(const std::string& path, std::string_view key);
  static std::string Index(const std::string& path, size_t index);
  // "an integer", "a string", ... for messages.
  static const char* Describe(const Json& value);
  // A value as written in JSON, shortened for messages.
  static std::string Quote(const Json& value);
  // A string from the file in quotes, shortened for messages.
  static std::string Quoted(std::string_view text);

  bool IsObject(const Json& value, const std::string& path);
  bool IsArray(const Json& value, const std::string& path);
  // Reports every key of the object that is not one of the names; keys starting with "_" are
  // notes for designers and always allowed.
  void OnlyKeys(const Json& object, const std::string& path, std::initializer_list<std::string_view> names);

  // A member of an object, or nullptr (reported as missing when required).
  const Json* Member(const Json& object, const std::string& path, const char* key, bool required);

  // Scalar readers: false, with a problem, when the value is not of the type or outside
  // [min, max]; an absent optional member leaves `out` unchanged and returns true.
  bool Int(const Json& object, const std::string& path, const char* key, int& out, int min, int max,
           bool required = true);
  bool Float(const Json& object, const std::string& path, const char* key, float& out, float min, float max,
             bool required = true);
  bool String(const Json& object, const std::string& path, const char* key, std::string& out,
              bool required = true, bool allowEmpty = false);
  bool IntValue(const Json& value, const std::string& path, int& out, int min, int max);
  bool StringValue(const Json& value, const std::string& path, std::string& out, bool allowEmpty = false);
  // "#RRGGBB", "#RRGGBBAA", [r, g, b] or [r, g, b, a] with channels in 0..1.
  bool ColorValue(const Json& value, const std::string& path, Color& out);

 private:
  std::string file_;
  std::vector<ContentProblem>& problems_;
  int count_ = 0;
};
