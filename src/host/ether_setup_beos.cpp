// Finding the network add-on, and adding it to the host's network settings if the user agrees.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "alerts.h"
#include "ether.h"
#include "platform/files.h"
#include "platform/network.h"
#include "platform/thread.h"

namespace {

namespace fs = std::filesystem;

const std::string ADDON = "quill_net";
constexpr bigtime_t QUIT_INTERVAL = 500'000;
constexpr int QUIT_REQUESTS = 10;

// Each with its line break, where it has one.
using Lines = std::vector<std::string>;

bool contains(const std::string &line, const std::string &text) { return line.find(text) != std::string::npos; }
// The two words may stand anywhere in the line, so the name is found among other protocols too.
bool lists_addon(const std::string &line) { return contains(line, "PROTOCOLS") && contains(line, ADDON); }

// Nothing unless the file could be read to its end.
std::optional<Lines> read_lines() {
    const auto text = read_network_settings();
    if (!text) return {};
    Lines lines;
    for (size_t start = 0; start < text->size();) {
        // With no line break left, the last index is the smaller value and the piece runs to the
        // end of the text: "a\nb" gives "a\n" and "b".
        const size_t end = std::min(text->find('\n', start), text->size() - 1) + 1;
        lines.push_back(text->substr(start, end - start));
        start = end;
    }
    return lines;
}

// The add-on joins the protocols of the GLOBAL section.
std::string with_addon(const Lines &lines) {
    const std::string new_line = "\tPROTOCOLS = " + ADDON + "\n";
    std::string text;
    bool past_global = false, done = false;
    for (std::string line : lines) {
        if (!past_global) {
            past_global = contains(line, "GLOBAL:");
        } else if (!done && contains(line, "PROTOCOLS")) {
            // The break comes off first so that the name lands on the same line: "PROTOCOLS = x"
            // becomes "PROTOCOLS = x quill_net".
            if (line.ends_with('\n')) line.pop_back();
            line += " " + ADDON + "\n";
            done = true;
        } else if (!done && line.size() > 2 && line[line.size() - 2] == ':') {
            // A line ending in a colon opens the next section, so the new line has to go in before
            // it.
            text += new_line;
            done = true;
        }
        text += line;
    }
    if (done) return text;
    // No line above took the add-on, so it goes last, on a line of its own.
    return text + (text.empty() || text.ends_with('\n') ? "" : "\n") + new_line;
}

// The old settings stay behind as "network.orig".
bool replace_settings(const fs::path &settings, const std::string &text) {
    const fs::path copy = settings.string() + ".2", original = settings.string() + ".orig";
    // The new text is written under another name first, so a failure here leaves the settings in
    // place.
    if (!replace_file(copy, text)) return false;
    std::error_code ignored;
    fs::permissions(copy, fs::status(settings, ignored).permissions(), ignored);
    if (std::rename(settings.c_str(), original.c_str()) != 0) return false;
    if (std::rename(copy.c_str(), settings.c_str()) == 0) return true;
    // The new file could not take the name, so the old one gets it back.
    fs::rename(original, settings, ignored);
    return false;
}

// Asks up to ten times, half a second apart, so it can block for about five seconds. A server that
// still runs after that is left alone, and the script is not started.
void restart_server() {
    for (int request = 0; request < QUIT_REQUESTS && net_server_running(); request++) {
        ask_net_server_to_quit();
        snooze(QUIT_INTERVAL);
    }
    if (!net_server_running()) run_netscript();
}

}  // namespace

void ether_install_addon() {
    const fs::path settings = network_settings_path();
    const auto lines = read_lines();
    if (!lines || !replace_settings(settings, with_addon(*lines))) return std::perror(settings.c_str());
    restart_server();
}

// Succeeds once the server has the add-on loaded, whatever the settings say. The user is asked
// only if the settings could be read and do not list it; a refusal ends the search without a
// warning.
bool ether_find_addon() {
    if (net_server_has_image(ADDON)) return true;

    const auto lines = read_lines();
    if (!lines) {
        std::perror(network_settings_path().c_str());
    } else if (std::ranges::none_of(*lines, lists_addon)) {
        if (!ChoiceAlert(GetString(STR_NET_RESTART_QUESTION), GetString(STR_OK), GetString(STR_CANCEL))) return false;
        ether_install_addon();
    }

    // Asked again, as the installation may have restarted the server in the meantime.
    if (net_server_has_image(ADDON)) return true;
    WarningAlert(STR_ADDON_MISSING);
    return false;
}
