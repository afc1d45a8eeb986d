// The settings editor as a new user meets it, worked from the keyboard alone.
#include <gmock/gmock.h>

#include <sstream>

#include "support/virtual_display.h"
#include "system/test_rom.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

class SettingsEditor : public testing::Test {
protected:
    void start() {
        vantor.emplace(std::vector<std::string>{BUILD_DIR "/Vantor"}, std::vector{"HOME=" + scratch.root.string()});
        expect_window("Vantor Settings");
    }

    // A failed assertion returns from this helper only; the test goes on and is still marked as
    // failed.
    void expect_window(const std::string &title) { ASSERT_NE(display.focus_window(title), "") << vantor->output(); }

    // The words go to xdotool as separate arguments of one call, so "Tab space" presses the two
    // keys in turn.
    void press(const std::string &keys) {
        std::vector<std::string> command = {"key"};
        std::istringstream words(keys);
        for (std::string key; words >> key;) command.push_back(key);
        display.xdotool(command);
    }

    // A tab in the text acts as a press of the Tab key, so "600\t400" fills two fields.
    void type(const std::string &text) { display.xdotool({"type", "--delay", "1", text}); }

    Scratch scratch;
    const fs::path file = scratch.setting("Vantor_prefs");
    VirtualDisplay display;
    // Declared last, so the program ends before its display and folder go away.
    std::optional<Process> vantor;
};

TEST_F(SettingsEditor, ANewUserCreatesADiskChangesEachTabAndStartsTheMac) {
    const std::string disk = scratch / "new.hfv";
    write_file(scratch / "dev/lp0", "");
    start();

    press("Tab Tab Tab space");
    expect_window("Create Hardfile");
    // The panel starts at home. A whole path would bring up completions, which take the Tab key.
    type("new.hfv\t3");
    press("Return");
    ASSERT_TRUE(eventually([&] { return fs::exists(disk); }));
    // The size was typed as 3, so it counts megabytes: 3 << 20 is 3145728 bytes.
    EXPECT_EQ(fs::file_size(disk), 3 << 20);
    expect_window("Vantor Settings");

    // Each change of tab puts the focus on the pane's first control.
    press("ctrl+Tab Tab Tab");
    type("600\t400");
    press("ctrl+Tab Tab End");
    // These keys make choices that are checked below, among them 16777216 bytes of memory, or 16
    // << 20, and leave the focus where the ROM's path is typed.
    press("ctrl+Tab Prior Tab Down Tab End Tab");
    type(TestRom::IMAGE);
    press("Return");

    const std::string mac = display.focus_window("Vantor");
    ASSERT_NE(mac, "") << vantor->output();
    EXPECT_EQ(display.screenshot(mac).width, 600);
    const std::string saved = read_file(file);
    for (const std::string &line : {"disk " + disk, "rom " + TestRom::IMAGE})
        EXPECT_THAT(saved, HasSubstr(line + '\n'));
    for (const char *line :
         {"screen win/600/400\n", "serialb parallel1\n", "ramsize 16777216\n", "modelid 14\ncpu 4\nfpu true\n"}) {
        EXPECT_THAT(saved, HasSubstr(line));
    }

    // Start writes back what the editor shows.
    vantor.reset();
    // The added comment line is the telltale: it is gone only if Start has written the file anew.
    write_file(file, "# to be rewritten\n" + saved);
    start();
    press("Return");
    expect_window("Vantor");
    EXPECT_EQ(read_file(file), saved);
}

TEST_F(SettingsEditor, QuitAndTheCloseBoxChangeNothing) {
    // Saving would rewrite the file without its comment, so unchanged text shows that nothing was
    // saved.
    const std::string settings = "# as it was\ndisk /a\n";
    write_file(file, settings);
    const fs::path pram = write_file(scratch.setting("Vantor_XPRAM"), "kept");
    for (const char *quit : {"ctrl+q", "alt+F4"}) {
        start();
        press("Tab space");
        press(quit);
        EXPECT_EQ(vantor->wait(), 0) << quit << ": " << vantor->output();
        EXPECT_EQ(read_file(file), settings);
        EXPECT_EQ(read_file(pram), "kept");
    }

    start();
    // The menu entry reached by these steps deletes the parameter RAM file, which the earlier
    // quits had to keep.
    press("alt Down Down Down Return");
    EXPECT_TRUE(eventually([&] { return !fs::exists(pram); }));
}

}  // namespace
