/*
 * Drives the preferences window as a user would and checks the settings file, the preferences in
 * memory and the widgets. A test opens the editor on given settings, works its controls by name
 * and presses start, which yields the new file. Widgets belong to the window thread, so the
 * helpers do their work there, and results that arrive by later messages are polled for. The last
 * test exercises the creation of hardfiles without a window.
 */
#include "prefs_editor.h"

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QSlider>
#include <QTabWidget>
#include <map>

#include "host/hardfile.h"
#include "platform/application.h"
#include "platform/window.h"
#include "platform/window_server.h"
#include "prefs.h"
#include "support/host_limits.h"
#include "support/scratch.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// The destructor closes the windows before any member goes, since they still need the application
// and the scratch folder. The members are destroyed in reverse order, the application first.
class Editor : public testing::Test {
protected:
    ~Editor() { quit_all_windows(); }

    // Can be called repeatedly in a test. Old windows are closed first, and the old preferences
    // are dropped before loading, so that nothing from the previous session mixes with the new
    // settings.
    void open(const std::string &settings) {
        quit_all_windows();
        write_file(file, settings);
        PrefsExit();
        LoadPrefs();
        ASSERT_TRUE(PrefsEditor());
    }

    // Works on the widget of this type that the named control is, or holds.
    template <typename Widget>
    static void with(const char *name, const std::function<void(Widget &)> &action) {
        // The action runs for the first widget of that name, and the return then ends the search.
        // The name may belong to a container around the real control, in which case the first
        // child of the wanted type is used.
        on_window_thread([&] {
            for (QWidget *widget : QApplication::allWidgets()) {
                if (widget->objectName() != name) continue;
                auto *whole = qobject_cast<Widget *>(widget);
                return action(whole ? *whole : *widget->findChild<Widget *>());
            }
            ADD_FAILURE() << "no control " << name;
        });
    }

    // Waits for a dialog of this type to come to the front.
    template <typename Dialog>
    static Dialog *front_dialog() {
        // Stays null if no such dialog appears in time, so callers have to check the result. A
        // dialog of another type in front counts as none.
        Dialog *dialog = nullptr;
        eventually([&] {
            on_window_thread([&] { dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget()); });
            return dialog;
        });
        return dialog;
    }

    static void click(const char *name) { with<QAbstractButton>(name, &QAbstractButton::click); }

    static void type(const char *name, const char *text) {
        // Text goes in one character at a time, as from a keyboard, so that the field can refuse a
        // single character and keep the rest.
        with<QLineEdit>(name, [&](QLineEdit &field) {
            field.clear();
            for (const QChar c : QString(text)) field.insert(c);
        });
    }

    static void choose(const char *name, const char *label) {
        // Qt emits activated only for a choice made by the user, so selecting the entry from code
        // would not reach the editor. The signal is sent by hand instead.
        with<QComboBox>(name, [&](QComboBox &menu) { emit menu.activated(menu.findText(label)); });
    }

    static std::string chosen(const char *name) {
        std::string label;
        with<QComboBox>(name, [&](QComboBox &menu) { label = menu.currentText().toStdString(); });
        return label;
    }

    // Acts out a drag with Shift held, for which Qt proposes a move. The receiver must turn it
    // into a copy, or the program the files came from might delete them as moved.
    static void drop(QWidget &receiver, const std::vector<fs::path> &paths) {
        QList<QUrl> urls;
        for (const fs::path &path : paths) urls.append(QUrl::fromLocalFile(path.c_str()));
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter({}, Qt::CopyAction | Qt::MoveAction, &data, {}, Qt::ShiftModifier);
        QDropEvent drop({}, Qt::CopyAction | Qt::MoveAction, &data, {}, Qt::ShiftModifier);
        QApplication::sendEvent(&receiver, &enter);
        QApplication::sendEvent(&receiver, &drop);
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }

    static void drop_volumes(const std::vector<fs::path> &paths) {
        // An item view receives its drops through the viewport, not through the list widget
        // itself.
        with<QListWidget>("volumes", [&](QListWidget &list) { drop(*list.viewport(), paths); });
    }

    // Both the list on screen and the stored preferences must show the same names in the same
    // order. It polls because the two may change a little after the action that caused it.
    static bool disks_become(const std::vector<std::string> &names) {
        return eventually([&] {
            std::vector<std::string> shown;
            with<QListWidget>("volumes", [&](QListWidget &list) {
                for (int i = 0; i < list.count(); ++i) shown.push_back(list.item(i)->text().toStdString());
            });
            return shown == names && PrefsFindStrings("disk") == names;
        });
    }

    // Which of the network controls take input: the Ethernet box and the UDP port field.
    static std::pair<bool, bool> enabled_network_controls() {
        std::pair<bool, bool> enabled;
        with<QAbstractButton>("ether", [&](QAbstractButton &box) { enabled.first = box.isEnabled(); });
        with<QLineEdit>("udpport", [&](QLineEdit &field) { enabled.second = field.isEnabled(); });
        return enabled;
    }

    // The graphics controls of one display type or the other that show, each with its place in the window.
    static std::map<std::string, QPoint> shown_display_controls() {
        std::map<std::string, QPoint> shown;
        with<QWidget>("videotype", [&](QWidget &video_type) {
            QWidget *window = video_type.window();
            auto *tabs = window->findChild<QTabWidget *>();
            // A control on a hidden tab does not count as visible, so the tab that holds the
            // display type is brought to the front.
            for (int tab = 0; tab < tabs->count(); ++tab)
                if (tabs->widget(tab)->isAncestorOf(&video_type)) tabs->setCurrentIndex(tab);
            // Lets pending layout work finish, as positions read before it could be out of date.
            QApplication::sendPostedEvents();
            for (const char *name : {"frameskip", "screenmode", "width", "height"}) {
                const auto *control = window->findChild<QWidget *>(name);
                // Positions are relative to the window, so that controls with different parents
                // can be compared.
                if (control && control->isVisible()) shown[name] = control->mapTo(window, QPoint());
            }
        });
        return shown;
    }

    // Returns the settings file.
    std::string start() {
        // The file is read after the windows have closed, when the editor has finished saving.
        click("start");
        quit_all_windows();
        return read_file(file);
    }

    Scratch scratch;
    const fs::path file = scratch.setting("Vantor_prefs");
    BApplication application{"test"};
};

