#include <gtest/gtest.h>

#include <future>

#include "alerts.h"
#include "platform/window_server.h"
#include "prefs.h"
#include "support/test_mac.h"
#include "support/virtual_display.h"

namespace {

TEST(Alerts, WithNoguiErrorsAndWarningsArePrinted) {
    const TestMac mac;
    EXPECT_EQ(output_of([] { ErrorAlert("100%s"); }), "ERROR: 100%s\n");
    EXPECT_EQ(output_of([] { WarningAlert(STR_SHARED_FOLDER); }), "WARNING: BeOS Root\n");
}

TEST(Alerts, AppearFromAnyThreadAndWaitToBeClosed) {
    const VirtualDisplay &display = lasting_display();
    ASSERT_TRUE(display_available());
    PrefsReplaceBool("nogui", false);

    const auto ask = [] { return ChoiceAlert("Sure?", "Yes", "No"); };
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
        EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        for (const std::string &key : alert.keys) display.xdotool({"key", key});
        EXPECT_EQ(result.get(), alert.result) << alert.title << ", " << alert.keys[0];
        EXPECT_TRUE(eventually([&] { return !display.has_window(alert.title); }));
    }
}

}  // namespace
