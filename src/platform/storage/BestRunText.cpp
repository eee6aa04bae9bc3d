/*
 * Turns a best run into one line of six comma-separated fields and back. Write and Read share one
 * fixed field order: gems, time, level hash, then skin, path and recording in base64. The base64
 * alphabet has no comma, so Read can split on commas whatever bytes the strings hold. Read fills a
 * run of its own and hands it over only once every field has parsed.
 */
#include "platform/storage/BestRunText.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string ToBase64(const std::string& bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 2]));
    out += BASE64[(n >> 18) & 63];
    out += BASE64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? BASE64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? BASE64[n & 63] : '=';
  }
  return out;
}

// Gathers six bits a character and emits a byte whenever eight are waiting. "TQ==" has values 19
// and 16: n = 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 = 77, "M".
bool FromBase64(const std::string& text, std::string& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  const size_t padding = text.size() >= 1 && text.back() == '=' ? (text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1) : 0;
  uint32_t n = 0;
  int bits = 0;
  for (size_t i = 0; i < text.size() - padding; ++i) {
    // strchr also matches the terminator, so a zero character must be refused before the lookup.
    const char* at = text[i] ? std::strchr(BASE64, text[i]) : nullptr;
    if (!at) return false;
    n = (n << 6) | uint32_t(at - BASE64);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((n >> bits) & 0xff);
    }
  }
  return true;
}

bool Number(const std::string& text, long long lo, long long hi, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an old error would fail a good number.
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return *end == '\0' && errno == 0 && out >= lo && out <= hi;
}

}  // namespace

namespace BestRunText {

std::string Write(const BestRun& run) {
  return std::to_string(run.gems) + "," + std::to_string(run.timeMs) + "," + std::to_string(run.levelHash) + "," +
         ToBase64(run.skin) + "," + ToBase64(run.path) + "," + ToBase64(run.recording);
}

bool Read(const std::string& text, BestRun& out) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
    parts.push_back(text.substr(from, comma - from));
  parts.push_back(text.substr(from));
  if (parts.size() != 6) return false;
  long long gems = 0, ms = 0, hash = 0;
  BestRun run;
  // The line carries no level, so the caller's must survive the assignment of the whole run below.
  run.level = out.level;
  if (!Number(parts[0], 0, INT_MAX, gems) || !Number(parts[1], 0, INT_MAX, ms) ||
      !Number(parts[2], LLONG_MIN, LLONG_MAX, hash) || !FromBase64(parts[3], run.skin) ||
      !FromBase64(parts[4], run.path) || !FromBase64(parts[5], run.recording))
    return false;
  run.gems = int(gems);
  run.timeMs = int(ms);
  run.levelHash = hash;
  out = std::move(run);
  return true;
}

}  // namespace BestRunText