// Each round starts from the file that the one before it saved, so the choices build up. The
// stored text begins with a newline to match at the start of a line. A frameskip of 8 is 60 / 8 =
// 7.5 Hz.
TEST_F(Editor, EachChoiceIsStoredAndMarkedTheNextTime) {
    const struct {
        const char *menu, *label, *stored;
    } cases[] = {
        {"bootdriver", "CD-ROM", "\nbootdriver -62\n"},
        {"frameskip", "7.5 Hz", "\nframeskip 8\n"},
        {"modelid", "Quadra 900 (MacOS 8.x)", "\nmodelid 14\n"},
        {"cpu", "68020 with FPU", "\ncpu 2\nfpu true\n"},
        {"cpu", "68030", "\ncpu 3\nfpu false\n"},
        {"cpu", "68040", "\ncpu 4\nfpu true\n"},
        {"videotype", "Fullscreen", "\nscreen scr/0\n"},
        {"screenmode", "1024x768, 15 Bit", "\nscreen scr/20\n"},
    };
    open("");
    for (const auto &c : cases) {
        choose(c.menu, c.label);
        const std::string settings = start();
        EXPECT_THAT(settings, HasSubstr(c.stored));
        open(settings);
        EXPECT_EQ(chosen(c.menu), c.label);
    }
    // A 68040 without an FPU still shows as plain 68040, and a frameskip that no menu entry stands
    // for leaves the menu blank.
    open("cpu 4\nfpu false\nframeskip 1\n");
    EXPECT_EQ(chosen("cpu"), "68040");
    EXPECT_EQ(chosen("frameskip"), "");
}

// The result must begin with extfs, so the emptied ROM field leaves no line, and the ether line
// has to vanish as well. The byte 0xE9 is not valid UTF-8 here and must come through unchanged.
// The window size lacks a height and gains 384.
TEST_F(Editor, StartStoresTheFieldsWithinTheirLimits) {
    open("rom old\nextfs /caf\xE9\nscreen win/640\nether eth\n");
    type("rom", "");
    // The x is refused as it is typed. The number left is far too large for a port and is stored
    // as 65535.
    type("udpport", "99x999999999999999999999");
    click("ether");
    click("udptunnel");
    with<QSlider>("ramsize", [](QSlider &bar) {
        EXPECT_LE(bar.maximum(), 1024);
        // The slider counts megabytes and the file bytes: 24 * 1048576 = 25165824.
        bar.setValue(24);
    });
    const std::string settings = start();
    EXPECT_THAT(settings,
                testing::StartsWith("extfs /caf\xE9\nscreen win/640/384\nudptunnel true\nudpport 65535\nboot"));
    EXPECT_THAT(settings, HasSubstr("\nramsize 25165824\n"));
}

