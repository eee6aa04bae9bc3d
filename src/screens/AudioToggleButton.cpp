/*
 * Derives the button's state from the audio service's two volumes at start, then steps it round a
 * fixed cycle, changing picture and volumes together.
 */
#include "screens/AudioToggleButton.h"

#include "platform/audio/AudioService.h"
#include "platform/core/Services.h"
#include "platform/ui/Image.h"

void AudioToggleButton::Show(const std::string& icon, const Color& color) {
  // Without a graphic, the state and volumes still change; only the drawing is skipped.
  if (!graphic) return;
  graphic->picture = icon;
  graphic->color = color;
}

void AudioToggleButton::Start() {
  AudioService* audio = services().audio.get();
  // Music is tested first and only exactly 1 counts: music 0.5 with sound 1 gives MusicOff.
  if (audio && audio->GetMusicVolume() == 1.0f) {
    state = State::SoundsOn;
    Show(soundsOnIcon, activeColor);
  } else if (audio && audio->GetSoundVolume() == 1.0f) {
    state = State::MusicOff;
    Show(musicOffIcon, activeColor);
  } else {
    // A missing audio service also ends up here.
    state = State::AudioOff;
    Show(audioOffIcon, disableColor);
  }
}

void AudioToggleButton::SwitchState() {
  AudioService* audio = services().audio.get();
  switch (state) {
    case State::SoundsOn:
      state = State::MusicOff;
      Show(musicOffIcon, activeColor);
      if (audio) audio->SetMusicVolume(0.0f);
      break;
    case State::MusicOff:
      state = State::AudioOff;
      Show(audioOffIcon, disableColor);
      if (audio) audio->SetSoundVolume(0.0f);
      break;
    case State::AudioOff:
      state = State::SoundsOn;
      Show(soundsOnIcon, activeColor);
      // Both volumes must rise, since the two earlier steps each lowered one.
      if (audio) {
        audio->SetMusicVolume(1.0f);
        audio->SetSoundVolume(1.0f);
      }
      break;
  }
}
