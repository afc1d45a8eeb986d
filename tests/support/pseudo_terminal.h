// The far end of a serial line.
#pragma once

#include <string>
#include <string_view>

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

    // What to open as a serial port.
    std::string path;

private:
    int master, slave;
};

// Bytes of every value, in an order that does not repeat soon.
std::string noise(size_t size, unsigned seed);
