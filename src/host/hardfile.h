// Empty hard-disk images.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

// The file takes its name only once it is complete, so a failure leaves an older one as it was.
std::error_code create_hardfile(const std::filesystem::path &path, int32_t megabytes);
