// Opening folders beneath a descriptor, never through a link.
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cstring>
#include <memory>

#include "platform/descriptor.h"

inline bool is_dot_or_dot_dot(const char *name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// A folder opened only to reach what lies in it.
constexpr int FOLDER_PLACE = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct CloseDirectory {
    void operator()(DIR *stream) const { closedir(stream); }
};
using DirectoryStream = std::unique_ptr<DIR, CloseDirectory>;

// Takes the descriptor over. Null when it is no folder that can be read.
inline DirectoryStream read_folder(Descriptor folder) {
    DirectoryStream stream(folder ? fdopendir(folder.get()) : nullptr);
    if (stream) folder.release();
    return stream;
}

// The folder `name` in `parent`, unless that is a link.
inline DirectoryStream read_folder(int parent, const char *name) {
    return read_folder(Descriptor(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
}
