/*
 * Turns JSON text into a value tree and then draws typed values out of it, recording what does not
 * fit. Parse runs first, with a callback that watches for repeated keys and excessive depth while
 * the tree is built. The keyed readers look a value up through Member, then check it and copy it
 * out. A JSON value does not know where it stands, so callers carry the path along as text and
 * extend it with Join and Index. Problems pass through Fail into the list given to the
 * constructor, and reading goes on after them.
 */
#include "level/ContentReader.h"

#include "platform/core/JsonCheck.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace {

// INT_MAX as the maximum stands for "no upper limit", so only the bound that was broken is named:
// -2 with a minimum of 0 gives "-2 must be at least 0". The value v only picks the wording; the
// text printed is shown.
std::string RangeProblem(const std::string& shown, long long v, long long min, long long max) {
  if (max == INT_MAX) {
    if (v > max) return shown + " is too large (at most " + std::to_string(max) + ")";
    return shown + " must be at least " + std::to_string(min);
  }
  return shown + " must be between " + std::to_string(min) + " and " + std::to_string(max);
}

// %g drops trailing zeros, so a limit of 0.5 reads "0.5" where std::to_string would give
// "0.500000".
std::string FloatText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}

// Not derived from std::exception, so only the handler in Parse that names it can catch it.
struct TooDeep {};

// Follows the parser's events to know the path of every key, so that a key given twice (which the
// parser would silently resolve to the last one) can be reported where it stands.
class DuplicateKeyWatch {
 public:
  explicit DuplicateKeyWatch(ContentReader& reader) : reader_(reader) {}

  bool operator()(int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        // Stops the parse before a value opens past the depth limit, so a deep text costs nothing more.
        if (frames_.size() >= MAX_JSON_DEPTH) throw TooDeep{};
        // ChildSegment must run before the push, while the parent is still the last frame: it
        // reads the parent's last key or takes the parent's next index.
        frames_.push_back({event == E::array_start, ChildSegment(), 0, {}, {}});
        break;
      case E::object_end:
      case E::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case E::key:
        if (!frames_.empty() && parsed.is_string()) {
          Frame& f = frames_.back();
          const std::string& key = parsed.get_ref<const std::string&>();
          // In {"levels": [{"id": 1, "id": 2}]} the second "id" is reported at "levels[0]", the
          // path of the object that holds it. A key given three times is reported twice.
          if (!f.keys.insert(key).second) reader_.Fail(Path(), ContentReader::Quoted(key) + " is given twice; only one may stand");
          f.lastKey = key;
        }
        break;
      // The name is dropped, but the call still advances the array's count. Without it the object
      // in [7, {}] would be named "[0]" instead of "[1]".
      case E::value: ChildSegment(); break;
    }
    return true;
  }

 private:
  struct Frame {
    bool array;
    std::string segment;  // how the enclosing value names this one: "[3]" or "key"
    // Elements begun so far, which is also the index of the next one; used only when the frame is
    // an array.
    size_t count;
    std::string lastKey;
    std::set<std::string> keys;
  };

  // How the value that begins now is named in its parent, counting it as an array element.
  std::string ChildSegment() {
    if (frames_.empty()) return "";
    Frame& f = frames_.back();
    if (f.array) return "[" + std::to_string(f.count++) + "]";
    return f.lastKey;
  }

  std::string Path() const {
    std::string path;
    for (const Frame& f : frames_) {
      // The root has no name, so it adds nothing to the path.
      if (f.segment.empty()) continue;
      if (f.segment[0] == '[')
        path += f.segment;
      else
        path = ContentReader::Join(path, f.segment);
    }
    return path;
  }

  ContentReader& reader_;
  std::vector<Frame> frames_;
};

}  // namespace

std::string ContentProblem::Text() const {
  if (path.empty()) return file + ": " + message;
  return file + ": " + path + ": " + message;
}

