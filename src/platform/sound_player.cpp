#include "platform/sound_player.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>

namespace {

// SDL keeps an error text for each thread that calls it, and frees only those of its own threads.
struct ErrorTextScope {
    ~ErrorTextScope() { SDL_TLSCleanup(); }
};

void ignore_complaint(const char *, int, const char *, int, const char *, ...) {}

// ALSA prints a line for each step of its search for a card that isn't there. InitCheck tells the outcome.
void silence_alsa() {
    // Loaded for good, so that the handler still holds when SDL loads it in turn.
    static void *const alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (void *const set_handler = alsa ? dlsym(alsa, "snd_lib_error_set_handler") : nullptr)
        reinterpret_cast<int (*)(decltype(&ignore_complaint))>(set_handler)(ignore_complaint);
}

}  // namespace

BSoundPlayer::BSoundPlayer(const media_raw_audio_format &format, const std::string &name, BufferFunction play_buffer)
    : play_buffer(std::move(play_buffer)) {
    const ErrorTextScope scope;
    silence_alsa();
    // SDL would turn SIGINT and SIGTERM into events that nobody reads.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, name.c_str());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;

    const SDL_AudioSpec wanted = {
        .freq = int(format.frame_rate),
        .format = AUDIO_S16MSB,
        .channels = Uint8(format.channel_count),
        .samples = Uint16(format.buffer_size / format.channel_count / sizeof(int16_t)),
        .callback =
            [](void *player, Uint8 *data, int size) {
                static_cast<BSoundPlayer *>(player)->fill({data, size_t(size)});
            },
        .userdata = this,
    };
    // We allow no changes, so SDL converts to whatever the device wants.
    device = SDL_OpenAudioDevice(nullptr, false, &wanted, nullptr, 0);
    if (!device) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

BSoundPlayer::~BSoundPlayer() {
    if (!device) return;
    const ErrorTextScope scope;
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void BSoundPlayer::Start() { SDL_PauseAudioDevice(device, false); }
void BSoundPlayer::Stop() { SDL_PauseAudioDevice(device, true); }

void BSoundPlayer::fill(std::span<uint8_t> buffer) {
    if (!has_data) {
        std::ranges::fill(buffer, 0);
        return;
    }
    play_buffer(buffer);

    const float gain = volume;
    for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
        const int16_t sample = buffer[i] << 8 | buffer[i + 1];
        const int16_t scaled = std::clamp<float>(sample * gain, INT16_MIN, INT16_MAX);
        buffer[i] = scaled >> 8;
        buffer[i + 1] = scaled;
    }
}
