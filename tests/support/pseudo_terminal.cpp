#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <system_error>
#include <utility>

namespace {

bool ready(int fd, short event, int milliseconds) {
    pollfd watched = {fd, event};
    return poll(&watched, 1, milliseconds) == 1;
}

}  // namespace

PseudoTerminal::PseudoTerminal() : master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (master < 0 || unlockpt(master) != 0) throw std::system_error(errno, std::generic_category(), "/dev/ptmx");
    path = ptsname(master);
    // While nobody has the other side open, ours would read as hung up.
    slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    hang_up();
    close(slave);
}

void PseudoTerminal::hang_up() { close(std::exchange(master, -1)); }

void PseudoTerminal::send(std::string_view bytes) const {
    while (!bytes.empty() && ready(master, POLLOUT, STALLED_MS))
        bytes.remove_prefix(std::max<ssize_t>(write(master, bytes.data(), bytes.size()), 0));
}

std::string PseudoTerminal::receive(size_t count, int milliseconds) const {
    std::string bytes(count, 0);
    size_t size = 0;
    while (size < count && ready(master, POLLIN, milliseconds))
        size += std::max<ssize_t>(read(master, bytes.data() + size, count - size), 0);
    bytes.resize(size);
    return bytes;
}

std::string noise(size_t size, unsigned seed) {
    std::string bytes(size, 0);
    std::ranges::generate(bytes, std::mt19937(seed));
    return bytes;
}
