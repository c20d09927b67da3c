// The "AudioEngine" service: background music for the preview.
//
//   auto* audio = engine->GetService<trimora::AudioEngine>();
//   std::unique_ptr<trimora::Sound> sound =
//       audio->CreateSound(L"/music.mp3", "{\"repeatable\":true}");
//   audio->AttachSound(sound.get(), 0);
//   audio->SetSoundPlaying(sound.get(), true);
//   ...
//   audio->DetachSound(sound.get(), 1);   // before the sound is deleted
//
// One output thread decodes the attached sounds that play and writes them,
// mixed, into one PulseAudio stream (the simple API: 16-bit stereo 44.1 kHz).
// Pausing and seeking flush what the stream holds. When no sound server
// answers, a sink that only keeps time takes the stream's place, so playback
// advances at the same pace. Operations run on any thread and never wait for
// the sound to drain.
#pragma once

#include <memory>
#include <string>

#include "platform/trimora/edit_engine.h"

namespace trimora {

class Sound {
 public:
  virtual ~Sound() = default;
  // Where playing goes on, in seconds (wrapped into a looping file).
  virtual void SetPosition(double seconds) = 0;
  virtual std::wstring GetPath() const = 0;
  // Seconds played so far (decoded and written), from the last position set.
  virtual double GetPlayedSeconds() const = 0;
};

class AudioEngine : public Service {
 public:
  static constexpr char kServiceName[] = "AudioEngine";

  AudioEngine();
  ~AudioEngine() override;

  // A sound from a file with an audio stream; options: JSON text,
  // "repeatable" (bool) loops it. Null when the file does not decode.
  std::unique_ptr<Sound> CreateSound(const std::wstring& path, const std::string& options);
  bool AttachSound(Sound* sound, int flags);
  // Detach before deleting a sound; it stops at once.
  void DetachSound(Sound* sound, int flags);
  void SetSoundPlaying(Sound* sound, bool playing);
  void SeekSound(Sound* sound, double seconds);

  // True while the output goes to a sound server (false: the timing sink).
  bool HasSoundServer() const;

 private:
  struct State;
  // Shared with the output thread, which may outlive the engine (see the
  // destructor).
  const std::shared_ptr<State> state_;
};

}  // namespace trimora
