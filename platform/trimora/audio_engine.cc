/*
 * Plays decoded sounds by mixing them on one output thread. CreateSound wraps a decoder in a
 * DecodedSound, AttachSound adds it to the shared entry list, and SetSoundPlaying marks it for
 * mixing. State::Run sleeps on the condition variable until an entry plays. It then decodes a 20
 * ms chunk of each playing entry under the mutex, sums and clamps the samples, and writes them to
 * a sink that is opened on first use, called without the lock. Seeks, detaches and stops set flags
 * under the same mutex and wake the thread, which flushes the sink before it mixes again.
 */
#include "platform/trimora/audio_engine.h"

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fundo/logging.h"
#include "platform/fundo/strings.h"
#include "platform/os/json_util.h"
#include "platform/trimora/internal/audio_decoder.h"
#include "platform/trimora/internal/audio_sink.h"

namespace trimora {

namespace {

constexpr int kChunkFrames = 882;  // 20 ms

// Only a boolean true "repeatable" member counts; invalid JSON or any other value gives false.
bool Repeatable(const std::string& options) {
  Json::Value parsed;
  if (!os::ParseJson(options, &parsed)) return false;
  const Json::Value& repeatable = os::JsonMember(parsed, "repeatable");
  return repeatable.isBool() && repeatable.asBool();
}

class DecodedSound : public Sound {
 public:
  DecodedSound(std::wstring path, std::unique_ptr<internal::AudioDecoder> decoder,
               std::function<void(DecodedSound*, double)> on_seek)
      : path_(std::move(path)), decoder_(std::move(decoder)), on_seek_(std::move(on_seek)) {}

  // The seek goes to the engine's State through the callback given at creation; the decoder itself
  // is only moved on the output thread.
  void SetPosition(double seconds) override { on_seek_(this, seconds); }
  std::wstring GetPath() const override { return path_; }
  double GetPlayedSeconds() const override {
    // played_frames_ restarts at 0 when a seek is applied, so this counts seconds since attach or
    // the last seek, not the position in the file.
    return played_frames_.load() / double(internal::AudioDecoder::kSampleRate);
  }

  // Output thread only.
  internal::AudioDecoder& decoder() { return *decoder_; }
  std::atomic<int64_t>& played_frames() { return played_frames_; }

 private:
  const std::wstring path_;
  const std::unique_ptr<internal::AudioDecoder> decoder_;
  const std::function<void(DecodedSound*, double)> on_seek_;
  std::atomic<int64_t> played_frames_{0};
};

}  // namespace

struct AudioEngine::State {
  // One attached sound; seek_pending and seek_to hold a seek that the output thread applies before
  // its next read.
  struct Entry {
    DecodedSound* sound = nullptr;
    bool playing = false;
    bool seek_pending = false;
    double seek_to = 0;
  };

  std::mutex mutex;
  std::condition_variable wake;
  std::vector<Entry> entries;  // guarded by mutex
  bool flush = false;          // guarded by mutex
  bool quit = false;           // guarded by mutex
  // The thread is in a call into the sink, made without the lock: a sound
  // server that stopped answering may never let it return.
  bool in_sink = false;  // guarded by mutex
  std::atomic<bool> server{false};
  std::thread thread;

  // A linear search; AttachSound keeps at most one entry per sound.
  Entry* FindLocked(Sound* sound) {
    for (Entry& entry : entries) {
      if (entry.sound == sound) return &entry;
    }
    return nullptr;
  }

  void Seek(Sound* sound, double seconds) {
    {
      std::lock_guard lock(mutex);
      Entry* entry = FindLocked(sound);
      if (!entry) {
        // Not attached: the position applies when it is.
        pending_positions.emplace_back(sound, seconds);
        return;
      }
      // Setting flush makes the thread drop the sink's buffered audio before it decodes from the
      // new position.
      entry->seek_pending = true;
      entry->seek_to = seconds;
      flush = true;
    }
    wake.notify_all();
  }

  std::vector<std::pair<Sound*, double>> pending_positions;  // guarded by mutex

