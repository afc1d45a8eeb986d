// The shared folder on the host, and the Mac's file metadata, kept in host attributes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "extfs_host.h"
#include "mac_memory.h"
#include "macos_defs.h"
#include "platform/attributes.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/host_names.h"
#include "platform/mime_types.h"
#include "platform/rooted_tree.h"

namespace {

// This attribute holds a MIME name as text. The creator and the flags are raw big-endian bytes,
// and the last attribute is the whole resource fork.
constexpr std::string_view TYPE_ATTRIBUTE = "BEOS:TYPE";
constexpr std::string_view CREATOR_ATTRIBUTE = "MACOS:CREATOR";
constexpr std::string_view FLAGS_ATTRIBUTE = "MACOS:HFS_FLAGS";
constexpr std::string_view RFORK_ATTRIBUTE = "MACOS:RFORK";

constexpr std::string_view MAC_TYPE_PREFIX = "application/x-MacOS-";
constexpr size_t MAX_MIME_LENGTH = 255;
constexpr uint16_t DEFAULT_FLAGS = 0x0100;  // "has been inited"

// Pairs a host MIME name with a Mac type and creator. Each row serves to read a host name; to_host
// says whether it may also be used to name a Mac type on the host.
struct Translation {
    std::string_view mime;
    uint32_t type, creator;
    bool to_host;
};

// The order counts where a name occurs twice. "image/jpeg" reads as JPEG because that row comes
// first, so JFIF fails the check in mime_for_type and is stored under the prefixed name instead.
constexpr Translation m2t_translation[] = {
    {"application/x-compress", fourcc("ZIVM"), fourcc("LZIV"), true},
    {"application/x-gzip", fourcc("Gzip"), fourcc("Gzip"), true},
    {"application/x-macbinary", fourcc("BINA"), fourcc("????"), false},
    {"application/mac-binhex40", fourcc("TEXT"), fourcc("SITx"), false},
    {"application/pdf", fourcc("PDF "), fourcc("CARO"), true},
    {"application/postscript", fourcc("TEXT"), fourcc("ttxt"), false},
    {"application/x-stuffit", fourcc("SIT!"), fourcc("SITx"), true},
    {"application/x-tar", fourcc("TARF"), fourcc("TAR "), true},
    {"application/x-uuencode", fourcc("TEXT"), fourcc("SITx"), false},
    {"application/zip", fourcc("ZIP "), fourcc("ZIP "), true},
    {"audio/x-8svx", fourcc("8SVX"), fourcc("SNDM"), true},
    {"audio/x-aifc", fourcc("AIFC"), fourcc("TVOD"), true},
    {"audio/x-aiff", fourcc("AIFF"), fourcc("TVOD"), true},
    {"audio/basic", fourcc("ULAW"), fourcc("TVOD"), true},
    {"audio/x-midi", fourcc("MIDI"), fourcc("TVOD"), true},
    {"audio/x-mpeg", fourcc("MPG "), fourcc("TVOD"), true},
    {"audio/x-wav", fourcc("WAVE"), fourcc("TVOD"), true},
    {"image/x-bmp", fourcc("BMPf"), fourcc("ogle"), true},
    {"image/gif", fourcc("GIFf"), fourcc("ogle"), true},
    {"image/x-ilbm", fourcc("ILBM"), fourcc("GKON"), true},
    {"image/jpeg", fourcc("JPEG"), fourcc("ogle"), true},
    {"image/jpeg", fourcc("JFIF"), fourcc("ogle"), true},
    {"image/x-photoshop", fourcc("8BPS"), fourcc("8BIM"), true},
    {"image/pict", fourcc("PICT"), fourcc("ogle"), true},
    {"image/png", fourcc("PNGf"), fourcc("ogle"), true},
    {"image/x-sgi", fourcc(".SGI"), fourcc("ogle"), true},
    {"image/x-targa", fourcc("TPIC"), fourcc("ogle"), true},
    {"image/tiff", fourcc("TIFF"), fourcc("ogle"), true},
    {"text/html", fourcc("TEXT"), fourcc("MOSS"), false},
    {"text/plain", fourcc("TEXT"), fourcc("ttxt"), true},
    {"text/rtf", fourcc("TEXT"), fourcc("MSWD"), false},
    {"text/x-source-code", fourcc("TEXT"), fourcc("R*ch"), false},
    {"video/mpeg", fourcc("MPEG"), fourcc("TVOD"), true},
    {"video/quicktime", fourcc("MooV"), fourcc("TVOD"), true},
    {"video/x-flc", fourcc("FLI "), fourcc("TVOD"), true},
    {"video/x-msvideo", fourcc("VfW "), fourcc("TVOD"), true},
};

// A type or creator of 0 means that none is known, and write_info then leaves the stored one
// alone.
struct FinderInfo {
    uint32_t type = 0, creator = 0;
    uint16_t flags = DEFAULT_FLAGS;
};

constexpr size_t TMP_BUF_SIZE = 0x10000;
// Shared by extfs_read and extfs_write. It has its size only between extfs_init and extfs_exit, so
// transfers that go through it must fall between the two.
std::vector<uint8_t> tmp_buf;

// The file calls below look up their paths in this tree, so extfs_open_root has to come before
// them.
RootedTree shared_folder;

// The first byte ends up highest: the bytes 01 00 give 0x0100. With more than four bytes the first
// ones would be shifted out.
uint32_t from_big_endian(std::string_view bytes) {
    uint32_t value = 0;
    for (const uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

// The inverse of from_big_endian. The multiplication binds before the shift, so with size 2 the
// value 0x0100 is shifted by 8 and then by 0, which gives the bytes 01 00. The size must not be
// above 4, the width of the value.
std::string to_big_endian(uint32_t value, size_t size) {
    std::string bytes;
    while (size--) bytes += char(value >> 8 * size);
    return bytes;
}

// Tries the prefixed form first, where the four bytes after the prefix are the Mac type itself and
// the creator stays 0, and then the table. A name found in neither gives nothing, so that the
// caller can choose what to fall back on.
std::optional<FinderInfo> info_for_mime(std::string_view mime) {
    // A Mac type may hold zero bytes, so here the length counts and not the first zero.
    if (mime.starts_with(MAC_TYPE_PREFIX) && mime.size() >= MAC_TYPE_PREFIX.size() + 4) {
        return FinderInfo{.type = from_big_endian(mime.substr(MAC_TYPE_PREFIX.size(), 4))};
    }
    // Table names are compared up to the first zero byte; without one, substr takes the whole
    // name.
    const auto row = std::ranges::find(m2t_translation, mime.substr(0, mime.find('\0')), &Translation::mime);
    if (row == std::end(m2t_translation)) return {};
    return FinderInfo{.type = row->type, .creator = row->creator};
}

// The table's name for a type will do only if it reads back as that type.
std::string mime_for_type(uint32_t type) {
    // TEXT passes over the rows that are not for the host and arrives at "text/plain". The inner
    // lookup cannot come back empty, since row.mime is itself in the table.
    for (const Translation &row : m2t_translation) {
        if (row.to_host && row.type == type && info_for_mime(row.mime)->type == type) return std::string(row.mime);
    }
    return std::string(MAC_TYPE_PREFIX) + to_big_endian(type, 4);
}

std::string read_start(const std::string &path, size_t count) {
    std::string start(count, '\0');
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const Descriptor file = shared_folder.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // An error from pread is -1, which as a size would be enormous, so it is raised to 0. A file
    // that cannot be opened or read thus gives an empty string, and a short one just the bytes it
    // has.
    start.resize(file ? std::max<ssize_t>(TEMP_FAILURE_RETRY(pread(file.get(), start.data(), count, 0)), 0) : 0);
    return start;
}

// A stored type settles the matter: even if it is unknown here, the defaults are returned and no
// guess is made. Without one, the candidates guessed from the name and the first bytes are tried
// in order, and the first that translates wins.
FinderInfo info_from_type(const std::string &path) {
    if (std::string stored = read_attribute(shared_folder, path, TYPE_ATTRIBUTE, MAX_MIME_LENGTH); !stored.empty()) {
        // write_info ends the text with a zero byte. Just one is removed, because a Mac type may
        // itself end in zero and must keep its four bytes.
        if (stored.back() == '\0') stored.pop_back();
        return info_for_mime(stored).value_or(FinderInfo{});
    }
    if (struct stat status; !shared_folder.stat(path, status) || !S_ISREG(status.st_mode)) return {};
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    const std::string file_name = path.substr(path.rfind('/') + 1);
    for (const std::string &name : guess_mime_type(file_name, [&](size_t count) { return read_start(path, count); })) {
        if (const auto info = info_for_mime(name)) return *info;
    }
    return {};
}

// A file that may not be read gets the defaults. For a folder just the flags are looked up, so its
// type and creator stay 0.
FinderInfo read_info(const std::string &path, bool is_dir) {
    FinderInfo info;
    if (!shared_folder.access(path, R_OK)) return info;
    if (!is_dir) {
        info = info_from_type(path);
        const std::string creator = read_attribute(shared_folder, path, CREATOR_ATTRIBUTE, 4);
        // The file's own creator takes precedence over the one that the table pairs with its type.
        // An attribute of another size is ignored.
        if (creator.size() == 4) info.creator = from_big_endian(creator);
    }
    const std::string flags = read_attribute(shared_folder, path, FLAGS_ATTRIBUTE, 2);
    if (flags.size() == 2) info.flags = from_big_endian(flags);
    return info;
}

// Leaves an attribute alone if it already holds the value, so no write permission is needed then.
// One byte more than the value is asked for, so that a longer stored value does not pass as equal
// because it begins the same way.
bool update_attribute(const std::string &path, std::string_view name, const std::string &value) {
    return read_attribute(shared_folder, path, name, value.size() + 1) == value ||
           write_attribute(shared_folder, path, name, value);
}

// Stops at the first failure, so the type may already be stored when the creator or the flags
// fail. set_finfo therefore reads the result back.
bool write_info(const std::string &path, const FinderInfo &info) {
    if (info.type != 0 && !update_attribute(path, TYPE_ATTRIBUTE, mime_for_type(info.type) + '\0')) return false;
    if (info.creator != 0 && !update_attribute(path, CREATOR_ATTRIBUTE, to_big_endian(info.creator, 4))) return false;
    // The default flags are kept as no attribute at all, which read_info turns into the same value
    // again.
    if (info.flags == DEFAULT_FLAGS) return remove_attribute(shared_folder, path, FLAGS_ATTRIBUTE);
    return update_attribute(path, FLAGS_ATTRIBUTE, to_big_endian(info.flags, 2));
}

// The host's file calls are handed only buffers in high memory; any other goes through tmp_buf.
bool needs_bounce(const void *buffer) { return reinterpret_cast<uintptr_t>(buffer) < 0x80000000; }

}  // namespace

void extfs_init() { tmp_buf.resize(TMP_BUF_SIZE); }

void extfs_exit() {
    // Assigning a new vector gives the memory back, where clear() would keep it.
    tmp_buf = std::vector<uint8_t>();
    shared_folder = RootedTree();
}

std::string extfs_root_path(const std::string &setting) { return host_path(setting); }

bool extfs_open_root(const std::string &root_path) {
    shared_folder = RootedTree(root_path);
    return shared_folder.is_open();
}

bool extfs_name_is_reserved(const std::string &name) { return is_attribute_store(name); }

// Where no creation time can be had, the modification time stands in for it.
time_t extfs_creation_time(const std::string &path, time_t modification_time) {
    return creation_time(shared_folder, path).value_or(modification_time);
}

// "." is the shared folder itself and is replaced, not extended: adding "a" gives "a", and adding
// "b" to that gives "a/b". The paths so stay relative to the folder.
void add_path_component(std::string &path, const std::string &name) {
    if (path == ".") {
        path = name;
        return;
    }
    if (!path.ends_with('/')) path += '/';
    path += name;
}

bool extfs_stat(const std::string &path, struct stat &status) { return shared_folder.stat(path, status); }

bool extfs_access(const std::string &path, int mode) { return shared_folder.access(path, mode); }

// The descriptor is released to the caller, who has to close it; otherwise it would be closed on
// return.
int extfs_open(const std::string &path, int flags) { return shared_folder.open(path, flags).release(); }

int extfs_open_folder(const std::string &path) {
    return shared_folder.open(path, O_RDONLY | O_DIRECTORY | O_NONBLOCK).release();
}

bool extfs_exists(const std::string &path) {
    struct stat status;
    return shared_folder.stat(path, status, RootedTree::leave_last);
}

std::optional<std::string> extfs_read_link(const std::string &path) { return shared_folder.read_link(path); }

std::optional<std::string> extfs_real_place(const std::string &path) {
    const auto place = shared_folder.real_path(path);
    if (!place) return {};
    return place->string();
}

bool extfs_links_below(const std::string &folder, size_t levels,
                       const std::function<bool(const std::string &, const std::string &)> &found) {
    // The Mac cannot reach into a metadata store, and no link there is the user's.
    return shared_folder.for_each_link(folder, levels, is_attribute_store, found);
}

void get_finfo(const std::string &path, uint32_t finfo, uint32_t fxinfo, bool is_dir) {
    const FinderInfo info = read_info(path, is_dir);
    // Cleared first, so that the fields not set below read as zero. An fxinfo of 0 means that the
    // caller has no second block to fill.
    mac_blkfill(finfo, 0, SIZEOF_FInfo);
    if (fxinfo != 0) mac_blkfill(fxinfo, 0, SIZEOF_FInfo);
    mac_lput(finfo + fdType, info.type);
    mac_lput(finfo + fdCreator, info.creator);
    mac_wput(finfo + fdFlags, info.flags);
    mac_lput(finfo + fdLocation, 0xFFFFFFFF);
}

bool set_finfo(const std::string &path, uint32_t finfo, uint32_t /*fxinfo*/, bool is_dir) {
    // For a folder the type and creator are passed as 0, which write_info takes as nothing to
    // store.
    const FinderInfo wanted = {
        .type = is_dir ? 0 : mac_lget(finfo + fdType),
        .creator = is_dir ? 0 : mac_lget(finfo + fdCreator),
        .flags = uint16_t(mac_wget(finfo + fdFlags)),
    };
    if (write_info(path, wanted)) return true;

    // The Finder makes this call just to move an icon. It has failed only if something is lost.
    const KeepErrno keep;
    // Say a read-only file without attributes is guessed to be TEXT and ttxt. Setting just those
    // with the default flags cannot be stored, but reads back the same and so counts as done.
    const FinderInfo kept = read_info(path, is_dir);
    return (wanted.type == 0 || wanted.type == kept.type) && (wanted.creator == 0 || wanted.creator == kept.creator) &&
           wanted.flags == kept.flags;
}

uint32_t get_rfork_size(const std::string &path) { return attribute_size(shared_folder, path, RFORK_ATTRIBUTE); }

// The fork lives in an attribute, while the caller needs a descriptor to read, write and seek. It
// gets one for a temporary copy, and changes reach the attribute only when store_rfork is called
// with it.
int open_rfork(const std::string &path, int mode) {
    // Checked on the file itself, because the temporary copy can be written whatever the file
    // allows.
    if (!shared_folder.access(path, mode == O_RDONLY ? R_OK : R_OK | W_OK)) return -1;
    FILE *copy = std::tmpfile();
    if (!copy) return -1;
    const bool filled = copy_attribute_to_file(shared_folder, path, RFORK_ATTRIBUTE, fileno(copy));
    // The duplicate keeps the temporary file open after fclose has closed the stream's own
    // descriptor.
    const int fd = filled ? fcntl(fileno(copy), F_DUPFD_CLOEXEC, 0) : -1;
    // Stands before fclose, which may change the errno of a step that failed.
    const KeepErrno keep;
    std::fclose(copy);
    return fd;
}

bool store_rfork(const std::string &path, int fd) {
    struct stat copy;
    if (fstat(fd, &copy) < 0) return false;
    // An emptied fork removes the attribute instead of leaving one without contents.
    if (copy.st_size == 0) return remove_attribute(shared_folder, path, RFORK_ATTRIBUTE);
    return copy_file_to_attribute(shared_folder, path, RFORK_ATTRIBUTE, fd);
}

// The lambda is given the number of bytes already moved and moves the next piece, returning the
// result of read as it is, so that transfer_all sees errors and the end of the file.
uint32_t extfs_read(int fd, std::span<uint8_t> buffer) {
    return transfer_all(buffer.size(), [&](size_t done) {
        const auto rest = buffer.subspan(done);
        // The test looks at the start of the whole buffer, so all pieces of one transfer go the
        // same way.
        if (!needs_bounce(buffer.data())) return read(fd, rest.data(), rest.size());
        // A piece is at most 65,536 bytes, so a read of 100,000 needs a second pass for the other
        // 34,464.
        const ssize_t count = read(fd, tmp_buf.data(), std::min(rest.size(), tmp_buf.size()));
        // Skipped on an error, where -1 would turn into a huge length.
        if (count > 0) std::memcpy(rest.data(), tmp_buf.data(), count);
        return count;
    });
}

uint32_t extfs_write(int fd, std::span<const uint8_t> buffer) {
    return transfer_all(buffer.size(), [&](size_t done) {
        const auto rest = buffer.subspan(done);
        if (!needs_bounce(buffer.data())) return write(fd, rest.data(), rest.size());
        const size_t count = std::min(rest.size(), tmp_buf.size());
        // The copy comes before the write here, and a short write is made good by the next pass,
        // which copies again from the first byte not yet written.
        std::copy_n(rest.data(), count, tmp_buf.data());
        return write(fd, tmp_buf.data(), count);
    });
}

bool extfs_create(const std::string &path) { return create_file(shared_folder, path); }

bool extfs_make_folder(const std::string &path) { return shared_folder.make_folder(path, 0777); }

bool extfs_rename(const std::string &from, const std::string &to) { return rename_entry(shared_folder, from, to); }

bool extfs_remove(const std::string &path) { return remove_entry(shared_folder, path); }
