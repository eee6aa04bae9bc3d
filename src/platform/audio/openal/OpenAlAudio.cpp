/*
 * Plays sound effects and background music through the default OpenAL device. Creation opens the
 * device and a context, renders clips and tracks into buffers, then makes the effect sources and
 * one music source; a failure part-way leaves the release to the destructor. Play puts a clip's
 * buffer on one of the voices, while music runs as a queue of buffers that Update tops up. queued_
 * mirrors the queue held by the music source, so the two have to change together. While paused,
 * new effects are dropped and music waits.
 */
#include "platform/audio/openal/OpenAlAudio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "platform/audio/ClipSynth.h"

// The header's unsigned members are passed by address to calls such as alGenSources, which take an
// ALuint pointer, so the two types must be the same.
static_assert(std::is_same_v<ALuint, unsigned>, "OpenAL ids are kept as unsigned in the header");

// Defined here so that the header needs no OpenAL includes. Null handles tell Close which parts
// were never made or are already released.
struct OpenAlAudio::Device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
};

namespace {

// One process has one current OpenAL context; a second output would silently take it from the first.
bool outputOpen = false;

std::string AlErrorText(ALenum code) {
  switch (code) {
    case AL_INVALID_NAME: return "invalid name";
    case AL_INVALID_ENUM: return "invalid enum";
    case AL_INVALID_VALUE: return "invalid value";
    case AL_INVALID_OPERATION: return "invalid operation";
    case AL_OUT_OF_MEMORY: return "out of memory";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "error 0x%x", unsigned(code));
      return text;
    }
  }
}

// NaN leaves the current value; anything else is kept within 0..1 like a mixer's fader.
float Fader(float volume, float current) { return std::isnan(volume) ? current : std::clamp(volume, 0.0f, 1.0f); }

// The size is given in bytes, so 1000 samples make 2000. alBufferData copies the samples, which
// lets callers pass a temporary vector.
void Upload(ALuint buffer, const std::vector<int16_t>& pcm, int rate) {
  alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), rate);
}

// Effects and music are not placed in space: every source sits on the listener, undimmed.
void Centre(ALuint source) {
  // With relative positions, zero means at the listener wherever the listener is.
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
}

}  // namespace

OpenAlAudio::OpenAlAudio(Log& log, uint64_t seed) : log_(log), device_(std::make_unique<Device>()), random_(seed) {}

std::unique_ptr<OpenAlAudio> OpenAlAudio::Create(const AudioSettings& settings, Log& log, std::string& error,
                                                 uint64_t seed) {
  // Refused before an object exists, so no destructor runs that could touch the output already
  // open.
  if (outputOpen) {
    error = "audio: an OpenAL output is already open";
    return nullptr;
  }
  if (seed == 0) seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<OpenAlAudio> audio(new OpenAlAudio(log, seed));
  if (!audio->Open(settings, error)) return nullptr;  // the destructor releases what was made
  return audio;
}

std::unique_ptr<AudioService> CreateOpenAlAudio(const AudioSettings& settings, Log& log, std::string& error) {
  return OpenAlAudio::Create(settings, log, error);
}

bool OpenAlAudio::Open(const AudioSettings& settings, std::string& error) {
  auto startTime = std::chrono::steady_clock::now();
  device_->device = alcOpenDevice(nullptr);
  if (!device_->device) {
    error = "audio: no OpenAL output device could be opened";
    return false;
  }
  // Set as soon as the device is open, because Close clears the flag only when it has a device to
  // close. If opening the device fails, the flag stays false and another attempt is possible.
  outputOpen = true;
  if (const ALCchar* name = alcGetString(device_->device, ALC_DEVICE_SPECIFIER)) deviceName_ = name;
  device_->context = alcCreateContext(device_->device, nullptr);
  if (!device_->context || alcMakeContextCurrent(device_->context) != ALC_TRUE) {
    error = "audio: the OpenAL device \"" + deviceName_ + "\" gave no context";
    return false;
  }
  alGetError();  // start from a clean error state
  alDistanceModel(AL_NONE);

  ClipSynth synth;
  // Separate from the seed that picks the music: the first slot is rendered with 1, the second
  // with 2, so the same slots in the same order get the same seeds on each run.
  uint64_t seed = 1;
  ALenum failure = AL_NO_ERROR;
  for (const auto& [slot, clip] : settings.slots) {
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // Also picks up an error left by the Upload of the pass before, as Upload does not check for
    // itself. The last clip's upload is covered by the first check in the music loop, and the last
    // track's by the check after the sources are made.
    if ((failure = alGetError()) != AL_NO_ERROR) break;
    clipBuffers_[slot] = buffer;
    clipVolumes_[slot] = clip.volume;
    // Rendered at full scale; the clip's volume is applied as gain, which keeps the 16-bit resolution.
    Upload(buffer, synth.Render(clip, 1.0f, seed++), synth.sampleRate());
  }
  for (int track = 0; track < ClipSynth::MUSIC_TRACK_COUNT && failure == AL_NO_ERROR; ++track) {
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if ((failure = alGetError()) != AL_NO_ERROR) break;
    // Pushed in track order, so a track number is also its index here; NextTrack and QueueTrack
    // rely on that.
    musicBuffers_.push_back(buffer);
    Upload(buffer, synth.RenderMusic(track), synth.sampleRate());
  }
  // One check after all the sources is enough, since OpenAL keeps the first error until it is
  // read.
  if (failure == AL_NO_ERROR) {
    for (Voice& voice : voices_) {
      alGenSources(1, &voice.source);
      Centre(voice.source);
    }
    alGenSources(1, &musicSource_);
    Centre(musicSource_);
    failure = alGetError();
  }
  if (failure != AL_NO_ERROR) {
    error = "audio: OpenAL could not make the sound buffers and sources (" + AlErrorText(failure) + ")";
    return false;
  }
  startUpMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startTime).count();
  char line[256];
  // snprintf cuts the line at 255 characters, so a very long device name cannot overrun it.
  std::snprintf(line, sizeof line, "audio: OpenAL on \"%s\", %zu clips and %zu music tracks ready in %.0f ms",
                deviceName_.c_str(), clipBuffers_.size(), musicBuffers_.size(), startUpMs_);
  log_.Info(line);
  return true;
}

