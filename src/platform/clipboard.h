// The desktop's clipboard, and the text encoding that it expects.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct BClipboard {
    // Replaces the contents, from any thread. False without a display.
    bool Commit(const std::string &mime_type, std::string_view data) const;
};
constexpr BClipboard be_clipboard;

// From Mac Roman. A character that has no equivalent becomes `substitute`.
std::optional<std::string> convert_to_utf8(std::string_view text, char substitute);
