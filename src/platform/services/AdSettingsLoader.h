#pragma once
// Reads the ad settings (AdSettings in AdService.h) from assets/ads.json.
#include <string>
#include <string_view>

#include "platform/services/AdService.h"

// On a problem, returns false with error naming the file and the JSON path, and leaves out untouched.
bool LoadAdSettings(const std::string& path, AdSettings& out, std::string& error);
bool ParseAdSettings(std::string_view text, const std::string& fileName, AdSettings& out, std::string& error);
