#pragma once
// The colour of a fruit bait by its name, shared by its picture in the interface and its model on
// the track, so that the bait the player chases looks like the one the HUD shows.
#include <string_view>

#include "platform/core/Math.h"

// The main colour of the fruit: the known fruits ("strawberry", "cherry", "lemon", "grape",
// "peach", "blueberry", in any letter case) in their natural colours, any other name in a bright
// colour of its own.
Color FruitColour(std::string_view fruit);
