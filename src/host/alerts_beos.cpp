#include "alerts.h"

#include <cstdio>

#include "platform/alert.h"
#include "prefs.h"
#include "video.h"

namespace {

std::string alert_text(StringId frame, const std::string &message) {
    constexpr size_t longest = 255;
    return FormatString(frame, message.c_str()).substr(0, longest);
}

int show_warning(const std::string &text, std::vector<std::string> buttons) {
    return BAlert{GetString(STR_WARNING_ALERT_TITLE), alert_text(STR_WARNING_ALERT_TEXT, text), std::move(buttons)}
        .Go();
}

}  // namespace

void ErrorAlert(const std::string &text) {
    if (PrefsFindBool("nogui")) {
        std::printf(GetString(STR_ERROR_LINE), text.c_str());
        return;
    }
    VideoQuitFullScreen();
    const BAlert alert{
        .title = GetString(STR_ERROR_ALERT_TITLE),
        .text = alert_text(STR_ERROR_ALERT_TEXT, text),
        .buttons = {GetString(STR_QUIT)},
        .kind = BAlert::Kind::stop,
    };
    alert.Go();
}

void WarningAlert(const std::string &text) {
    if (PrefsFindBool("nogui")) {
        std::printf(GetString(STR_WARNING_LINE), text.c_str());
        return;
    }
    show_warning(text, {GetString(STR_OK)});
}

bool ChoiceAlert(const std::string &text, const std::string &positive, const std::string &negative) {
    return show_warning(text, {positive, negative}) == 0;
}
