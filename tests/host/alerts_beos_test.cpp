/*
 * Shows alerts as printed lines and as windows, and checks their text, their keys and their
 * results. An alert holds its caller until it is closed, so the tests show it through std::async
 * and close it from their own thread, by keys on a virtual display or by a click on the message
 * box. Windows appear once "nogui" is off, which has to be set before the alert.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <future>

#include "alerts.h"
#include "platform/window_server.h"
#include "prefs.h"
#include "support/test_mac.h"
#include "support/virtual_display.h"

namespace {

TEST(Alerts, WithNoguiErrorsAndWarningsArePrinted) {
    const TestMac mac;
    // The "%s" has to come out as it is, so the text must not serve as a format.
    EXPECT_EQ(output_of([] { ErrorAlert("100%s"); }), "ERROR: 100%s\n");
    EXPECT_EQ(output_of([] { WarningAlert(STR_SHARED_FOLDER); }), "WARNING: BeOS Root\n");
}

TEST(Alerts, AppearFromAnyThreadAndWaitToBeClosed) {
    const VirtualDisplay &display = lasting_display();
    ASSERT_TRUE(display_available());
    PrefsReplaceBool("nogui", false);

    const auto ask = [] { return ChoiceAlert("Sure?", "Yes", "No"); };
    // Alerts that return nothing get the result true, to fit the same table as a choice.
    const auto always = [](auto show) { return [show] { return show(), true; }; };
    const struct {
        std::function<bool()> show;
        std::string title;
        std::vector<std::string> keys;
        bool result;
    } cases[] = {
        {always([] { ErrorAlert(std::string(300, 'x')); }), "Vantor Error", {"Return"}, true},
        {always([] { on_window_thread([] { WarningAlert(STR_RAM_TOO_SMALL); }); }), "Vantor Warning", {"Escape"}, true},
        {ask, "Vantor Warning", {"Return"}, true},
        {ask, "Vantor Warning", {"Tab", "space"}, false},
        {ask, "Vantor Warning", {"Escape"}, false},
        // An alert without a title shows the name of the program.
        {always(ShowAboutWindow), "core_tests", {"Return"}, true},
    };
    for (const auto &alert : cases) {
        std::future<bool> result = std::async(std::launch::async, alert.show);
        ASSERT_NE(display.focus_window(alert.title), "") << alert.title;
        // The window is up but no key was sent, so the call must still be waiting.
        EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        for (const std::string &key : alert.keys) display.xdotool({"key", key});
        EXPECT_EQ(result.get(), alert.result) << alert.title << ", " << alert.keys[0];
        // The next alert may have the same title, and its search could find this window if it were
        // still there.
        EXPECT_TRUE(eventually([&] { return !display.has_window(alert.title); }));
    }
}

TEST(Alerts, ATextIsCutTo255CharactersWithItsFrame) {
    const TestMac mac;
    ASSERT_TRUE(display_available());
    PrefsReplaceBool("nogui", false);

    const auto shown_text = [](const std::function<void()> &show) {
        std::future<void> closed = std::async(std::launch::async, show);
        QMessageBox *box = nullptr;
        eventually([&] {
            // Widgets may be touched on Qt's own thread alone, hence the detour; the cast gives
            // null until a message box is up, and the search goes on.
            on_window_thread([&] { box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); });
            return box;
        });
        std::string text;
        if (box) {
            on_window_thread([&] {
                text = box->text().toStdString();
                box->buttons().first()->click();
            });
        }
        closed.get();
        return text;
    };
    const struct {
        std::function<void(const std::string &)> show;
        std::string frame;
    } alerts[] = {
        {[](const std::string &text) { ErrorAlert(text); }, "Vantor error:\n"},
        {[](const std::string &text) { WarningAlert(text); }, "Vantor warning:\n"},
        {[](const std::string &text) { ChoiceAlert(text, "Yes", "No"); }, "Vantor warning:\n"},
    };
    // The numbers make each part of the text different, so a cut at the wrong place shows.
    std::string words;
    while (words.size() < 300) words += "word" + std::to_string(words.size()) + ' ';
    for (const auto &[show, frame] : alerts) {
        // The length counts the frame: "Vantor error:" and its line break take 14 characters,
        // which leaves 241 for the message.
        for (const size_t length : {254, 255, 256, 300}) {
            const std::string message = words.substr(0, length - frame.size());
            EXPECT_EQ(shown_text([&] { show(message); }), (frame + message).substr(0, 255)) << frame << length;
        }
        // A character that would be cut in two is left out whole.
        for (const std::string character : {"\u00e9", "\u20ac", "\U0001F600"}) {
            // The character starts after 254 bytes and takes two, three or four, so a plain cut at
            // 255 would keep its first byte. The text ends at 254 instead.
            const std::string message = std::string(254 - frame.size(), 'x') + character + "tail";
            EXPECT_EQ(shown_text([&] { show(message); }), frame + std::string(254 - frame.size(), 'x')) << character;
        }
    }
}

}  // namespace
