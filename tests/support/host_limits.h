// Ways to make the host's file calls fail.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

// Lowers one of the process's limits for a while. With RLIMIT_FSIZE, files behave as on a disk that fills up.
class Limit {
public:
    Limit(int resource, rlim_t value) : resource(resource) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(resource, &before);
        const rlimit lowered = {value, before.rlim_max};
        setrlimit(resource, &lowered);
    }
    ~Limit() { setrlimit(resource, &before); }

private:
    const int resource;
    rlimit before;
};

// Permissions mean nothing to root, so root hands `tree` to another user and becomes that user for a while.
class OrdinaryUser {
public:
    explicit OrdinaryUser(const std::filesystem::path &tree) {
        if (!was_root) return;
        bool good = lchown(tree.c_str(), NOBODY, -1) == 0;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(tree)) {
            good = good && lchown(entry.path().c_str(), NOBODY, -1) == 0;
        }
        changed = good && setresuid(NOBODY, NOBODY, 0) == 0;
    }
    ~OrdinaryUser() {
        if (changed && setresuid(0, 0, 0) < 0) std::abort();
    }

    // False where root is the only user.
    explicit operator bool() const { return changed || !was_root; }

private:
    static constexpr uid_t NOBODY = 65534;
    const bool was_root = getuid() == 0;
    bool changed = false;
};
