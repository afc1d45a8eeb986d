// Ways to make the host's file calls fail.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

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

// Runs `work` in a child process that alone sees a 64 KB disk with room for 32 entries at `folder`. Gives its exit
// status, -1 if it was killed, or nothing if this user may not make a mount namespace.
inline std::optional<int> on_small_disk(const std::filesystem::path &folder, const std::function<int()> &work) {
    constexpr int CANNOT_MOUNT = 77;
    std::filesystem::create_directories(folder);
    const std::string user = "0 " + std::to_string(getuid()) + " 1", group = "0 " + std::to_string(getgid()) + " 1";
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(CANNOT_MOUNT);
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << user;
        std::ofstream("/proc/self/gid_map") << group;
        _exit(mount("none", folder.c_str(), "tmpfs", 0, "size=64k,nr_inodes=32") == 0 ? work() : CANNOT_MOUNT);
    }
    int status = -1;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return -1;
    if (WEXITSTATUS(status) == CANNOT_MOUNT) return {};
    return WEXITSTATUS(status);
}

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
