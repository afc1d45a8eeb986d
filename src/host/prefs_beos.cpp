// Where the settings live on this host.

#include "host/settings_file.h"
#include "platform/host_names.h"
#include "prefs.h"
#include "prefs_items.h"

namespace {

constexpr prefs_desc platform_keys[] = {
    {"powerrom", TYPE_STRING, false, "path of PowerMac ROM"},
};

// Set by LoadPrefs, which therefore has to run before SavePrefs.
std::filesystem::path prefs_path;

}  // namespace

constinit const std::span<const prefs_desc> platform_prefs_items = platform_keys;

void AddPlatformPrefsDefaults() { PrefsReplaceString("extfs", "/boot"); }

void LoadPrefs() {
    prefs_path = user_settings_directory() / "Vantor_prefs";
    std::error_code error;
    // Settings are written afresh only if nothing bears the name. A file that exists but cannot be
    // read is left as it is, and so is a dangling link, because symlink_status does not follow it.
    if (const auto text = load_settings_file(prefs_path)) {
        PrefsFromText(*text);
    } else if (symlink_status(prefs_path, error).type() == std::filesystem::file_type::not_found) {
        SavePrefs();
    }
}

void SavePrefs() { save_settings_file(prefs_path, PrefsToText()); }
