#include "prefs.h"

#include <gmock/gmock.h>

#include "support/scratch.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class Prefs : public testing::Test {
protected:
    // Starts afresh with this command line. Returns the arguments that are left.
    std::vector<std::string> init(std::vector<std::string> arguments = {}) {
        std::vector<char *> pointers;
        for (std::string &argument : arguments) pointers.push_back(argument.data());
        int argc = pointers.size();
        char **argv = pointers.data();
        PrefsExit();
        PrefsInit(argc, argv);
        return {argv, argv + argc};
    }

    Scratch scratch;
    const std::filesystem::path file = scratch.setting("Vantor_prefs");
};

TEST_F(Prefs, AMissingFileIsWrittenWithTheDefaults) {
    init();
    EXPECT_THAT(read_file(file), testing::StartsWith("extfs /boot\n"));
    EXPECT_THAT(read_file(file), testing::EndsWith("udptunnel false\nudpport 6066\nbootdrive 0\nbootdriver 0\n"
                                                   "ramsize 8388608\nframeskip 6\nmodelid 5\ncpu 3\nfpu false\n"
                                                   "nocdrom false\nnosound false\nnoclipconversion false\n"
                                                   "nogui false\n"));
}

TEST_F(Prefs, LinesAreReadByTheirKeysType) {
    const std::string long_path(1000, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"cpu\t 4\n", "\ncpu 4\n"},
        {"cpu 0x4\n", "\ncpu 0\n"},
        {"cpu -2abc", "\ncpu -2\n"},
        {"ramsize 99999999999999999999999\n", "\nramsize 2147483647\n"},
        {"ramsize -4294967295\n", "\nramsize -2147483648\n"},
        {"nogui true", "\nnogui true\n"},
        {"nogui true \n", "\nnogui false\n"},
        {"nogui true\nnogui yes\n", "\nnogui false\n"},
        {"rom\n", "\nrom \n"},
        {"rom a\nrom b c \n", "6066\nrom b c \nbootdrive"},
        {"rom " + long_path + "\n", "\nrom " + long_path + "\n"},
        {"disk b\n#disk x\n;disk y\ndisk a\n", "disk b\ndisk a\nextfs"},
        {"powerrom p\n", "nogui false\npowerrom p\n"},
    };
    for (const auto &[text, saved] : cases) {
        write_file(file, text);
        EXPECT_EQ(output_of([&] { init(); }), "") << text;
        EXPECT_EQ(read_file(file), text);
        SavePrefs();
        EXPECT_THAT(read_file(file), HasSubstr(saved));
    }
}

TEST_F(Prefs, UnknownKeysAreReportedAndSkipped) {
    write_file(file, "CPU 2\n\ncpu 4\n");
    EXPECT_EQ(output_of([&] { init(); }),
              "WARNING: Unknown preferences keyword 'CPU'\nWARNING: Unknown preferences keyword ''\n");
    EXPECT_EQ(PrefsFindInt32("cpu"), 4);
}

TEST_F(Prefs, ItemsAreFoundByKeyTypeAndIndex) {
    init();
    PrefsAddString("disk", "a");
    PrefsAddString("disk", "b");
    PrefsReplaceString("disk", "c", 7);
    PrefsReplaceString("disk", "B", 1);
    PrefsRemoveItem("disk", 0);
    PrefsRemoveItem("disk", 5);
    EXPECT_THAT(PrefsFindStrings("disk"), ElementsAre("B", "c"));
    EXPECT_EQ(PrefsFindString("udpport"), std::nullopt);
}

TEST_F(Prefs, ALineBreakCannotSmuggleInAKey) {
    init();
    PrefsAddString("disk", "a\nextfs /");
    PrefsAddString("disk", "b");
    EXPECT_THAT(output_of(SavePrefs), testing::StartsWith("WARNING: "));
    EXPECT_THAT(read_file(file), testing::StartsWith("disk b\nextfs /boot\n"));
}

TEST_F(Prefs, AFileThatCannotBeReadIsLeftAlone) {
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(file, file);
    // One line: a second would tell of an attempt to save the defaults.
    EXPECT_THAT(output_of([&] { init(); }), testing::MatchesRegex("WARNING: Cannot read[^\n]*\n"));
    EXPECT_EQ(PrefsFindInt32("cpu"), 3);
    EXPECT_THAT(output_of(SavePrefs), testing::StartsWith("WARNING: Cannot save"));
    EXPECT_TRUE(std::filesystem::is_symlink(file));
}

TEST_F(Prefs, AFileIsReadOnlyAsFarAsTheFirstMegabyte) {
    const std::string warning = "WARNING: Only the first MB of " + file.string() + " is read\n";
    write_file(file, "cpu 4\n#" + std::string(1 << 20, 'x') + "\ncpu 2\n");
    EXPECT_EQ(output_of([&] { init(); }), warning);
    EXPECT_EQ(PrefsFindInt32("cpu"), 4);

    std::filesystem::remove(file);
    std::filesystem::create_symlink("/dev/zero", file);
    EXPECT_EQ(output_of([&] { init(); }), warning + "WARNING: Unknown preferences keyword ''\n");
    EXPECT_EQ(PrefsFindInt32("cpu"), 3);
}

TEST_F(Prefs, OptionsWinOverTheFileAndLeaveTheList) {
    write_file(file, "disk a\ncpu 2\nnosound true\n");
    EXPECT_THAT(init({"Vantor", "--disk", "b", "--odd", "--cpu", "4", "--fpu", "on", "--nosound", "maybe", "--rom"}),
                ElementsAre("Vantor", "--odd"));
    EXPECT_THAT(PrefsFindStrings("disk"), ElementsAre("a", "b"));
    EXPECT_TRUE(PrefsFindBool("fpu") && PrefsFindBool("nosound"));
    EXPECT_THAT(output_of(PrefsPrintUsage),
                HasSubstr("  --cpu NUMBER\n    CPU type (0 = 68000, 1 = 68010 etc.) [default=4]\n"));
}

}  // namespace
