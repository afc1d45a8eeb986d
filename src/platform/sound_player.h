// Sound output: a player that asks for its samples one buffer at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Samples are always signed, 16 bits wide and big-endian.
struct media_raw_audio_format {
    float frame_rate;
    uint32_t channel_count;
    uint32_t buffer_size;  // in bytes
};

class BSoundPlayer {
public:
    // Fills the whole buffer. It runs on the media thread.
    using BufferFunction = std::function<void(std::span<uint8_t> buffer)>;

    // The player begins stopped. The desktop's mixer shows it by its name.
    BSoundPlayer(const media_raw_audio_format &format, const std::string &name, BufferFunction play_buffer);
    BSoundPlayer(const BSoundPlayer &) = delete;
    ~BSoundPlayer();

    // False when there is no sound device to be had.
    bool InitCheck() const { return device != 0; }

    // A player without data plays silence and asks for nothing.
    void SetHasData(bool value) { has_data = value; }

    void Start();
    // Waits for a buffer that is being filled.
    void Stop();

    // At 1 the samples pass unchanged; above it they are amplified and clipped.
    float Volume() const { return volume; }
    void SetVolume(float value) { volume = value; }

private:
    void fill(std::span<uint8_t> buffer);

    const BufferFunction play_buffer;
    std::atomic<bool> has_data = false;
    std::atomic<float> volume = 1;
    uint32_t device = 0;
};
