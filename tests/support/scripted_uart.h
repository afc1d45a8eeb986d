// Stands behind the serial ports' control calls, and adds what a pseudo-terminal lacks: modem lines, framing, a top
// speed and a queue of bytes that are on their way out.
#pragma once

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <utility>

#include "platform/serial_port.h"

class ScriptedUart {
public:
    ~ScriptedUart() { BSerialPort::control_call = real_call; }

    termios2 settings{};
    speed_t top_speed = 230400;
    int lines = 0;
    int dtr_drops = 0;
    int unsent = 0, sent_per_look = 1, unsent_when_dtr_dropped = 0;

private:
    int control(int fd, unsigned long request, void *argument) {
        const auto number = static_cast<int *>(argument);
        switch (request) {
        case TIOCMGET: *number = lines; return 0;
        case TIOCMBIS: lines |= *number; return 0;
        case TIOCMBIC:
            if (lines & *number & TIOCM_DTR) dtr_drops++, unsent_when_dtr_dropped = unsent;
            lines &= ~*number;
            return 0;
        case TIOCOUTQ: *number = unsent -= unsent ? sent_per_look : 0; return 0;
        case TCFLSH:
            if (intptr_t(argument) == TCOFLUSH) unsent = 0;
            break;
        case TCSETS2:
            if (static_cast<termios2 *>(argument)->c_ospeed > top_speed) return 0;
            settings = *static_cast<termios2 *>(argument);
            break;
        }
        return real_call(fd, request, argument);
    }

    const decltype(BSerialPort::control_call) real_call =
        std::exchange(BSerialPort::control_call, [this](auto... arguments) { return control(arguments...); });
};
