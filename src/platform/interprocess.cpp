// Each object is a file in a private folder. An area's creator holds a lock on its file, and Linux lets go of that
// however the process ends, so what a killed process leaves behind is never taken for a living area.
#include "platform/interprocess.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr int32_t MAX_SEMAPHORES = 64;

struct SemaphoreRecord {
    sem_t count;
    char name[32];  // for whoever looks into the folder
};

// Empty, so that nothing opens, unless the folder is ours and closed to everybody else.
std::filesystem::path path_of(const std::string &name) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path folder =
        runtime && *runtime == '/' ? runtime + std::string("/vantor") : "/tmp/vantor-" + std::to_string(geteuid());
    mkdir(folder.c_str(), S_IRWXU);

    struct stat status;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return {};
    if (status.st_uid != geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO))) return {};
    return folder / name;
}

Descriptor open_file(const std::filesystem::path &path, int flags) {
    return Descriptor(open(path.c_str(), flags | O_CLOEXEC, S_IRUSR | S_IWUSR));
}

Descriptor open_living_area(const std::string &name) {
    Descriptor file = open_file(path_of(name), O_RDWR);
    struct flock lock = {.l_type = F_WRLCK};
    if (fcntl(file.get(), F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return Descriptor();
    return file;
}

std::string semaphore_area(int32_t id) { return "semaphore " + std::to_string(id); }

}  // namespace

std::unique_ptr<SharedArea> SharedArea::map(Descriptor file, size_t size) {
    void *start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.get(), 0);
    if (start == MAP_FAILED) return nullptr;
    mlock(start, size);  // as far as the user's limit allows
    return std::unique_ptr<SharedArea>(new SharedArea(std::move(file), start, size));
}

std::unique_ptr<SharedArea> SharedArea::create(const std::string &name, size_t size) {
    const auto path = path_of(name);
    const Descriptor folder = open_file(path.parent_path(), O_RDONLY);
    if (flock(folder.get(), LOCK_EX) != 0 || find_area(name)) return nullptr;

    // Always a new file: clones of a dead area may still be in use.
    unlink(path.c_str());
    Descriptor file = open_file(path, O_RDWR | O_CREAT | O_EXCL);
    struct flock lock = {.l_type = F_WRLCK};
    if (posix_fallocate(file.get(), 0, size) != 0 || fcntl(file.get(), F_OFD_SETLK, &lock) != 0) return nullptr;

    auto area = map(std::move(file), size);
    if (area) area->owned_path = path;
    return area;
}

std::unique_ptr<SharedArea> SharedArea::clone(const std::string &name, size_t size) {
    Descriptor file = open_living_area(name);
    struct stat status;
    if (fstat(file.get(), &status) != 0 || size_t(status.st_size) < size) return nullptr;
    return map(std::move(file), size);
}

SharedArea::~SharedArea() {
    if (!owned_path.empty()) unlink(owned_path.c_str());
    munmap(start, size);
}

bool find_area(const std::string &name) { return bool(open_living_area(name)); }

std::unique_ptr<SharedSemaphore> SharedSemaphore::create(const std::string &name) {
    for (int32_t id = 0; id < MAX_SEMAPHORES; id++) {
        auto area = SharedArea::create(semaphore_area(id), sizeof(SemaphoreRecord));
        if (!area) continue;
        auto *record = area->as<SemaphoreRecord>();
        sem_init(&record->count, true, 0);
        name.copy(record->name, sizeof record->name - 1);
        return std::unique_ptr<SharedSemaphore>(new SharedSemaphore(id, std::move(area)));
    }
    return nullptr;
}

std::unique_ptr<SharedSemaphore> SharedSemaphore::open(int32_t id) {
    auto area = SharedArea::clone(semaphore_area(id), sizeof(SemaphoreRecord));
    return std::unique_ptr<SharedSemaphore>(area ? new SharedSemaphore(id, std::move(area)) : nullptr);
}

bool SharedSemaphore::acquire(bigtime_t timeout) {
    const bigtime_t end = system_time() + timeout;
    const timespec deadline = {.tv_sec = end / 1'000'000, .tv_nsec = end % 1'000'000 * 1000};
    while (sem_clockwait(&area->as<SemaphoreRecord>()->count, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void SharedSemaphore::release() { sem_post(&area->as<SemaphoreRecord>()->count); }

Descriptor create_port(const std::string &name) {
    const auto path = path_of(name);
    unlink(path.c_str());
    if (mkfifo(path.c_str(), S_IRUSR | S_IWUSR) != 0) return Descriptor();
    // Open for writing too, or the port would read as ended whenever a sender closes it.
    return open_file(path, O_RDWR | O_NONBLOCK);
}

bool write_port(const std::string &name, std::string_view message) {
    const auto path = path_of(name);
    const Descriptor port = open_file(path, O_WRONLY | O_NONBLOCK);
    if (!port) return false;
    // A listener that leaves just now must not cost the sender a SIGPIPE.
    const Descriptor second_listener = open_file(path, O_RDONLY | O_NONBLOCK);
    return write(port.get(), message.data(), message.size()) == ssize_t(message.size());
}
