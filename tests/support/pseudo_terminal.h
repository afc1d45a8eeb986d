// The far end of a serial line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

class PseudoTerminal {
public:
    static constexpr int STALLED_MS = 60'000;

    PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    ~PseudoTerminal();

    // Each gives up when the line stalls: the test then fails on what is missing.
    void send(std::string_view bytes) const;
    std::string receive(size_t count, int milliseconds = STALLED_MS) const;

    // Like an adapter that is unplugged.
    void hang_up();

    // What to open as a serial port. It is a link that goes with the line: Linux gives the terminal's own name to
    // the next one that anybody opens, and a Mac may open its port again at any time.
    std::string path;

private:
    Descriptor master, slave;
    std::filesystem::path folder;
};
