/*
 * Runs the built program once per table row with settings that must stop it early, then compares
 * its exit status and its whole output. Every row shares one scratch folder, whose settings file
 * is rewritten before each run.
 */
#include <gmock/gmock.h>

#include "support/process.h"
#include "support/scratch.h"

namespace {

TEST(FailedStart, PrintsItsReasonWithoutADisplayAndExitsWith1) {
    const Scratch scratch;
    const std::string banner = "Vantor V1.0 by the Vantor developers\n";
    const std::string no_rom = "ERROR: Cannot open ROM file.\n";
    const std::string no_display = "ERROR: Cannot open a window: there is no display.\n";
    const std::string too_little = "WARNING: Selected less than 1MB Mac RAM, using 1MB.\n";
    // 300000 bytes is neither 524288 nor 1048576, so this file opens and is read but fails the
    // size check.
    const std::string odd_rom = write_file(scratch / "odd", std::string(300000, '\0'));

    const struct {
        std::string settings, output, display = "DISPLAY";
    } cases[] = {
        {"", no_rom},
        {"rom " + scratch.root.string(), no_rom},
        {"rom " + odd_rom,
         "Reading ROM file...\nERROR: Invalid ROM file size. Vantor requires a 512K or 1MB MacII ROM.\n"},
        {"ramsize 1048575", too_little + no_rom},
        {"ramsize -8388608", too_little + no_rom},
        {"ramsize 1572864", no_rom},
        {"nogui false", no_display},
        {"nogui false", no_display, "DISPLAY=nonsense"},
    };
    for (const auto &c : cases) {
        // The row's settings come last, so its own "rom" or "nogui" line takes effect over the
        // common one.
        write_file(scratch.setting("Vantor_prefs"), "nogui true\nrom /boot/missing\n" + c.settings);
        Process vantor({BUILD_DIR "/Vantor"}, {"QT_QPA_PLATFORM", c.display});
        EXPECT_EQ(vantor.wait(), 1) << c.settings;
        EXPECT_EQ(vantor.output(), banner + c.output) << c.settings;
        EXPECT_FALSE(exists(scratch.setting("Vantor_XPRAM")));
    }
}

}  // namespace
