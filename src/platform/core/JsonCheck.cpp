/*
 * Turns JSON text into a value and reads checked settings out of it, turning any failure into one
 * line that says where it happened. Parse feeds a SAX handler that builds the tree while tracking
 * the path and the depth; the typed readers then fetch a member, check its type and limits, and
 * write the result only when everything holds. All of them report through Fail, which keeps the
 * first problem only, so a caller may run several reads in a row and test for an error once at the
 * end.
 */
#include "platform/core/JsonCheck.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

std::string CutValue(std::string_view text) {
  if (text.size() <= MESSAGE_VALUE_LIMIT) return std::string(text);
  // The first byte dropped is text[end], so a letter that straddles the limit goes entirely: with
  // a two-byte letter at bytes 79 and 80, end steps from 80 to 79 and 79 bytes are kept.
  size_t end = MESSAGE_VALUE_LIMIT;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a UTF-8 letter
  return std::string(text.substr(0, end)) + "...";
}

// Splits at every dot, so a key that itself contains dots is cut piece by piece. An index such as
// [3] belongs to the piece before it and is lost when that piece is too long.
std::string CutPath(std::string_view path) {
  std::string out;
  while (true) {
    size_t dot = path.find('.');
    out += CutValue(path.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    out += '.';
    path.remove_prefix(dot + 1);
  }
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::string data;
  char buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
  // A directory opens on Linux but fails on the first read.
  bool failed = std::ferror(f);
  // Saved before fclose, which may overwrite errno.
  int readErrno = errno;
  std::fclose(f);
  if (failed) {
    error = path + ": cannot read: " + std::strerror(readErrno);
    return false;
  }
  // The caller's text changes only here, after the whole file was read.
  text = std::move(data);
  return true;
}

namespace {

// "line 3, column 12" of the byte at offset, both counted from 1.
std::string LineAndColumn(std::string_view text, size_t offset) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  std::ostringstream place;
  place << "line " << line << ", column " << column;
  return place.str();
}

}  // namespace

std::string TooDeepPlace(std::string_view text) {
  const size_t n = text.size();
  size_t depth = 0;
  for (size_t i = 0; i < n; ++i) {
    switch (text[i]) {
      case '"':  // on to the closing quote, past escaped characters
        // The loop stops on the closing quote and the outer ++i steps past it; an unclosed string
        // runs to the end and finishes the scan.
        for (++i; i < n && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      case '/':
        if (i + 1 < n && text[i + 1] == '/') {
          size_t end = text.find('\n', i);
          i = end == std::string_view::npos ? n : end;
        } else if (i + 1 < n && text[i + 1] == '*') {
          size_t end = text.find("*/", i + 2);
          i = end == std::string_view::npos ? n : end + 1;
        }
        break;
      case '[':
      case '{':
        // With a limit of 64, the 65th bracket open at once is the one reported.
        if (++depth > MAX_JSON_DEPTH) return LineAndColumn(text, i);
        break;
      case ']':
      case '}':
        // A stray closing bracket must not wrap the unsigned depth round to a huge value.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return "";
}

namespace {

// Builds the value as the library's own parser does, but hears of a bad text as an event rather
// than an exception (a build without exceptions would abort on one), and follows the path of the
// value being read so a number too large for a double can be named by where it stands.
class PathTrackingSax : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  using Dom = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

 public:
  explicit PathTrackingSax(nlohmann::json& out) : Dom(out, false) {}

  // Value always returns true, so each of these counts the element first and then passes on the
  // base builder's answer.
  bool null() { return Value() && Dom::null(); }
  bool boolean(bool v) { return Value() && Dom::boolean(v); }
  bool number_integer(number_integer_t v) { return Value() && Dom::number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return Value() && Dom::number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return Value() && Dom::number_float(v, s); }
  bool string(string_t& v) { return Value() && Dom::string(v); }
  bool binary(binary_t& v) { return Value() && Dom::binary(v); }
  bool start_object(std::size_t n) {
    // Counted before the new frame is pushed, because the container is itself an element of the
    // array around it.
    Value();
    if (TooDeep()) return false;
    frames_.push_back({false, 0, {}});
    return Dom::start_object(n);
  }
  bool key(string_t& k) {
    frames_.back().key = k;
    return Dom::key(k);
  }
  bool end_object() {
    frames_.pop_back();
    return Dom::end_object();
  }
  bool start_array(std::size_t n) {
    Value();
    if (TooDeep()) return false;
    frames_.push_back({true, 0, {}});
    return Dom::start_array(n);
  }
  bool end_array() {
    frames_.pop_back();
    return Dom::end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    failed = true;
    byte = position;
    // The library's error id for a number too large for a double; it comes instead of a number
    // event, so Value has not counted that number.
    numberOverflow = e.id == 406;
    lastToken = token;
    message = e.what();
    // Drop the library's "[json.exception.parse_error.101] parse error at ...: " preamble.
    size_t colon = message.find(": ");
    if (colon != std::string::npos) message = message.substr(colon + 2);
    return false;
  }

  // The path of the value that could not be read: in the innermost array, the element after
  // those begun so far; further out, the element being read.
  std::string Path() const {
    std::string path;
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      // For {"a": [[5], [1, 1e999]]} the outer array has begun 2 elements and is inside the
      // second, giving 2 - 1 = 1; the inner one has begun 1 and failed on the next, giving 1. The
      // path is a[1][1].
      if (f.array)
        path += "[" + std::to_string(i + 1 == frames_.size() ? f.begun : f.begun - 1) + "]";
      else
        path = JsonCheck::Join(path, f.key);
    }
    return path;
  }

  bool failed = false;
  bool tooDeep = false;
  bool numberOverflow = false;
  size_t byte = 0;
  std::string lastToken, message;

 private:
  bool Value() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().begun;
    return true;
  }
  // Stops the parse before a value opens past the depth limit, so a deep text costs nothing more.
  bool TooDeep() {
    // Each open container has one frame, so 64 frames mean the one about to open would be the
    // 65th.
    if (frames_.size() < MAX_JSON_DEPTH) return false;
    failed = tooDeep = true;
    return true;
  }
  struct Frame {
    bool array;
    size_t begun;  // elements of an array begun so far
    std::string key;
  };
  std::vector<Frame> frames_;
};

}  // namespace

