#include "receiver/audio/playback.h"

#include <SDL.h>

#include "receiver/audio/audio_context.h"
#include "receiver/log/log.h"

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBufferSamples = 1024;

// The device's fill callback, on SDL's audio thread with the device lock held.
void audio_callback(void* user, Uint8* out, int len) {
  kx_playback_ring_read(&static_cast<kx_audio_context*>(user)->ring, out, static_cast<std::size_t>(len));
}

bool open_device(kx_audio_context* audio, std::uint64_t now_ms) {
  if (audio->reopen_wait && now_ms < audio->reopen_at_ms) return false;
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_S16LSB;
  want.channels = kChannels;
  want.samples = kBufferSamples;
  want.callback = audio_callback;
  want.userdata = audio;
  SDL_AudioSpec got{};
  SDL_AudioDeviceID device = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (device == 0) {
    audio->reopen_wait = true;
    audio->reopen_at_ms = now_ms + KX_PLAYBACK_REOPEN_DELAY_MS;
    kx_log_error(KX_LOG_MAIN, "warning: SDL_OpenAudioDevice failed: %s; retrying in 5s", SDL_GetError());
    return false;
  }
  audio->reopen_wait = false;
  audio->device = device;
  kx_log_notice(KX_LOG_MAIN,
                "SDL audio device opened on first audio frame: 48000Hz stereo 16-bit PCM (obtained %d samples)",
                got.samples);
  return true;
}

}  // namespace

void kx_playback_submit(kx_audio_context* audio, const std::uint8_t* payload, std::size_t len, std::uint64_t now_ms) {
  bool opened = false;
  if (audio->device == 0) {
    if (!open_device(audio, now_ms)) return;
    opened = true;
  }
  SDL_LockAudioDevice(audio->device);
  kx_playback_ring_push(&audio->ring, payload, len);
  SDL_UnlockAudioDevice(audio->device);
  if (opened) SDL_PauseAudioDevice(audio->device, 0);
}

void kx_playback_close(kx_audio_context* audio) {
  if (audio->device != 0) {
    SDL_CloseAudioDevice(audio->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio->device = 0;
    kx_log_notice(KX_LOG_MAIN, "SDL audio device closed for idle Receiver");
  }
  kx_playback_ring_clear(&audio->ring);
  audio->reopen_wait = false;
  audio->reopen_at_ms = 0;
}