// Leaves `out` as it was on failure, since the assignment is never reached. A repeated key does
// not make the result false, so a caller that must refuse it has to look at the recorded problems
// too.
bool ContentReader::Parse(std::string_view text, Json& out) {
  try {
    DuplicateKeyWatch watch(*this);
    out = Json::parse(text.begin(), text.end(), std::ref(watch), true, true);
  } catch (const TooDeep&) {
    std::string place = TooDeepPlace(text);
    Fail("", place.empty() ? TOO_DEEP_MESSAGE : place + ": " + TOO_DEEP_MESSAGE);
    return false;
  } catch (const Json::exception& e) {
    // The library's own tag ("[json.exception.parse_error.101] ") means nothing to a designer.
    std::string what = e.what();
    size_t cut = what.find("] ");
    // Skips the bracket and the space after it, two characters; a message without a tag is kept
    // whole.
    Fail("", cut == std::string::npos ? what : what.substr(cut + 2));
    return false;
  } catch (const std::exception& e) {
    Fail("", std::string("cannot be read: ") + e.what());
    return false;
  }
  return true;
}

void ContentReader::Fail(const std::string& path, const std::string& message) {
  // Counted apart from the list, which belongs to the caller and may also hold problems of other
  // readers.
  ++count_;
  problems_.push_back({file_, CutPath(path), message});
}

std::string ContentReader::Join(const std::string& path, std::string_view key) {
  if (path.empty()) return std::string(key);
  std::string out = path;
  out += '.';
  out += key;
  return out;
}

std::string ContentReader::Index(const std::string& path, size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

const char* ContentReader::Describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "true or false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number with a fraction";
    default: return "an unreadable value";
  }
}

// The text is cut before the quotes go on, so the closing quote is always there.
std::string ContentReader::Quoted(std::string_view text) { return "\"" + CutValue(text) + "\""; }

std::string ContentReader::Quote(const Json& value) {
  std::string text;
  try {
    // Prints on one line; invalid UTF-8 is replaced, where the default handler would throw.
    text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception&) {
    text = "?";
  }
  return CutValue(text);
}

bool ContentReader::IsObject(const Json& value, const std::string& path) {
  if (value.is_object()) return true;
  Fail(path, std::string("expected an object, found ") + Describe(value));
  return false;
}

bool ContentReader::IsArray(const Json& value, const std::string& path) {
  if (value.is_array()) return true;
  Fail(path, std::string("expected an array, found ") + Describe(value));
  return false;
}

void ContentReader::OnlyKeys(const Json& object, const std::string& path,
                             std::initializer_list<std::string_view> names) {
  // Silent for anything but an object; IsObject is the call that reports a wrong type.
  if (!object.is_object()) return;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (!key.empty() && key[0] == '_') continue;
    bool known = false;
    for (std::string_view n : names) known = known || n == key;
    if (known) continue;
    std::string list;
    for (std::string_view n : names) {
      if (!list.empty()) list += ", ";
      list += n;
    }
    Fail(Join(path, key), "unknown field (expected one of: " + list + ")");
  }
}

// The pointer leads into `object` and holds only while that value lives unchanged. A member set to
// null counts as present, so it later fails the type check rather than being "missing". A value
// that is not an object has no members.
const ContentReader::Json* ContentReader::Member(const Json& object, const std::string& path, const char* key,
                                                  bool required) {
  if (object.is_object()) {
    auto it = object.find(key);
    if (it != object.end()) return &*it;
  }
  if (required) Fail(Join(path, key), "missing");
  return nullptr;
}

