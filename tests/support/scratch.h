// A temporary folder that is also the home of the settings and of "/boot", for this process and its children.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class Scratch {
public:
    // Points the XDG base directories into the folder, and makes it the root of /dev, /sys and /proc: Vantor then
    // finds no ports, drives or volumes but those that the test makes there.
    Scratch();
    Scratch(const Scratch &) = delete;
    ~Scratch();

    std::filesystem::path operator/(const std::filesystem::path &name) const { return root / name; }
    // A file in the user settings directory.
    std::filesystem::path setting(const std::string &name) const { return root / "config/vantor" / name; }

    const std::filesystem::path root;
};

// A new, empty folder, which the caller must remove.
std::filesystem::path make_temporary_folder();
// Makes the folders on the way, and returns the path.
std::filesystem::path write_file(const std::filesystem::path &path, std::string_view contents);
// Empty for a missing file.
std::string read_file(const std::filesystem::path &path);

// What `action` prints on standard output.
std::string output_of(const std::function<void()> &action);

// Polls until the condition holds. The limit is generous: it only ends a test that has already failed.
bool eventually(const std::function<bool()> &condition, std::chrono::seconds limit = std::chrono::seconds(60));
