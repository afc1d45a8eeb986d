// What the shared folder needs from the host: a home for the Mac's metadata, and file calls that keep it in step.
// A call that fails leaves the reason in errno.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

// Finder information, the same size as its extension
constexpr uint32_t fdType = 0, fdCreator = 4, fdFlags = 8, fdLocation = 10, SIZEOF_FInfo = 16;

void extfs_init();
void extfs_exit();

// The path behind the setting "extfs".
std::string extfs_root_path(const std::string &setting);
// True for a name that the host keeps for the metadata.
bool extfs_name_is_reserved(const std::string &name);
time_t extfs_creation_time(const std::string &path, time_t modification_time);
void add_path_component(std::string &path, const std::string &name);

// `fxinfo` may be 0. Type, creator and flags are kept, and nothing else.
void get_finfo(const std::string &path, uint32_t finfo, uint32_t fxinfo, bool is_dir);
bool set_finfo(const std::string &path, uint32_t finfo, uint32_t fxinfo, bool is_dir);

uint32_t get_rfork_size(const std::string &path);
// A nameless copy of the resource fork, or -1. `mode` is the access that the file must allow.
int open_rfork(const std::string &path, int mode);
// Makes the copy the file's resource fork. On failure the old fork stays whole.
bool store_rfork(const std::string &path, int fd);

// Each returns the bytes moved. When those are too few, errno is 0 at the end of the file and else the failure.
uint32_t extfs_read(int fd, std::span<uint8_t> buffer);
uint32_t extfs_write(int fd, std::span<const uint8_t> buffer);

// None replaces an entry that exists.
bool extfs_create(const std::string &path);
bool extfs_rename(const std::string &from, const std::string &to);
// A file or an empty directory.
bool extfs_remove(const std::string &path);
