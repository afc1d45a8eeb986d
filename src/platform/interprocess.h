// Areas, semaphores and message ports that reach across processes. All are open to one user alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/thread.h"

// Zeroed memory that can be found by its name for as long as its creator lives. A clone stays usable beyond that.
class SharedArea {
public:
    // Null when the name is taken, or on any other failure.
    static std::unique_ptr<SharedArea> create(const std::string &name, size_t size);
    // Null unless the area exists and holds `size` bytes.
    static std::unique_ptr<SharedArea> clone(const std::string &name, size_t size);
    SharedArea(const SharedArea &) = delete;
    ~SharedArea();

    template <typename Layout>
    Layout *as() const {
        return static_cast<Layout *>(start);
    }

private:
    SharedArea(Descriptor file, void *start, size_t size) : file(std::move(file)), start(start), size(size) {}
    static std::unique_ptr<SharedArea> map(Descriptor file, size_t size);

    const Descriptor file;
    void *const start;
    const size_t size;
    std::filesystem::path owned_path;  // empty in a clone
};

bool find_area(const std::string &name);

// A counting semaphore that other processes reach by its number. It starts at 0.
class SharedSemaphore {
public:
    // Both are null on failure.
    static std::unique_ptr<SharedSemaphore> create(const std::string &name);
    static std::unique_ptr<SharedSemaphore> open(int32_t id);

    // False when the timeout has passed.
    bool acquire(bigtime_t timeout);
    void release();

    const int32_t id;

private:
    SharedSemaphore(int32_t id, std::unique_ptr<SharedArea> area) : id(id), area(std::move(area)) {}

    const std::unique_ptr<SharedArea> area;
};

// The receiving end of a message port, to be read or polled.
Descriptor create_port(const std::string &name);
// Never waits. False when nobody listens.
bool write_port(const std::string &name, std::string_view message);