  void Run() {
    std::unique_ptr<internal::AudioSink> sink;  // opened when music first plays
    std::vector<int16_t> chunk(std::size_t(kChunkFrames) * internal::AudioDecoder::kChannels);
    std::vector<int32_t> mix(chunk.size());
    std::unique_lock lock(mutex);
    while (!quit) {
      // The flush is handled before any mixing; with no sink opened yet there is nothing to flush.
      if (flush) {
        flush = false;
        if (!sink) continue;
        in_sink = true;
        // The lock is released for the sink call so callers are not held up; in_sink tells the
        // destructor the thread may be stuck there.
        lock.unlock();
        sink->Flush();
        lock.lock();
        in_sink = false;
        continue;
      }
      const bool any_playing =
          std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.playing; });
      if (!any_playing) {
        // Waits with the lock released until notified; a spurious wakeup just runs the checks
        // again.
        wake.wait(lock);
        continue;
      }
      std::fill(mix.begin(), mix.end(), 0);
      int frames = 0;
      // Decoding happens with the lock held so a sound cannot be detached
      // (and deleted) meanwhile; a chunk takes well under a millisecond.
      for (Entry& entry : entries) {
        if (!entry.playing) continue;
        if (entry.seek_pending) {
          entry.seek_pending = false;
          // Applied here rather than in Seek because the decoder is used only on the output
          // thread.
          entry.sound->decoder().Seek(entry.seek_to);
          entry.sound->played_frames() = 0;
        }
        const int got = entry.sound->decoder().Read(chunk.data(), kChunkFrames);
        // At the end of the stream or on a read error the entry stops playing but stays attached.
        if (got <= 0) {
          entry.playing = false;
          continue;
        }
        entry.sound->played_frames() += got;
        // Samples are summed in int32 so they cannot overflow; two samples of 30000 give 60000,
        // which is clamped to 32767 below.
        for (std::size_t i = 0; i < std::size_t(got) * internal::AudioDecoder::kChannels; ++i) {
          mix[i] += chunk[i];
        }
        // frames is the longest read; shorter sounds leave the zeros from the fill beyond their
        // length.
        frames = std::max(frames, got);
      }
      // Every playing entry ended in this pass, so there is nothing to write; the loop checks
      // again.
      if (frames == 0) continue;
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<int16_t>(std::clamp<int32_t>(mix[i], INT16_MIN, INT16_MAX));
      }
      in_sink = true;
      lock.unlock();
      if (!sink) {
        sink = internal::AudioSink::Open();
        server = sink->IsServer();
      }
      // If a write fails, the thread switches to a timing sink and clears server, so playback
      // keeps time without sound.
      if (!sink->Write(chunk.data(), frames)) {
        LOG(WARNING) << "sound stream lost; music keeps time silently";
        sink = internal::AudioSink::OpenTimingSink();
        server = false;
      }
      lock.lock();
      in_sink = false;
    }
  }
};

AudioEngine::AudioEngine() : state_(std::make_shared<State>()) {
  // The lambda holds its own shared_ptr, so State outlives the engine if the thread is detached.
  state_->thread = std::thread([state = state_] { state->Run(); });
}

AudioEngine::~AudioEngine() {
  bool in_sink = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
    // in_sink is read under the lock, and it decides whether the thread is joined or detached.
    in_sink = state_->in_sink;
  }
  state_->wake.notify_all();
  // Once it sees `quit` the thread touches no sound again, only the state and
  // the sink it holds. In the sink it may wait for a server that never
  // answers: it then ends on its own whenever the call returns (the state
  // stays while it needs it) rather than keeping the engine from stopping.
  if (in_sink) {
    state_->thread.detach();
  } else {
    state_->thread.join();
  }
}

std::unique_ptr<Sound> AudioEngine::CreateSound(const std::wstring& path,
                                                const std::string& options) {
  // A file that does not decode gives a null sound.
  auto decoder = internal::AudioDecoder::Open(base::WideToUTF8(path), Repeatable(options));
  if (!decoder) {
    LOG(WARNING) << "music does not decode: " << base::WideToUTF8(path);
    return nullptr;
  }
  State* state = state_.get();
  return std::make_unique<DecodedSound>(
      path, std::move(decoder),
      [state](DecodedSound* sound, double seconds) { state->Seek(sound, seconds); });
}

bool AudioEngine::AttachSound(Sound* sound, int) {
  // Only sounds made by CreateSound can be attached.
  auto* decoded = dynamic_cast<DecodedSound*>(sound);
  if (!decoded) return false;
  std::lock_guard lock(state_->mutex);
  // Attaching a sound twice changes nothing and still succeeds.
  if (state_->FindLocked(sound)) return true;
  State::Entry entry;
  entry.sound = decoded;
  // Every queued position for this sound is used up, and the last one wins: positions 5 then 12
  // give a seek to 12.
  for (auto it = state_->pending_positions.begin(); it != state_->pending_positions.end();) {
    if (it->first == sound) {
      entry.seek_pending = true;
      entry.seek_to = it->second;
      it = state_->pending_positions.erase(it);
    } else {
      ++it;
    }
  }
  state_->entries.push_back(entry);
  return true;
}

void AudioEngine::DetachSound(Sound* sound, int) {
  {
    std::lock_guard lock(state_->mutex);
    // Decoding holds this mutex, so once this block ends the output thread no longer reads from
    // the sound.
    std::erase_if(state_->entries, [sound](const State::Entry& e) { return e.sound == sound; });
    std::erase_if(state_->pending_positions, [sound](const auto& p) { return p.first == sound; });
    state_->flush = true;
  }
  state_->wake.notify_all();
}

void AudioEngine::SetSoundPlaying(Sound* sound, bool playing) {
  {
    std::lock_guard lock(state_->mutex);
    State::Entry* entry = state_->FindLocked(sound);
    // An unknown sound or an unchanged state returns without waking the thread; only stopping
    // flushes the sink.
    if (!entry || entry->playing == playing) return;
    entry->playing = playing;
    if (!playing) state_->flush = true;
  }
  state_->wake.notify_all();
}

void AudioEngine::SeekSound(Sound* sound, double seconds) { state_->Seek(sound, seconds); }

// False until the first sink reports a server, and false again after a fall back to the timing
// sink.
bool AudioEngine::HasSoundServer() const { return state_->server; }

}  // namespace trimora
