/*
 * Passes text that the Mac puts on its scrap to the host clipboard, as text/plain. Other types,
 * empty scraps and unreadable memory are ignored. ClipInit reads the preference that turns the
 * character conversion off.
 */
#include <algorithm>
#include <cstdio>

#include "clip.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "platform/clipboard.h"
#include "prefs.h"

namespace {

constexpr char SUBSTITUTE = 0x1A;

bool no_clip_conversion;

}  // namespace

void ClipInit() { no_clip_conversion = PrefsFindBool("noclipconversion"); }

void ClipExit() {}

void PutScrap(uint32_t type, uint32_t data, int32_t length) {
    std::printf("PutScrap type %08x, data %08x, length %d\n", type, data, length);
    if (length < 1 || type != fourcc("TEXT")) return;
    const auto bytes = mac_readable(data, length);
    if (!bytes) return;
    std::puts(" clipping TEXT");

    // The line breaks are changed in a copy, so the Mac's own data stays as it is.
    std::string mac_text(bytes->begin(), bytes->end());
    std::ranges::replace(mac_text, '\r', '\n');
    if (const auto text = no_clip_conversion ? mac_text : convert_to_utf8(mac_text, SUBSTITUTE))
        be_clipboard.Commit("text/plain", *text);
}
