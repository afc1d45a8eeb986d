/*
 * Sets up files for tests and watches for results. A Scratch makes a folder and points environment
 * variables into it, so it must exist before any code reads them; child processes started later
 * inherit them. Its destructor removes the folder with all it holds.
 */
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

fs::path make_temporary_folder() {
    // mkdtemp() writes the real name over the X's in place.
    std::string name = fs::temp_directory_path() / "vantor-XXXXXX";
    if (!mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), name);
    return fs::canonical(name);
}

Scratch::Scratch() : root(make_temporary_folder()) {
    const std::pair<const char *, const char *> folders[] = {
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "run"},
    };
    for (const auto &[variable, name] : folders) {
        fs::create_directory(root / name);
        // Replaces the whole mode, so that group and others get nothing, as XDG asks of the
        // runtime folder.
        fs::permissions(root / name, fs::perms::owner_all);
        setenv(variable, (root / name).c_str(), true);
    }
    fs::create_directory(root / "dev");
    setenv("VANTOR_MACHINE_ROOT", root.c_str(), true);
}

Scratch::~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

fs::path write_file(const fs::path &path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    // Without the flush, a full disk could show only after the check.
    file << contents << std::flush;
    EXPECT_TRUE(file) << "cannot write " << path;
    return path;
}

std::string read_file(const fs::path &path) {
    std::ostringstream contents;
    contents << std::ifstream(path, std::ios::binary).rdbuf();
    return contents.str();
}

std::string output_of(const std::function<void()> &action) {
    testing::internal::CaptureStdout();
    try {
        action();
    } catch (...) {
        // Ends the capture, or the next one would fail: googletest allows one at a time.
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}

bool eventually(const std::function<bool()> &condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so even a limit of 0 gives it one look.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
