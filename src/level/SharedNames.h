#pragma once
// Names that several parts of the game must spell alike: the colour property materials are painted
// through, objects found by name, the animation parameters and states the runners drive, and the
// keys of the saved settings.
#include "platform/render/Material.h"

namespace Names {

// Every material of the game takes its colour from this property, the one the renderer draws.
inline constexpr const char* MAIN_COLOR = Material::MAIN_COLOR;

// The two layers of the character's projection guide, tinted to the skin.
inline constexpr const char* PROJECTION_BODY = "projection_body";
inline constexpr const char* PROJECTION_BACK = "projection_back";

// The character's animation: the trigger that starts the run.
inline constexpr const char* START_TRIGGER = "Start";
// The bait's animation: the flag of the game running, the trigger at the end of the path, and the
// states whose entry starts the run or hides the model.
inline constexpr const char* GAME_START = "Game Start";
inline constexpr const char* FINISH_TRIGGER = "Finish";
inline constexpr const char* BAIT_START_JUMP = "Bait Start Jump";
inline constexpr const char* BAIT_FINISH = "BaitFinish";
inline constexpr const char* TRANSITION = "Transition";

// Keys of the store the settings and the chosen skin are saved under.
inline constexpr const char* IS_SOUND = "isSound";
inline constexpr const char* IS_MUSIC = "isMusic";
inline constexpr const char* IS_HAPTIC = "isHaptic";
inline constexpr const char* CURRENT_SKIN = "currentSkin";

}  // namespace Names
