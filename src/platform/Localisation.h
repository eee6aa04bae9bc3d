#pragma once
// Texts by key, from the locale tables in assets/locale/<language>.json.
#include <string>

class Localisation {
 public:
  virtual ~Localisation() = default;
  // The text for key in the current language; the key itself (and a log line) when it has none.
  virtual std::string Get(const std::string& key) = 0;
  virtual const std::string& language() const = 0;
};