OpenAlAudio::~OpenAlAudio() { Close(); }

// Releases in the order of dependence: sources, buffers, context, device. It copes with an Open
// that stopped half-way, because ids of 0 and null handles are skipped, and a second call finds
// nothing left to do.
void OpenAlAudio::Close() {
  if (device_->context) {
    for (Voice& voice : voices_) {
      if (voice.source == 0) continue;
      alSourceStop(voice.source);
      alSourcei(voice.source, AL_BUFFER, 0);
      alDeleteSources(1, &voice.source);
      voice.source = 0;
    }
    if (musicSource_ != 0) {
      alSourceStop(musicSource_);
      alSourcei(musicSource_, AL_BUFFER, 0);
      alDeleteSources(1, &musicSource_);
      musicSource_ = 0;
    }
    // Buffers can go only once no source holds them.
    for (auto& [slot, buffer] : clipBuffers_) alDeleteBuffers(1, &buffer);
    if (!musicBuffers_.empty()) alDeleteBuffers(ALsizei(musicBuffers_.size()), musicBuffers_.data());
    clipBuffers_.clear();
    musicBuffers_.clear();
    queued_.clear();
    // The context must not be current when it is destroyed, and it must be gone before the device
    // can be closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(device_->context);
    device_->context = nullptr;
  }
  if (device_->device) {
    alcCloseDevice(device_->device);
    device_->device = nullptr;
    outputOpen = false;
  }
}

void OpenAlAudio::Play(const std::string& slot, float volume, float pitch) {
  auto buffer = clipBuffers_.find(slot);
  if (buffer == clipBuffers_.end()) {
    // insert reports whether the name is new, so a slot asked for on each frame logs one line.
    if (warnedSlots_.insert(slot).second) log_.Warning("audio: no sound slot named \"" + slot + "\"");
    return;
  }
  // Written as a negated comparison so that a NaN volume is turned away too.
  if (!(volume > 0.0f) || paused_) return;
  pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.05f, 8.0f);

  // The first voice that is not playing ends the search. Until one is found, chosen holds the
  // voice with the lowest start number, so with all of them busy and numbers 7, 5 and 9 among
  // them, 5 goes before the other two.
  Voice* chosen = nullptr;
  for (Voice& voice : voices_) {
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
      chosen = &voice;
      break;
    }
    if (!chosen || voice.started < chosen->started) chosen = &voice;
  }
  // Either a free source or, when all are busy, the one that started longest ago.
  chosen->slot = slot;
  // The lookup cannot miss, since Open fills both maps for the same slot. A volume of 0.5 on a
  // clip of 0.8 gives a base of 0.4, and a sound volume of 0.5 then makes the gain 0.2. The base
  // is kept apart so SetSoundVolume can work out the gain afresh.
  chosen->baseGain = volume * clipVolumes_.find(slot)->second;
  chosen->started = ++playSerial_;
  // OpenAL refuses to change the buffer of a playing source, so a voice taken over has to be
  // stopped first.
  alSourceStop(chosen->source);
  alSourcei(chosen->source, AL_BUFFER, ALint(buffer->second));
  alSourcef(chosen->source, AL_GAIN, chosen->baseGain * soundVolume_);
  alSourcef(chosen->source, AL_PITCH, pitch);
  alSourcePlay(chosen->source);
  // The error is read on each play, which clears it, but only the first failure is logged.
  if (ALenum code = alGetError(); code != AL_NO_ERROR && !warnedError_) {
    warnedError_ = true;
    log_.Warning("audio: OpenAL failed to play \"" + slot + "\" (" + AlErrorText(code) + ")");
  }
}

