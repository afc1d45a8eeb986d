// Reading and writing files. A call that fails leaves the reason in errno.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Lets a failure tidy up without losing its reason.
struct KeepErrno {
    const int reason = errno;
    ~KeepErrno() { errno = reason; }
};

// Linux may move fewer bytes than it is asked to. This calls `step`, a read or a write, with the count moved so far
// until all is moved, and returns that count. When it falls short, errno is 0 at the end of the file.
size_t transfer_all(size_t size, const auto &step) {
    size_t done = 0;
    while (done < size) {
        errno = 0;
        const ssize_t count = step(done);
        if (count > 0) {
            done += count;
        } else if (errno != EINTR) {
            break;
        }
    }
    return done;
}

bool write_at(int file, std::string_view bytes, off_t offset);

// The first `limit` bytes of a file, or all of a shorter one. No more is read, whatever the file is.
std::optional<std::string> read_file_head(const std::filesystem::path &path, size_t limit);

// Gives a file new contents in one step. On failure the old file stays whole.
bool replace_file(const std::filesystem::path &path, std::string_view contents);
// Likewise, with `fill` writing to the descriptor of the new file.
bool replace_file(const std::filesystem::path &path, const std::function<bool(int file)> &fill);
