#include "host/hardfile.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/files.h"

std::error_code create_hardfile(const std::filesystem::path &path, int32_t megabytes) {
    const uintmax_t size = uintmax_t(megabytes) << 20;

    // Asking first spares the host's other programs a moment of full disk.
    std::error_code error;
    const auto room = std::filesystem::space(path.parent_path(), error);
    if (error) return error;
    if (size > room.available) return std::make_error_code(std::errc::no_space_on_device);

    // Reserved blocks read as zeros, take no time to write, and are still there when the Mac wants them.
    const auto reserve = [size](int file) { return size == 0 || (errno = posix_fallocate(file, 0, size)) == 0; };
    return replace_file(path, reserve) ? std::error_code() : std::error_code(errno, std::generic_category());
}
