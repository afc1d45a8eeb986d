// The settings store: typed items found by key. Any thread may use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Defaults, then the settings file, then any "--key value" pairs, which are taken off the list.
void PrefsInit(int &argc, char **&argv);
void PrefsExit();
void PrefsPrintUsage();

void LoadPrefs();
void SavePrefs();

void PrefsAddString(std::string_view name, std::string_view text);
void PrefsAddBool(std::string_view name, bool value);
void PrefsAddInt32(std::string_view name, int32_t value);

// Each appends an item where there is none to replace.
void PrefsReplaceString(std::string_view name, std::string_view text, int index = 0);
void PrefsReplaceBool(std::string_view name, bool value);
void PrefsReplaceInt32(std::string_view name, int32_t value);

std::optional<std::string> PrefsFindString(std::string_view name, int index = 0);
std::vector<std::string> PrefsFindStrings(std::string_view name);
bool PrefsFindBool(std::string_view name);
int32_t PrefsFindInt32(std::string_view name);

void PrefsRemoveItem(std::string_view name, int index = 0);
