// Plays the Mac's mixed sound. The player asks for samples on its own thread, and the Mac can only be asked on the
// "MacOS" thread: so each buffer raises an interrupt, and the next buffer plays the Mac's answer.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "audio.h"
#include "interrupts.h"
#include "macos_defs.h"
#include "platform/semaphore.h"
#include "platform/sound_player.h"
#include "platform/thread.h"
#include "prefs.h"

namespace {

enum Request : uint32_t {
    ENTER_STREAM = fourcc("entr"),
    EXIT_STREAM = fourcc("exit"),
    GET_VOLUME = fourcc("getv"),
    SET_VOLUME = fourcc("setv"),
    QUIT = fourcc("quit"),
};

constexpr float FIXED_8_8_ONE = 256;

std::unique_ptr<BSoundPlayer> the_player;

Thread am_thread;
std::optional<Semaphore> am_done_sem;
float am_volume;

// AudioInterrupt claims the block, fills it and releases the semaphore; the player copies it and drops the claim.
std::vector<uint8_t> block;
std::atomic<bool> block_claimed;
std::optional<Semaphore> audio_irq_done_sem;

// Never waits: a Mac that is late gets silence.
void take_block(std::span<uint8_t> buffer) {
    std::ranges::fill(buffer, 0);
    if (!audio_irq_done_sem->acquire(0)) return;
    std::copy_n(block.begin(), std::min(block.size(), buffer.size()), buffer.begin());
    block_claimed = false;
}

void playbuffer_func(std::span<uint8_t> buffer) {
    take_block(buffer);
    if (AudioStatus.active_sources) raise_interrupt(IRQSRC_AUDIO);
}

void audio_manager() {
    for (uint32_t request; (request = receive_data()) != QUIT; am_done_sem->release()) {
        switch (request) {
        case ENTER_STREAM: the_player->Start(); break;
        case EXIT_STREAM:
            the_player->Stop();
            // The next stream must not begin with the end of this one.
            take_block({});
            break;
        case GET_VOLUME: am_volume = the_player->Volume(); break;
        case SET_VOLUME: the_player->SetVolume(am_volume); break;
        }
    }
}

void ask_manager(Request request) {
    if (!audio_open) return;
    am_thread.send_data(request);
    am_done_sem->acquire();
}

}  // namespace

void AudioInit() {
    audio_sample_rates = {44100u << 16};
    audio_sample_sizes = {16};
    audio_channel_counts = {2};
    AudioStatus.rate = audio_sample_rates[0];
    AudioStatus.sample_bits = audio_sample_sizes[0];
    AudioStatus.channel_count = audio_channel_counts[0];
    AudioReset();
    if (PrefsFindBool("nosound")) return;

    const media_raw_audio_format format = {
        .frame_rate = float(AudioStatus.rate >> 16),
        .channel_count = AudioStatus.channel_count,
        .buffer_size = AudioStatus.frame_size() * audio_frames_per_block,
    };
    the_player = std::make_unique<BSoundPlayer>(format, "MacOS Audio", playbuffer_func);
    if (!the_player->InitCheck()) {
        std::printf("FATAL: Cannot initialize BSoundPlayer\n");
        the_player.reset();
        return;
    }
    the_player->SetHasData(true);

    block_claimed = false;
    audio_irq_done_sem.emplace("Audio IRQ Done", 0);
    am_done_sem.emplace("Audio Manager Done", 0);
    am_thread = Thread("Audio Manager", 10, audio_manager);
    audio_open = true;
}

void AudioExit() {
    audio_open = false;
    am_thread.send_data(QUIT);
    am_thread.wait_for_thread();
    the_player.reset();
    audio_irq_done_sem.reset();
    am_done_sem.reset();
}

void AudioInterrupt() {
    // A Mac that was late is asked twice. A second block would take the place of the one that is still to be played.
    if (!audio_open || block_claimed) return;
    // Claimed only afterwards: the mixer calls back into Mac programs, and one that crashes there never returns.
    std::vector<uint8_t> samples = audio_fetch_block();
    if (block_claimed.exchange(true)) return;
    block = std::move(samples);
    audio_irq_done_sem->release();
}

void audio_enter_stream() { ask_manager(ENTER_STREAM); }
void audio_exit_stream() { ask_manager(EXIT_STREAM); }

uint32_t audio_get_main_volume() {
    if (!audio_open) return FULL_VOLUME;
    ask_manager(GET_VOLUME);
    const uint32_t level = am_volume * FIXED_8_8_ONE;
    return level << 16 | level;
}

void audio_set_main_volume(uint32_t volume) {
    // The player has one volume for both channels.
    am_volume = ((volume >> 16) + (volume & 0xFFFF)) / (2 * FIXED_8_8_ONE);
    ask_manager(SET_VOLUME);
}

// The main volume is the only control, and there is only one format.
bool audio_get_main_mute() { return false; }
void audio_set_main_mute(bool /*mute*/) {}
uint32_t audio_get_speaker_volume() { return FULL_VOLUME; }
void audio_set_speaker_volume(uint32_t /*volume*/) {}
bool audio_get_speaker_mute() { return false; }
void audio_set_speaker_mute(bool /*mute*/) {}
bool audio_set_channels(uint32_t /*count*/) { return true; }
bool audio_set_sample_size(uint32_t /*bits*/) { return true; }
bool audio_set_sample_rate(uint32_t /*rate*/) { return true; }
