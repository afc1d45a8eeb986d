// A file descriptor that closes itself.
#pragma once

#include <unistd.h>

#include <utility>

class Descriptor {
public:
    // Takes the result of the call that opens, good or bad.
    explicit Descriptor(int number = -1) : number(number) {}
    Descriptor(Descriptor &&other) noexcept : number(std::exchange(other.number, -1)) {}
    Descriptor &operator=(Descriptor other) noexcept {
        std::swap(number, other.number);
        return *this;
    }
    ~Descriptor() {
        if (number >= 0) close(number);
    }

    explicit operator bool() const { return number >= 0; }
    int get() const { return number; }
    // Hands the descriptor over to a caller that closes it.
    int release() { return std::exchange(number, -1); }

private:
    int number;
};
