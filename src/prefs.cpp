#include "prefs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <variant>

#include "prefs_items.h"

namespace {

// The alternatives stand in the order of PrefsType.
using Value = std::variant<std::string, bool, int32_t>;

struct prefs_node {
    std::string name;
    Value data;
};

// The window's menu changes a setting while the Mac's drivers read others.
std::mutex store_mutex;
std::vector<prefs_node> the_prefs;

template <typename T>
T *find_item(std::string_view name, int index) {
    for (prefs_node &item : the_prefs) {
        T *value = std::get_if<T>(&item.data);
        if (value && item.name == name && index-- == 0) return value;
    }
    return nullptr;
}

template <typename T>
std::optional<T> find(std::string_view name, int index = 0) {
    const std::lock_guard lock(store_mutex);
    const T *value = find_item<T>(name, index);
    return value ? std::optional(*value) : std::nullopt;
}

void add(std::string_view name, Value value) {
    const std::lock_guard lock(store_mutex);
    the_prefs.push_back({std::string(name), std::move(value)});
}

template <typename T>
void replace(std::string_view name, T value, int index = 0) {
    const std::lock_guard lock(store_mutex);
    if (T *old = find_item<T>(name, index)) {
        *old = std::move(value);
    } else {
        the_prefs.push_back({std::string(name), std::move(value)});
    }
}

// Leading decimal digits; a number too large for 32 bits stops at the limit.
int32_t parse_int32(std::string_view text) {
    using Limits = std::numeric_limits<int32_t>;
    return std::clamp<long long>(std::strtoll(std::string(text).c_str(), nullptr, 10), Limits::min(), Limits::max());
}

void set_from_text(const prefs_desc &key, std::string_view text) {
    switch (key.type) {
    case TYPE_STRING: return key.multiple ? PrefsAddString(key.name, text) : PrefsReplaceString(key.name, text);
    case TYPE_BOOLEAN: return PrefsReplaceBool(key.name, text == "true");
    case TYPE_INT32: return PrefsReplaceInt32(key.name, parse_int32(text));
    }
}

std::vector<std::string> values_as_text(const prefs_desc &key) {
    if (key.type == TYPE_BOOLEAN) return {PrefsFindBool(key.name) ? "true" : "false"};
    if (key.type == TYPE_INT32) return {std::to_string(PrefsFindInt32(key.name))};
    return PrefsFindStrings(key.name);
}

void read_line(std::string_view line) {
    if (line.starts_with('#') || line.starts_with(';')) return;

    constexpr std::string_view whitespace = " \t\n\v\f\r";
    const std::string name(line.substr(0, line.find_first_of(whitespace)));
    const size_t value_start = std::min(line.find_first_not_of(whitespace, name.size()), line.size());
    if (const prefs_desc *key = find_prefs_desc(name)) {
        set_from_text(*key, line.substr(value_start));
    } else {
        std::printf("WARNING: Unknown preferences keyword '%s'\n", name.c_str());
    }
}

void set_from_option(const prefs_desc &key, const char *option, std::string_view value) {
    if (key.type != TYPE_BOOLEAN) return set_from_text(key, value);
    if (value == "true" || value == "on" || value == "yes") return PrefsReplaceBool(key.name, true);
    if (value == "false" || value == "off" || value == "no") return PrefsReplaceBool(key.name, false);
    std::fprintf(stderr, "Value for option '%s' must be 'true' or 'false'\n", option);
}

void take_options(int &argc, char **argv) {
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const prefs_desc *key = argument.starts_with("--") ? find_prefs_desc(argument.substr(2)) : nullptr;
        if (!key) {
            argv[kept++] = argv[i];
        } else if (i + 1 == argc) {
            std::fprintf(stderr, "Option '%s' must be followed by a value\n", argv[i]);
        } else {
            set_from_option(*key, argv[i], argv[i + 1]);
            ++i;
        }
    }
    argc = kept;
}

void print_options(std::span<const prefs_desc> table) {
    constexpr const char *type_names[] = {"STRING", "BOOL", "NUMBER"};
    for (const prefs_desc &key : table) {
        const std::vector<std::string> values = values_as_text(key);
        std::printf("  --%s %s\n    %s [default=%s]\n", key.name, type_names[key.type], key.help,
                    values.empty() ? "none" : values[0].c_str());
    }
}

}  // namespace

void PrefsInit(int &argc, char **&argv) {
    AddPrefsDefaults();
    AddPlatformPrefsDefaults();
    LoadPrefs();
    take_options(argc, argv);
}

void PrefsExit() {
    const std::lock_guard lock(store_mutex);
    the_prefs.clear();
}

void PrefsPrintUsage() {
    std::printf("\nGeneral options:\n");
    print_options(common_prefs_items);
    std::printf("\nPlatform-specific options:\n");
    print_options(platform_prefs_items);
}

void PrefsAddString(std::string_view name, std::string_view text) { add(name, std::string(text)); }
void PrefsAddBool(std::string_view name, bool value) { add(name, value); }
void PrefsAddInt32(std::string_view name, int32_t value) { add(name, value); }

void PrefsReplaceString(std::string_view name, std::string_view text, int index) {
    replace(name, std::string(text), index);
}
void PrefsReplaceBool(std::string_view name, bool value) { replace(name, value); }
void PrefsReplaceInt32(std::string_view name, int32_t value) { replace(name, value); }

std::optional<std::string> PrefsFindString(std::string_view name, int index) { return find<std::string>(name, index); }
bool PrefsFindBool(std::string_view name) { return find<bool>(name).value_or(false); }
int32_t PrefsFindInt32(std::string_view name) { return find<int32_t>(name).value_or(0); }

std::vector<std::string> PrefsFindStrings(std::string_view name) {
    std::vector<std::string> texts;
    while (const auto text = PrefsFindString(name, texts.size())) texts.push_back(*text);
    return texts;
}

void PrefsRemoveItem(std::string_view name, int index) {
    const std::lock_guard lock(store_mutex);
    for (auto item = the_prefs.begin(); item != the_prefs.end(); ++item) {
        if (item->name == name && index-- == 0) {
            the_prefs.erase(item);
            return;
        }
    }
}

std::string PrefsToText() {
    std::string text;
    for (const auto table : {common_prefs_items, platform_prefs_items}) {
        for (const prefs_desc &key : table) {
            for (const std::string &value : values_as_text(key)) {
                // What follows a line break would be read back as another key.
                if (value.find('\n') == std::string::npos) {
                    text += key.name + (' ' + value + '\n');
                } else {
                    std::printf("WARNING: A value of '%s' holds a line break and is not saved\n", key.name);
                }
            }
        }
    }
    return text;
}

void PrefsFromText(std::string_view text) {
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        read_line(line);
        text.remove_prefix(std::min(line.size() + 1, text.size()));
    }
}