// Picks the track to queue next. A fresh pick leaves MUSIC_REPEATS - 1 repeats, so with 2 the
// queue grows as A, A, B, B. A repeat copies the back of queued_, so an empty queue always leads
// to a fresh pick.
int OpenAlAudio::NextTrack() {
  if (repeatsLeft_ > 0 && !queued_.empty()) {
    --repeatsLeft_;
    return queued_.back();
  }
  int count = int(musicBuffers_.size());
  // If the draw equals the last track, it is moved on by at least one place, wrapping round. With
  // three tracks and 1 drawn again, a second draw of 0 gives track 2 and a second draw of 1 gives
  // track 0.
  int track = random_.Range(0, count);
  // Another track than the one before, so the music moves through them all.
  if (count > 1 && !queued_.empty() && track == queued_.back()) track = (track + 1 + random_.Range(0, count - 1)) % count;
  repeatsLeft_ = MUSIC_REPEATS - 1;
  return track;
}

// The same buffer may stand in the queue more than once, which is how a track repeats. OpenAL
// wants one format throughout a queue, and Upload gives all buffers 16-bit mono.
void OpenAlAudio::QueueTrack(int track) {
  ALuint buffer = musicBuffers_[size_t(track)];
  alSourceQueueBuffers(musicSource_, 1, &buffer);
  queued_.push_back(track);
}

void OpenAlAudio::RefillMusic() {
  while (int(queued_.size()) < MUSIC_QUEUE) QueueTrack(NextTrack());
}

void OpenAlAudio::PlayRandomMusic() {
  if (musicBuffers_.empty()) return;
  // Empties the old queue first, so the new choice is heard at once and not after the tracks still
  // waiting.
  StopMusic();
  musicOn_ = true;
  repeatsLeft_ = 0;
  RefillMusic();
  alSourcef(musicSource_, AL_GAIN, musicVolume_);
  // While paused the queue is only filled; SetPaused(false) starts it because musicOn_ is set.
  if (!paused_) alSourcePlay(musicSource_);
}

void OpenAlAudio::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) {
    // Effects are short: stopped, not held, so nothing old sounds when the app comes back.
    for (const Voice& voice : voices_) alSourceStop(voice.source);
    alSourcePause(musicSource_);
  } else if (musicOn_) {
    alSourcePlay(musicSource_);  // a paused source goes on where it was, a fresh one from the start
  }
}

void OpenAlAudio::StopMusic() {
  musicOn_ = false;
  // The buffer can be detached only from a source that is not playing or paused, so the stop comes
  // first.
  alSourceStop(musicSource_);
  alSourcei(musicSource_, AL_BUFFER, 0);  // empties the queue
  queued_.clear();
}

void OpenAlAudio::Update() {
  if (!musicOn_ || paused_) return;
  ALint processed = 0;
  alGetSourcei(musicSource_, AL_BUFFERS_PROCESSED, &processed);
  // Finished plays leave both queues from the front. With A, A, B queued and one finished, A, B
  // remains and RefillMusic adds the second B. This has to come before any restart, which would
  // otherwise play the finished buffers again.
  for (ALint i = 0; i < processed && !queued_.empty(); ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(musicSource_, 1, &buffer);
    queued_.pop_front();
  }
  RefillMusic();
  ALint state = AL_STOPPED;
  alGetSourcei(musicSource_, AL_SOURCE_STATE, &state);
  // A source that ran dry (the app was away longer than the queue lasts) stops; start it again.
  if (state != AL_PLAYING) alSourcePlay(musicSource_);
}

void OpenAlAudio::SetMusicVolume(float volume) {
  musicVolume_ = Fader(volume, musicVolume_);
  alSourcef(musicSource_, AL_GAIN, musicVolume_);
}

void OpenAlAudio::SetSoundVolume(float volume) {
  soundVolume_ = Fader(volume, soundVolume_);
  // Covers idle voices too, which is harmless because Play sets the gain again before it starts
  // one.
  for (const Voice& voice : voices_) alSourcef(voice.source, AL_GAIN, voice.baseGain * soundVolume_);
}

std::vector<OpenAlAudio::ActiveSound> OpenAlAudio::ActiveSounds() const {
  std::vector<ActiveSound> sounds;
  for (const Voice& voice : voices_) {
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) continue;
    ActiveSound sound{voice.slot, 0.0f, 0.0f};
    alGetSourcef(voice.source, AL_GAIN, &sound.gain);
    alGetSourcef(voice.source, AL_PITCH, &sound.pitch);
    sounds.push_back(std::move(sound));
  }
  return sounds;
}

// False during a pause even though musicOn_ stays set, since the source does not report AL_PLAYING
// then.
bool OpenAlAudio::musicPlaying() const {
  ALint state = AL_STOPPED;
  alGetSourcei(musicSource_, AL_SOURCE_STATE, &state);
  return musicOn_ && state == AL_PLAYING;
}

float OpenAlAudio::MusicSourceGain() const {
  ALfloat gain = 0.0f;
  alGetSourcef(musicSource_, AL_GAIN, &gain);
  return gain;
}
