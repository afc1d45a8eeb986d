// Sound output: the component that Mac OS talks to, and the host's player behind it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "macos_defs.h"

// For the component's description: it wants a register message, and gives 16-bit stereo.
constexpr uint32_t audio_component_flags = 0x80000C00;

// Volumes hold the left channel in the high word and the right in the low, each in 8.8 fixed point.
constexpr uint32_t FULL_VOLUME = 0x01000100;

struct audio_status {
    uint32_t rate;  // 16.16 fixed point
    uint32_t sample_bits;
    uint32_t channel_count;
    uint32_t mixer_instance;              // 0 while no mixer is open
    std::atomic<int32_t> active_sources;  // the player's thread reads it too

    uint32_t frame_size() const { return sample_bits / 8 * channel_count; }
};

inline audio_status AudioStatus;

// What the host offers. AudioInit fills these in.
inline std::vector<uint32_t> audio_sample_rates;
inline std::vector<uint16_t> audio_sample_sizes;
inline std::vector<uint16_t> audio_channel_counts;
constexpr uint32_t audio_frames_per_block = 4096;
inline bool audio_open;

// The component.
int32_t AudioDispatch(uint32_t params, uint32_t globals);
int32_t AudioGetInfo(uint32_t info, uint32_t selector, uint32_t source);
int32_t AudioSetInfo(uint32_t value, uint32_t selector, uint32_t source);
void AudioReset();

// Has the mixer mix its next block, and returns a copy of the samples: none if the mixer has no good block to give.
std::vector<uint8_t> audio_fetch_block();

OSErr SoundInOpen(uint32_t pb, uint32_t dce);
OSErr SoundInPrime(uint32_t pb, uint32_t dce);
OSErr SoundInControl(uint32_t pb, uint32_t dce);
OSErr SoundInStatus(uint32_t pb, uint32_t dce);
OSErr SoundInClose(uint32_t pb, uint32_t dce);

// Supplied by the host.
void AudioInit();
void AudioExit();
void AudioInterrupt();

void audio_enter_stream();
void audio_exit_stream();

uint32_t audio_get_main_volume();
void audio_set_main_volume(uint32_t volume);
bool audio_get_main_mute();
void audio_set_main_mute(bool mute);
uint32_t audio_get_speaker_volume();
void audio_set_speaker_volume(uint32_t volume);
bool audio_get_speaker_mute();
void audio_set_speaker_mute(bool mute);

bool audio_set_channels(uint32_t count);
bool audio_set_sample_size(uint32_t bits);
bool audio_set_sample_rate(uint32_t rate);