TEST_F(Editor, TheTunnelTakesTheEthernetBoxsInputAndGivesItToThePortField) {
    // The first value is the Ethernet box and the second the port field. Just one of the two takes
    // input at a time, both after a click and when the tunnel comes from the settings.
    constexpr std::pair ETHERNET{true, false}, TUNNEL{false, true};
    open("");
    EXPECT_TRUE(eventually([&] { return enabled_network_controls() == ETHERNET; }));
    click("udptunnel");
    EXPECT_TRUE(eventually([&] { return enabled_network_controls() == TUNNEL; }));
    click("udptunnel");
    EXPECT_TRUE(eventually([&] { return enabled_network_controls() == ETHERNET; }));
    open("udptunnel true\n");
    EXPECT_TRUE(eventually([&] { return enabled_network_controls() == TUNNEL; }));
}

TEST_F(Editor, TheScreenModeTakesThePlaceOfTheWindowsControlsInFullScreen) {
    open("screen win/640/480\n");
    std::map<std::string, QPoint> window_controls;
    // The assignment inside the condition keeps the last reading, so the positions compared later
    // come from a layout that already showed all three controls.
    ASSERT_TRUE(eventually([&] { return (window_controls = shown_display_controls()).size() == 3; }));
    ASSERT_THAT(window_controls,
                testing::ElementsAre(testing::Key("frameskip"), testing::Key("height"), testing::Key("width")));
    // The screen mode must appear exactly where the frame skip was. Comparing whole maps also
    // proves that none of the window's controls remain.
    const std::map<std::string, QPoint> full_screen_controls = {{"screenmode", window_controls["frameskip"]}};

    choose("videotype", "Fullscreen");
    EXPECT_TRUE(eventually([&] { return shown_display_controls() == full_screen_controls; }));
    choose("videotype", "Window");
    EXPECT_TRUE(eventually([&] { return shown_display_controls() == window_controls; }));
    open("screen scr/20\n");
    EXPECT_TRUE(eventually([&] { return shown_display_controls() == full_screen_controls; }));
}

// A star before the path is a mark that a double click sets or clears: row 2 loses its star and
// row 1 gains one.
TEST_F(Editor, VolumesAreToggledAndRemoved) {
    open("disk /a\ndisk /b\ndisk */c\n");
    const auto double_click = [](int row) {
        with<QListWidget>("volumes", [&](QListWidget &list) {
            list.setCurrentRow(row);
            emit list.itemDoubleClicked(list.currentItem());
        });
    };
    double_click(2);
    ASSERT_TRUE(disks_become({"/a", "/b", "/c"}));
    double_click(1);
    ASSERT_TRUE(disks_become({"/a", "*/b", "/c"}));
    // The next one moves into the selection, but never the one before.
    click("remove_volume");
    ASSERT_TRUE(disks_become({"/a", "/c"}));
    click("remove_volume");
    ASSERT_TRUE(disks_become({"/a"}));
    // After /c is removed, only the entry before it remains and nothing is selected, so this click
    // must do nothing and /a is still there at the end.
    click("remove_volume");
    EXPECT_THAT(start(), testing::StartsWith("disk /a\n"));
}

// The volume list refuses a plain folder and a missing file, and takes the link as the image it
// points to. That leaves one entry from three paths.
TEST_F(Editor, DropsAreTakenOnlyWhereTheyFit) {
    const fs::path image = write_file(scratch / "folder/image", ""), folder = image.parent_path();
    fs::create_symlink(image, scratch / "link");
    open("");
    drop_volumes({folder, scratch / "missing", scratch / "link"});
    EXPECT_TRUE(disks_become({image}));

    // Each path is dropped on both fields. The folder field keeps just the folder. The ROM field
    // takes the image, ignores the folder and then gets the link, which must be stored as the
    // image again.
    for (const fs::path &path : {image, folder, scratch / "link"}) {
        for (const char *name : {"extfs", "rom"}) with<QLineEdit>(name, [&](QLineEdit &field) { drop(field, {path}); });
    }
    start();
    EXPECT_EQ(PrefsFindString("extfs"), folder);
    EXPECT_EQ(PrefsFindString("rom"), image);
}

TEST_F(Editor, AFolderAddsItsDeviceOnlyAsTheMountPointOfAnHfsOrRemovableVolume) {
    // The stick borrows the null device's number, 1:3, to have an entry of its own under /sys.
    fs::create_symlink("/dev/null", scratch / "dev/stick");
    write_file(scratch / "sys/dev/block/1:3/removable", "1\n");
    const struct {
        fs::path folder;
        std::string device, file_system;
    } mounts[] = {
        {"/", "/dev/stick", "ext4"},
        {scratch / "home", "/dev/system", "ext4"},
        {scratch / "media/mac", "/dev/partition", "hfs"},
        {scratch / "media/usb", "/dev/stick", "vfat"},
    };
    // A folder inside a mounted volume and a folder above one are not mount points, so neither
    // adds a device.
    std::vector<fs::path> folders = {scratch / "media/mac/inside", scratch / "media"};
    std::string table;
    for (const auto &[folder, device, file_system] : mounts) {
        table += device + ' ' + folder.string() + ' ' + file_system + " rw 0 0\n";
        // The root is dropped before the two media folders and lies on the removable stick. Had it
        // been accepted, /dev/stick would come first in the list, so the expected order shows that
        // it was refused. The home folder fails because its volume is neither HFS nor removable.
        folders.push_back(folder);
    }
    for (const fs::path &folder : folders) fs::create_directories(folder);
    write_file(scratch / "proc/self/mounts", table);

    open("");
    drop_volumes(folders);
    // The list takes a drop as a message of its own, which may come after a click made at once.
    EXPECT_TRUE(disks_become({"/dev/partition", "/dev/stick"}));
    EXPECT_THAT(start(), testing::StartsWith("disk /dev/partition\ndisk /dev/stick\n"));
}

