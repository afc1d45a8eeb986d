// What the shared folder needs from the host: a home for the Mac's metadata, and file calls that keep it in step.
//
// Every path is relative to the top of the folder, which is "."; the empty path names nothing. Each call reaches its
// entry beneath the descriptor of the top that extfs_open_root keeps, and follows a link only while it leads inside:
// a link that leads out is as good as one that leads nowhere. A call that fails leaves the reason in errno.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>

// Finder information, the same size as its extension
constexpr uint32_t fdType = 0, fdCreator = 4, fdFlags = 8, fdLocation = 10, SIZEOF_FInfo = 16;

void extfs_init();
// Closes the folder, too.
void extfs_exit();

// The path behind the setting "extfs".
std::string extfs_root_path(const std::string &setting);
// Opens the folder once, as the user named it, which may be a link. False when it is no folder.
bool extfs_open_root(const std::string &root_path);
// True for a name that the host keeps for the metadata.
bool extfs_name_is_reserved(const std::string &name);
time_t extfs_creation_time(const std::string &path, time_t modification_time);
// Joins a name to a path; the top is left out.
void add_path_component(std::string &path, const std::string &name);

// What a path leads to.
bool extfs_stat(const std::string &path, struct stat &status);
bool extfs_access(const std::string &path, int mode);
// open(2) of a file, and a readable descriptor of a folder.
int extfs_open(const std::string &path, int flags);
int extfs_open_folder(const std::string &path);
// The entry itself: true for a link that leads nowhere, too.
bool extfs_exists(const std::string &path);
std::optional<std::string> extfs_read_link(const std::string &path);
// The host's path of the entry itself, through no link. The top's is that of the folder.
std::optional<std::string> extfs_real_place(const std::string &path);
// Calls `found` with each link below a folder, by its path there, and its text, while it answers true. The walk goes
// no more than `levels` folders deep, the folder included, and fails with ENAMETOOLONG for a tree that goes deeper.
bool extfs_links_below(const std::string &folder, size_t levels,
                       const std::function<bool(const std::string &path, const std::string &text)> &found);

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

// None replaces an entry that exists, and none follows a link at the end of a path.
bool extfs_create(const std::string &path);
bool extfs_make_folder(const std::string &path);
bool extfs_rename(const std::string &from, const std::string &to);
// A file, a link or an empty directory.
bool extfs_remove(const std::string &path);
