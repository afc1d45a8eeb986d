#include "platform/internal/key_repeat.h"

#include <QGuiApplication>

// Last, because its macros take names that Qt uses.
#include <X11/XKBlib.h>

bool repeat_keys_without_releases() {
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11->display() && XkbSetDetectableAutoRepeat(x11->display(), True, nullptr);
}
