// The network server: it opens the interface that the user's network settings name and offers it to their add-ons.
//
//     GLOBAL:
//         INTERFACE = eth0
//         PROTOCOLS = quill_net

#include <dlfcn.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "platform/host_names.h"
#include "platform/net_server/packet_device.h"
#include "platform/network.h"

namespace {

using Words = std::vector<std::string>;

// The different words that the lines "key = word word ..." give to this key. A file too long is refused whole.
Words setting(const std::string &key) {
    const auto text = read_network_settings();
    if (!text && errno == EFBIG) throw std::runtime_error(network_settings_path().string() + ": File too large");
    Words values;
    std::istringstream file(text.value_or(""));
    for (std::string line; std::getline(file, line);) {
        std::ranges::replace(line, '=', ' ');
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != key) continue;
        while (words >> word) {
            if (std::ranges::count(values, word) == 0) values.push_back(word);
        }
    }
    return values;
}

void complain(const std::string &text) { std::fprintf(stderr, "net_server: %s\n", text.c_str()); }

// Whoever runs the server can read and forge the traffic of any interface. A privilege that comes with the program's
// file is therefore for the file's owner, or for a group that it was limited to.
void check_caller() {
    if (!getauxval(AT_SECURE)) return;
    if (geteuid() != getuid()) throw std::runtime_error("must not be set-user-ID: give it CAP_NET_RAW alone");
    struct stat program;
    if (stat("/proc/self/exe", &program) != 0 || (program.st_uid != getuid() && (program.st_mode & S_IXOTH))) {
        throw std::runtime_error("privileged and open to every user, so only its owner may run it");
    }
}

void drop_privileges() {
    __user_cap_header_struct header = {.version = _LINUX_CAPABILITY_VERSION_3};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capset, &header, none) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot give up CAP_NET_RAW");
    }
}

// A slash is not the only way out of a folder: the loader also expands words such as $ORIGIN.
bool is_bare_name(const std::string &name) {
    return std::ranges::all_of(name,
                               [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; });
}

// An add-on gets the run of the interface, so it must come from the server's own folder and from nowhere else.
std::unique_ptr<BNetProtocol> load_addon(const std::string &name) {
    if (!is_bare_name(name)) {
        complain(name + ": not the bare name of an add-on");
        return nullptr;
    }
    void *image = dlopen((program_directory() / (name + ".so")).c_str(), RTLD_NOW);
    void *entry = image ? dlsym(image, "open_protocol") : nullptr;
    if (!entry) {
        complain(dlerror());
        return nullptr;
    }
    return std::unique_ptr<BNetProtocol>(reinterpret_cast<decltype(&open_protocol)>(entry)());
}

void receive_until_asked_to_quit(PacketDevice &device, const Descriptor &quit_port) {
    pollfd sources[] = {{.fd = quit_port.get(), .events = POLLIN}, {.fd = device.descriptor(), .events = POLLIN}};
    while (!sources[0].revents) {
        if (poll(sources, std::size(sources), -1) > 0) device.receive();
    }
}

void serve() {
    check_caller();
    const Words interfaces = setting("INTERFACE");
    if (interfaces.size() != 1) throw std::runtime_error(network_settings_path().string() + " must name one INTERFACE");
    PacketDevice device(interfaces[0]);
    drop_privileges();

    const auto listing = NetServerListing::create();
    if (!listing) throw std::runtime_error("already running, or the runtime folder cannot be used");

    std::vector<std::unique_ptr<BNetProtocol>> protocols;
    std::string images;
    for (const std::string &name : setting("PROTOCOLS")) {
        auto protocol = load_addon(name);
        if (!protocol) continue;
        protocol->AddDevice(device, interfaces[0].c_str());
        protocols.push_back(std::move(protocol));
        images += name + ".so\n";
    }
    listing->publish(images);
    receive_until_asked_to_quit(device, listing->quit_port);
}

}  // namespace

int main() try {
    serve();
    return 0;
} catch (const std::exception &error) {
    complain(error.what());
    return 1;
}
