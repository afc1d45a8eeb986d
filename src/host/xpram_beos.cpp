// Where the parameter RAM lives on this host.

#include <algorithm>

#include "host/settings_file.h"
#include "platform/host_names.h"
#include "xpram.h"

namespace {

// Empty until the file was loaded or deleted: a quit from the settings editor must not overwrite it with zeros.
std::filesystem::path xpram_path;

void set_xpram_path() { xpram_path = user_settings_directory() / "Vantor_XPRAM"; }

}  // namespace

void LoadXPRAM() {
    set_xpram_path();
    const std::string bytes = load_settings_head(xpram_path, XPRAM_SIZE).value_or("");
    std::ranges::copy(bytes, XPRAM.begin());
}

void SaveXPRAM() {
    if (xpram_path.empty()) return;
    const XPRAMImage image = xpram_snapshot();
    save_settings_file(xpram_path, std::string(image.begin(), image.end()));
}

void ZapPRAM() {
    set_xpram_path();
    std::error_code ignored;
    std::filesystem::remove(xpram_path, ignored);
}
