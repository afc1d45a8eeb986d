/*
 * Puts errors, warnings and two-way questions before the user. Warnings and questions share one
 * helper that passes back the result of the alert, while an error builds its own alert of the stop
 * kind. With the "nogui" preference, errors and warnings become a line on standard output.
 */
#include "alerts.h"

#include <cstdint>
#include <cstdio>

#include "platform/alert.h"
#include "prefs.h"
#include "video.h"

namespace {

// The text is cut to 255 bytes, and further back to the start of a character, so that a long path never ends in half
// of one.
std::string alert_text(StringId frame, const std::string &message) {
    constexpr size_t longest = 255;
    std::string text = FormatString(frame, message.c_str());
    if (text.size() <= longest) return text;
    // Byte 255 is the first to be dropped. If a three-byte character fills bytes 254 to 256, the
    // cut moves back once and 254 bytes remain.
    size_t end = longest;
    const auto continues = [&](size_t at) { return (uint8_t(text[at]) & 0xC0) == 0x80; };
    while (end > 0 && continues(end)) --end;
    return text.substr(0, end);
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
    // The positive button is first in the list, so its index is 0.
    return show_warning(text, {positive, negative}) == 0;
}
