#pragma once
// Reading configuration JSON with errors that name the file and the JSON path of the first problem,
// e.g. "assets/audio.json: slots.gem.volume: expected a number".
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Messages show at most this many characters of a value or key written in a file, then "...".
inline constexpr size_t MESSAGE_VALUE_LIMIT = 80;
std::string CutValue(std::string_view text);
// A JSON path for a message, each of its keys cut as CutValue cuts.
std::string CutPath(std::string_view path);

// Arrays and objects nested deeper than this are refused as soon as the parser meets one: no
// configuration comes near it, and a deeper text would cost time and memory for nothing.
inline constexpr size_t MAX_JSON_DEPTH = 64;
inline constexpr const char* TOO_DEEP_MESSAGE = "nested more than 64 levels deep; no content needs that";
// Where the first array or object nested more than MAX_JSON_DEPTH deep opens, as "line 3, column
// 12" (comments and strings skipped); empty when none does.
std::string TooDeepPlace(std::string_view text);

// Reads a whole file; false and a message naming the file when it cannot.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

class JsonCheck {
 public:
  explicit JsonCheck(std::string fileName) : file_(std::move(fileName)) {}

  // Parses text; a syntax error is reported with its line and column.
  bool Parse(std::string_view text, nlohmann::json& out);

  bool ok() const { return error_.empty(); }
  // The first problem found, as "<file>: <path>: <message>"; empty when none.
  const std::string& error() const { return error_; }
  // Records a problem (only the first one is kept) and returns false.
  bool Fail(const std::string& path, const std::string& message);

  static std::string Join(const std::string& path, std::string_view key);
  static const char* TypeName(const nlohmann::json& value);

  // Each reader fails with the full path when the value is missing, of the wrong type or out of range.
  bool IsObject(const nlohmann::json& value, const std::string& path);
  // Every key of the object must be one of the names (catches misspelt settings).
  bool OnlyKeys(const nlohmann::json& object, const std::string& path, std::initializer_list<std::string_view> names);
  bool Float(const nlohmann::json& object, const std::string& path, const char* key, float& out, float min, float max,
             bool required = true);
  bool Int(const nlohmann::json& object, const std::string& path, const char* key, int& out, int min, int max,
           bool required = true);
  bool String(const nlohmann::json& object, const std::string& path, const char* key, std::string& out,
              bool required = true, bool allowEmpty = false);

 private:
  // The member, or nullptr (with a "missing" problem when required).
  const nlohmann::json* Member(const nlohmann::json& object, const std::string& path, const char* key, bool required);

  std::string file_;
  std::string error_;
};
