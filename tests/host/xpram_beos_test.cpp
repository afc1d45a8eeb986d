#include <gtest/gtest.h>

#include "support/scratch.h"
#include "xpram.h"

namespace {

TEST(XPRAMFile, AShortFileFillsItsLengthAndIsSavedWhole) {
    const Scratch scratch;
    const auto file = write_file(scratch.setting("Vantor_XPRAM"), std::string(100, 'a'));
    XPRAM[200] = 1;
    XPRAMInit();
    XPRAM[255] = 'z';
    XPRAMExit();
    EXPECT_EQ(read_file(file), std::string(100, 'a') + std::string(155, '\0') + 'z');

    ZapPRAM();
    EXPECT_FALSE(exists(file));
}

TEST(XPRAMFile, OnlyTheFirst256BytesAreRead) {
    const Scratch scratch;
    const auto file = scratch.setting("Vantor_XPRAM");
    std::string bytes(300, 'a');
    bytes[255] = 'z';
    write_file(file, bytes);
    XPRAMInit();
    EXPECT_EQ(XPRAM[255], 'z');

    std::filesystem::remove(file);
    std::filesystem::create_symlink("/dev/zero", file);
    XPRAMInit();
    EXPECT_EQ(XPRAM[255], 0);
}

}  // namespace
