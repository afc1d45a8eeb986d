/*
 * Compares what the program sends to its sound device with samples computed here, and checks that
 * a missing device only makes the ROM skip the check.
 */
#include <gmock/gmock.h>

#include "support/sound_recording.h"
#include "system/test_rom.h"

namespace {

// What the ROM plays, filled up to whole buffers.
std::string tone(int divisor) {
    std::string samples;
    for (int i = 0; i < 3 * 4096 + 1000; i++) {
        for (const int amplitude : {62, 34}) {
            // A triangle wave of 100 samples: at amplitude 62 it goes from 1550 at i = 0 to -1550
            // at i = 50, and a divisor of 2 halves that.
            const int sample = (std::abs(i % 100 - 50) - 25) * amplitude / divisor;
            // 16 bits, high byte first.
            samples += {char(sample >> 8), char(sample)};
        }
    }
    samples.resize(4 * SoundRecording::BUFFER_SIZE);
    return samples;
}

TEST(Sound, ArrivesUnchangedAndThenAtHalfVolume) {
    TestRom mac({"sound"});
    SoundRecording recording(mac.scratch);
    ASSERT_TRUE(mac.passes());
    EXPECT_TRUE(recording.sound() == tone(1) + tone(2)) << recording.sound().size() << " bytes";
}

TEST(Sound, TheMacRunsOnWithoutADevice) {
    TestRom mac({"sound"});
    mac.environment.push_back("SDL_AUDIODRIVER=absent");
    ASSERT_TRUE(mac.shuts_down());
    EXPECT_EQ(mac.result("sound"), "skipped");
    EXPECT_THAT(mac.output(), testing::HasSubstr("FATAL: Cannot initialize BSoundPlayer\n"));
}

}  // namespace