bool ContentReader::IntValue(const Json& value, const std::string& path, int& out, int min, int max) {
  if (value.is_number_float()) {
    // Whole numbers too large for a 64-bit integer arrive as floating point.
    double d = value.get<double>();
    // Catches values such as 1e30, so they get a range message instead of "expected an integer".
    // Smaller floating-point values, 5.0 included, fall through to the type check and are refused.
    if (std::isfinite(d) && std::floor(d) == d && std::abs(d) > 9.0e18) {
      // Only the sign matters here, so the 64-bit extreme on that side stands in for a value that
      // would not fit.
      Fail(path, RangeProblem(Quote(value), d > 0 ? LLONG_MAX : LLONG_MIN, min, max));
      return false;
    }
  }
  if (!value.is_number_integer()) {  // unsigned counts as integer too
    Fail(path, std::string("expected an integer, found ") + Describe(value));
    return false;
  }
  long long v = 0;
  if (value.is_number_unsigned()) {
    auto u = value.get<unsigned long long>();
    // A plain cast would turn 18446744073709551615 into -1, which could pass a range that allows
    // negatives; the clamp keeps it too large.
    v = u > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)u;
  } else {
    v = value.get<long long>();
  }
  if (v < min || v > max) {
    Fail(path, RangeProblem(Quote(value), v, min, max));
    return false;
  }
  // Cannot overflow, because min and max are themselves ints.
  out = int(v);
  return true;
}

bool ContentReader::Int(const Json& object, const std::string& path, const char* key, int& out, int min, int max,
                        bool required) {
  const Json* v = Member(object, path, key, required);
  // Member has already reported a required value that is absent, so nothing is added here.
  if (!v) return !required;
  return IntValue(*v, Join(path, key), out, min, max);
}

bool ContentReader::Float(const Json& object, const std::string& path, const char* key, float& out, float min,
                          float max, bool required) {
  const Json* v = Member(object, path, key, required);
  if (!v) return !required;
  std::string at = Join(path, key);
  if (!v->is_number()) {
    Fail(at, std::string("expected a number, found ") + Describe(*v));
    return false;
  }
  double d = v->get<double>();
  // Compared as double before narrowing, so 1e300 is refused rather than converted to a float that
  // cannot hold it. The negated form also refuses NaN, for which both comparisons are false.
  if (!(d >= double(min) && d <= double(max))) {
    Fail(at, Quote(*v) + " must be between " + FloatText(min) + " and " + FloatText(max));
    return false;
  }
  out = float(d);
  return true;
}

bool ContentReader::StringValue(const Json& value, const std::string& path, std::string& out, bool allowEmpty) {
  if (!value.is_string()) {
    Fail(path, std::string("expected a string, found ") + Describe(value));
    return false;
  }
  const std::string& s = value.get_ref<const std::string&>();
  if (s.empty() && !allowEmpty) {
    Fail(path, "must not be empty");
    return false;
  }
  out = s;
  return true;
}

bool ContentReader::String(const Json& object, const std::string& path, const char* key, std::string& out,
                           bool required, bool allowEmpty) {
  const Json* v = Member(object, path, key, required);
  if (!v) return !required;
  return StringValue(*v, Join(path, key), out, allowEmpty);
}

// The form is chosen by JSON type: a string is read as hex, an array of three or four as channels.
// An array of another length falls through to the last message.
bool ContentReader::ColorValue(const Json& value, const std::string& path, Color& out) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (ParseHexColor(s.c_str(), out)) return true;
    Fail(path, Quote(value) + " is not a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] from 0 to 1)");
    return false;
  }
  if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
    // Alpha starts at 1, so [0.2, 0.4, 0.6] comes out opaque.
    float ch[4] = {1, 1, 1, 1};
    bool ok = true;
    for (size_t i = 0; i < value.size(); ++i) {
      const Json& c = value[i];
      std::string at = Index(path, i);
      if (!c.is_number()) {
        Fail(at, std::string("expected a number, found ") + Describe(c));
        ok = false;
        // Goes on to the next channel, so one pass reports every bad one.
        continue;
      }
      double d = c.get<double>();
      if (!(d >= 0.0 && d <= 1.0)) {
        Fail(at, Quote(c) + " must be between 0 and 1");
        ok = false;
        continue;
      }
      ch[i] = float(d);
    }
    // Written only when all channels passed, so an array never leaves a half-changed colour.
    if (ok) out = {ch[0], ch[1], ch[2], ch[3]};
    return ok;
  }
  Fail(path, std::string("expected a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a] from 0 to 1), found ") +
                 Describe(value));
  return false;
}