// Answering no must lead back to the same file panel. Answering yes goes on to a size that cannot
// fit, which must end in a warning, with no disk added and the old file whole.
TEST_F(Editor, CreatingAsksBeforeItReplacesAndWarnsOfASizeTooLarge) {
    const fs::path path = write_file(scratch / "old", "precious");
    open("nogui true\n");
    click("create_volume");
    // Held as a QDialog because accept() is public there but protected in QFileDialog.
    QDialog *panel = front_dialog<QFileDialog>();
    ASSERT_TRUE(panel);
    on_window_thread([&] { panel->findChild<QLineEdit *>("fileNameEdit")->setText(path.c_str()); });

    const auto create = [&](const char *megabytes, QMessageBox::StandardButton answer) {
        type("hardfile_size", megabytes);
        // Posted rather than run and waited for: accept() does not return until the question it
        // raises has been answered, which happens further down in this function.
        post_to_window_thread([panel] { panel->accept(); });
        QMessageBox *question = front_dialog<QMessageBox>();
        ASSERT_TRUE(question);
        on_window_thread([&] { question->button(answer)->click(); });
    };
    const std::string output = output_of([&] {
        create("1", QMessageBox::No);
        // Waits until the question has gone and the panel is in front again, as the next attempt
        // needs it there.
        ASSERT_EQ(front_dialog<QFileDialog>(), panel);
        create("99999999999", QMessageBox::Yes);
        ASSERT_TRUE(eventually([&] {
            bool hidden = false;
            on_window_thread([&] { hidden = panel->isHidden(); });
            return hidden;
        }));
        EXPECT_THAT(start(), testing::Not(HasSubstr("disk")));
    });
    EXPECT_EQ(output, "WARNING: Cannot create hardfile (No space left on device).\n");
    EXPECT_EQ(read_file(path), "precious");
}

TEST_F(Editor, NothingIsClippedInALargeFont) {
    ASSERT_TRUE(display_available());
    // Set before the editor opens, so that its layout is worked out with the large font from the
    // start.
    on_window_thread([] { QApplication::setFont(QFont(QApplication::font().family(), 30)); });
    open("");
    with<QWidget>("start", [](QWidget &button) {
        auto *tabs = button.window()->findChild<QTabWidget *>();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            QApplication::sendPostedEvents();
            for (const QWidget *widget : button.window()->findChildren<QWidget *>()) {
                if (!widget->isVisible()) continue;
                SCOPED_TRACE(widget->metaObject()->className() + (" on tab " + std::to_string(tab)));
                // Growing the size to the minimum hint changes nothing only if the widget is
                // already large enough in both directions.
                EXPECT_TRUE(widget->size().expandedTo(widget->minimumSizeHint()) == widget->size());
                // A widget may also be cut off by its parent, even when its own size is
                // sufficient.
                EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()));
            }
        }
    });
}

// INT32_MAX megabytes find no space, and 2 megabytes break the limit of one. After both failures
// the old contents are intact and the folder holds a single entry, so no partial file was left
// behind.
TEST(Hardfile, AFailureLeavesTheOldFileAndNoOther) {
    const Scratch scratch;
    const fs::path path = write_file(scratch / "disks/old", "precious");
    EXPECT_EQ(create_hardfile(path, INT32_MAX), std::errc::no_space_on_device);

    {
        const Limit full_disk(RLIMIT_FSIZE, 1 << 20);
        EXPECT_EQ(create_hardfile(path, 2), std::errc::file_too_large);
    }
    EXPECT_EQ(read_file(path), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "disks"), {}), 1);

    // The result is an error code, so false means success. The old file is replaced by zeros: 2
    // gives 2097152 bytes, and 0 gives an empty file.
    for (const int megabytes : {2, 0}) {
        EXPECT_FALSE(create_hardfile(path, megabytes));
        EXPECT_TRUE(read_file(path) == std::string(megabytes << 20, '\0'));
    }
}

}  // namespace