// Leaves out untouched on failure, since the tree is built in a local value and moved over at the
// end.
bool JsonCheck::Parse(std::string_view text, nlohmann::json& out) {
  nlohmann::json parsed;
  PathTrackingSax sax(parsed);
  nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
  if (!sax.failed) {
    out = std::move(parsed);
    return true;
  }
  // The events that open a container carry no position, so the text is scanned again to find the
  // place.
  if (sax.tooDeep) return Fail(TooDeepPlace(text), TOO_DEEP_MESSAGE);
  if (sax.numberOverflow) {
    // Hundreds of digits say nothing more than their first twenty.
    std::string number = sax.lastToken.size() > 24 ? sax.lastToken.substr(0, 20) + "..." : sax.lastToken;
    return Fail(sax.Path(), number + " is outside the range of numbers");
  }
  // Count lines ourselves so the place is given the same way whatever the library version says.
  size_t end = sax.byte == 0 ? 0 : std::min<size_t>(sax.byte - 1, text.size());
  // The library counts bytes read from 1, so byte 6 becomes offset 5, which is column 6 on the
  // first line. Zero is handled apart because subtracting 1 would wrap.
  return Fail(LineAndColumn(text, end), "invalid JSON: " + sax.message);
}

bool JsonCheck::Fail(const std::string& path, const std::string& message) {
  // Later problems are dropped, but the result is still false.
  if (error_.empty()) error_ = file_ + ": " + (path.empty() ? std::string("(top level)") : CutPath(path)) + ": " + message;
  return false;
}

std::string JsonCheck::Join(const std::string& path, std::string_view key) {
  if (path.empty()) return std::string(key);
  return path + "." + std::string(key);
}

const char* JsonCheck::TypeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    default: return "an unknown value";
  }
}

bool JsonCheck::IsObject(const nlohmann::json& value, const std::string& path) {
  if (value.is_object()) return true;
  return Fail(path, std::string("expected an object, found ") + TypeName(value));
}

// The value must already be known to be an object, as after IsObject, because asking an iterator
// over anything else for its key is an error in the library. Keys come in sorted order, so the
// unknown key reported need not be the first in the file.
bool JsonCheck::OnlyKeys(const nlohmann::json& object, const std::string& path,
                         std::initializer_list<std::string_view> names) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (auto name : names) known = known || it.key() == name;
    if (!known) return Fail(Join(path, it.key()), "unknown key");
  }
  return true;
}

const nlohmann::json* JsonCheck::Member(const nlohmann::json& object, const std::string& path, const char* key,
                                        bool required) {
  // A member holding null counts as present and then fails the reader's type check. The pointer
  // returned points into object and lasts no longer than it does.
  auto it = object.find(key);
  if (it == object.end()) {
    if (required) Fail(Join(path, key), "missing");
    return nullptr;
  }
  return &*it;
}

namespace {

// Streams print six significant digits by default, so 0.12345678 shows as 0.123457.
std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

bool JsonCheck::Float(const nlohmann::json& object, const std::string& path, const char* key, float& out, float min,
                      float max, bool required) {
  const nlohmann::json* value = Member(object, path, key, required);
  // An absent optional member is a success that leaves out as it was, so callers set the default
  // beforehand.
  if (!value) return !required;
  if (!value->is_number()) return Fail(Join(path, key), std::string("expected a number, found ") + TypeName(*value));
  double v = value->get<double>();
  // NaN compares false with both limits, so it needs the isfinite test. Both limits are themselves
  // allowed.
  if (!std::isfinite(v) || v < min || v > max)
    return Fail(Join(path, key), Number(v) + " is outside " + Number(min) + " to " + Number(max));
  out = float(v);
  return true;
}

bool JsonCheck::Int(const nlohmann::json& object, const std::string& path, const char* key, int& out, int min, int max,
                    bool required) {
  const nlohmann::json* value = Member(object, path, key, required);
  if (!value) return !required;
  if (!value->is_number()) return Fail(Join(path, key), std::string("expected a number, found ") + TypeName(*value));
  // Read as a double, which holds every 32-bit integer exactly, so 3.0 and 3e0 are accepted as 3
  // while 2.5 is refused.
  double v = value->get<double>();
  if (v != std::floor(v)) return Fail(Join(path, key), "expected a whole number, found " + Number(v));
  // Must come before the cast, since converting a double that does not fit an int is undefined.
  if (v < min || v > max)
    return Fail(Join(path, key), Number(v) + " is outside " + std::to_string(min) + " to " + std::to_string(max));
  out = int(v);
  return true;
}

bool JsonCheck::String(const nlohmann::json& object, const std::string& path, const char* key, std::string& out,
                       bool required, bool allowEmpty) {
  const nlohmann::json* value = Member(object, path, key, required);
  if (!value) return !required;
  if (!value->is_string()) return Fail(Join(path, key), std::string("expected a string, found ") + TypeName(*value));
  // The reference avoids a copy and is valid only because the type was checked above.
  const auto& s = value->get_ref<const std::string&>();
  if (s.empty() && !allowEmpty) return Fail(Join(path, key), "must not be empty");
  out = s;
  return true;
}
