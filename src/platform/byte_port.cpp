#include "platform/byte_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>

#include "platform/device_names.h"
#include "platform/host_names.h"

namespace {

constexpr int BUSY_PAUSE_MS = 5;

}  // namespace

bool BytePort::open_device(const std::filesystem::path &path, int flags) {
    fd = Descriptor(open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    for (Descriptor &interrupt : interrupts) interrupt = Descriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (fd && interrupts[INPUT] && interrupts[OUTPUT]) return true;
    BytePort::Close();
    return false;
}

void BytePort::Close() {
    fd = Descriptor();
    for (Descriptor &interrupt : interrupts) interrupt = Descriptor();
}

template <typename Call>
std::optional<size_t> BytePort::transfer(Direction direction, Call call) {
    pollfd watched[] = {{interrupts[direction].get(), POLLIN},
                        {fd.get(), short(direction == INPUT ? POLLIN : POLLOUT)}};
    for (bool said_ready = false;; said_ready = !said_ready) {
        const ssize_t count = call();
        if (count > 0) return count;
        // A terminal that has been hung up reads as the end of a file.
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) return {};

        // Linux's printer driver always polls as ready, so a device that did not keep its word gets a pause instead.
        if (said_ready)
            poll(watched, 1, BUSY_PAUSE_MS);
        else
            poll(watched, 2, -1);
        if (eventfd_t ignored; eventfd_read(interrupts[direction].get(), &ignored) == 0) return 0;
    }
}

std::optional<size_t> BytePort::Read(std::span<uint8_t> buffer) {
    return transfer(INPUT, [&] { return read(fd.get(), buffer.data(), buffer.size()); });
}

std::optional<size_t> BytePort::Write(std::span<const uint8_t> data) {
    // The name may lead to a print spooler's pipe, and we must outlive the spooler.
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
    return transfer(OUTPUT, [&] { return write(fd.get(), data.data(), data.size()); });
}

void BytePort::Interrupt(Direction direction) { eventfd_write(interrupts[direction].get(), 1); }

std::optional<unsigned> BytePort::number_in(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return {};
    const char *const last = name.data() + name.size();
    unsigned number;
    const auto [end, error] = std::from_chars(name.data() + prefix.size(), last, number);
    if (error != std::errc() || end != last) return {};
    return number;
}

std::vector<unsigned> BytePort::node_numbers(std::string_view prefix) {
    std::vector<unsigned> numbers;
    for (const std::string &node : machine_entries("/dev"))
        if (const auto number = number_in(node, prefix)) numbers.push_back(*number);
    std::ranges::sort(numbers);
    return numbers;
}

std::vector<std::string> ParallelPort::DeviceNames() {
    std::vector<std::string> names;
    for (const unsigned number : node_numbers("lp")) names.push_back("parallel" + std::to_string(number + 1));
    return names;
}

bool ParallelPort::Open(const std::string &name) {
    std::filesystem::path path = name;
    if (const auto number = number_in(name, "/dev/parallel/parallel"))
        path = device_directory() / ("lp" + std::to_string(*number - 1));
    return open_device(path, O_WRONLY | O_APPEND);
}
