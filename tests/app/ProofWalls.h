#pragma once
// Wall kinds of the proof's tests' own, so that their levels mean the same whatever the shipped
// walls are: obstacles.json text with OPEN, TALL, FLAT and MIDDLE at these indices.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

enum Wall { OPEN, TALL, FLAT, MIDDLE };

inline std::string ProofWallsJson() {
  auto wall = [](const char* name, std::vector<std::string> rows) {
    nlohmann::json w{{"name", name}, {"baitPoint", {2, 3}}};
    // The bait's own hole, high on the left.
    for (int r = 1; r <= 3; ++r) rows[size_t(r)].replace(1, 3, "...");
    w["rows"] = rows;
    return w;
  };
  const std::string solid(15, '#');
  auto rows = [&](int openFrom, int openTo, int fromRow) {
    std::vector<std::string> r(15, solid);
    for (int row = fromRow; row < 15; ++row)
      for (int c = openFrom; c <= openTo; ++c) r[size_t(row)][size_t(c)] = '.';
    return r;
  };
  nlohmann::json list = nlohmann::json::array();
  list.push_back(wall("OPEN", rows(2, 12, 5)));    // any shape
  list.push_back(wall("TALL", rows(6, 8, 3)));     // tall and thin only
  list.push_back(wall("FLAT", rows(1, 13, 12)));   // wide and flat only
  list.push_back(wall("MIDDLE", rows(4, 10, 8)));  // neither extreme
  return nlohmann::json{{"obstacles", list}}.dump();
}

// Only the tall slot, which the start shape never fits.
inline std::string TallSlotsOnlyJson() {
  nlohmann::json all = nlohmann::json::parse(ProofWallsJson());
  return nlohmann::json{{"obstacles", {all["obstacles"][TALL]}}}.dump();
}
