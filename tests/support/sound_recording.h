// Sends what this process and its children play into a file, in place of a sound device.
#pragma once

#include <cstdlib>

#include "support/scratch.h"

class SoundRecording {
public:
    static constexpr size_t BUFFER_SIZE = 16384;

    explicit SoundRecording(const Scratch &scratch) : file(scratch / "sound.raw") {
        setenv("SDL_AUDIODRIVER", "disk", true);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), true);
        setenv("SDL_DISKAUDIODELAY", "10", true);
    }
    ~SoundRecording() { setenv("SDL_AUDIODRIVER", "dummy", true); }

    // The buffers played so far, without the silent ones, whose number depends on the machine's load.
    std::string sound() const {
        const std::string played = read_file(file), silence(BUFFER_SIZE, 0);
        std::string result;
        for (size_t start = 0; start + BUFFER_SIZE <= played.size(); start += BUFFER_SIZE)
            if (played.compare(start, BUFFER_SIZE, silence) != 0) result.append(played, start, BUFFER_SIZE);
        return result;
    }

private:
    const std::filesystem::path file;
};
