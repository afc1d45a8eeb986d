/*
 * Builds the program's name, version and a short notice in a fixed buffer and shows them in an
 * alert with a single OK button.
 */
#include <cstdio>

#include "alerts.h"
#include "main.h"
#include "platform/alert.h"

void ShowAboutWindow() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "Vantor\n"
                  "Version %d.%d\n"
                  "\n"
                  "An emulator of the 68k Macintosh.\n"
                  "No ROM or Mac OS comes with it.",
                  VERSION_MAJOR, VERSION_MINOR);
    BAlert{.title = "", .text = text, .buttons = {GetString(STR_OK)}, .heading_size = 24}.Go();
}
