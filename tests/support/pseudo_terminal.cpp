/*
 * Plays the device at the other end of a serial port with a pseudo-terminal pair. Whoever uses the
 * port opens `path`, while send() and receive() work on the master, which does not block: they
 * wait in poll() and move what fits. The object holds a slave of its own, so the line stays up
 * between openings.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "support/scratch.h"

namespace {

bool ready(int fd, short event, int milliseconds) {
    pollfd watched = {fd, event};
    return poll(&watched, 1, milliseconds) == 1;
}

}  // namespace

PseudoTerminal::PseudoTerminal() : master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    if (!master || unlockpt(master.get()) != 0) throw std::system_error(errno, std::generic_category(), "/dev/ptmx");
    folder = make_temporary_folder();
    path = folder / "line";
    std::filesystem::create_symlink(ptsname(master.get()), path);
    // While nobody has the other side open, ours would read as hung up.
    slave = Descriptor(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

PseudoTerminal::~PseudoTerminal() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void PseudoTerminal::hang_up() { master = Descriptor(); }

void PseudoTerminal::send(std::string_view bytes) const {
    // A partial write drops only the bytes taken, and a failed one drops none. The limit holds for
    // each wait, not for the whole.
    while (!bytes.empty() && ready(master.get(), POLLOUT, STALLED_MS))
        bytes.remove_prefix(std::max<ssize_t>(write(master.get(), bytes.data(), bytes.size()), 0));
}

std::string PseudoTerminal::receive(size_t count, int milliseconds) const {
    std::string bytes(count, 0);
    size_t size = 0;
    while (size < count && ready(master.get(), POLLIN, milliseconds))
        size += std::max<ssize_t>(read(master.get(), bytes.data() + size, count - size), 0);
    // Shorter than `count` if the line stalled.
    bytes.resize(size);
    return bytes;
}
