// The keys that the settings store accepts, and their defaults.
#pragma once

#include <span>
#include <string>
#include <string_view>

enum PrefsType { TYPE_STRING, TYPE_BOOLEAN, TYPE_INT32 };

struct prefs_desc {
    const char *name;
    PrefsType type;
    bool multiple;
    const char *help;
};

// In the order of the settings file.
extern const std::span<const prefs_desc> common_prefs_items;
extern const std::span<const prefs_desc> platform_prefs_items;

// Null for an unknown key.
const prefs_desc *find_prefs_desc(std::string_view name);

void AddPrefsDefaults();
void AddPlatformPrefsDefaults();

// The store as the text of a settings file, and back.
std::string PrefsToText();
void PrefsFromText(std::string_view text);
