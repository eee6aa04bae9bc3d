#pragma once
// Texts by key, from the locale tables in assets/locale/<language>.json.
#include <string>
#include <string_view>

class Localisation {
 public:
  virtual ~Localisation() = default;
  // The text for key in the current language; the key itself (and a log line) when it has none.
  // The text stays valid as long as the service.
  virtual const std::string& Get(std::string_view key) = 0;
  virtual const std::string& language() const = 0;
};
