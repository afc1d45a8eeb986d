// How the programs that Vantor starts begin.
#pragma once

#include <spawn.h>

#include <csignal>

// Our threads leave the signals that end a program to one of theirs, and a program started from one of them would
// inherit that mask. These attributes give it none blocked, besides the flags named.
class SpawnAttributes {
public:
    explicit SpawnAttributes(short flags = 0) {
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, flags | POSIX_SPAWN_SETSIGMASK);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }

    const posix_spawnattr_t *get() const { return &attributes; }

private:
    posix_spawnattr_t attributes;
};
