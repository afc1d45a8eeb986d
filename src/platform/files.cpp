#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/descriptor.h"

namespace fs = std::filesystem;

bool write_at(int file, std::string_view bytes, off_t offset) {
    const auto write_rest = [&](size_t done) { return pwrite(file, &bytes[done], bytes.size() - done, offset + done); };
    return transfer_all(bytes.size(), write_rest) == bytes.size();
}

std::optional<std::string> read_file_head(const fs::path &path, size_t limit) {
    const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) return {};
    std::string contents(limit, '\0');
    const auto read_rest = [&](size_t done) { return read(file.get(), &contents[done], limit - done); };
    const size_t length = transfer_all(limit, read_rest);
    if (length < limit && errno != 0) return {};
    contents.resize(length);
    return contents;
}

bool replace_file(const fs::path &path, std::string_view contents) {
    return replace_file(path, [&](int file) { return write_at(file, contents, 0); });
}

bool replace_file(const fs::path &path, const std::function<bool(int file)> &fill) {
    // A link stays a link, and a file that its owner has write-protected stays as it is.
    std::error_code error;
    const fs::path target = fs::weakly_canonical(path, error);
    if (error) {
        errno = error.value();
        return false;
    }
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EPERM;
        return false;
    }
    if (exists && access(target.c_str(), W_OK) != 0) return false;

    const fs::path draft = target.parent_path() / (".vantor-draft-" + std::to_string(gettid()));
    unlink(draft.c_str());
    const Descriptor file(open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) return false;
    if (exists) fchmod(file.get(), old.st_mode & 0777);
    if (fill(file.get()) && fsync(file.get()) == 0 && rename(draft.c_str(), target.c_str()) == 0) return true;

    const KeepErrno keep;
    unlink(draft.c_str());
    return false;
}
