#include "platform/network.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/host_names.h"
#include "platform/internal/spawn_attributes.h"

namespace {

constexpr char SERVER_AREA[] = "net_server";
constexpr char SERVER_PORT[] = "net_server port";
constexpr bigtime_t START_LIMIT = 20'000'000;
constexpr bigtime_t START_POLL = 10'000;

struct ServerRecord {
    std::atomic<uint32_t> serving;  // set once `images` is complete
    char images[4092];
};

uint32_t ipv4_of(const sockaddr *address) {
    return ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr);
}

bool is_loopback(uint32_t address) { return address >> IN_CLASSA_NSHIFT == IN_LOOPBACKNET; }

uint32_t address_of_host_name() {
    char name[256] = {};
    const addrinfo hints = {.ai_family = AF_INET};
    addrinfo *found;
    if (gethostname(name, sizeof name - 1) != 0 || getaddrinfo(name, nullptr, &hints, &found) != 0) return 0;
    const std::unique_ptr<addrinfo, void (*)(addrinfo *)> list(found, freeaddrinfo);
    return ipv4_of(found->ai_addr);
}

std::optional<uint32_t> first_interface_address() {
    ifaddrs *first;
    if (getifaddrs(&first) != 0) return {};
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs *)> list(first, freeifaddrs);
    for (const ifaddrs *entry = first; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & (IFF_UP | IFF_LOOPBACK)) == IFF_UP) return ipv4_of(entry->ifa_addr);
    }
    return {};
}

// Nothing until a server is at work.
std::optional<std::string> server_images() {
    const auto area = SharedArea::clone(SERVER_AREA, sizeof(ServerRecord));
    const auto *record = area ? area->as<ServerRecord>() : nullptr;
    if (!record || !record->serving) return {};
    return std::string(record->images, strnlen(record->images, sizeof record->images));
}

// The server outlives us, so it shares neither our terminal nor any of our files. Gives 0 or an error number.
int spawn_detached(std::string program, const Descriptor &log, pid_t &child) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, log.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, log.get(), STDERR_FILENO);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);

    const SpawnAttributes attributes(POSIX_SPAWN_SETSID);
    char *const arguments[] = {program.data(), nullptr};
    const int error = posix_spawn(&child, program.c_str(), &files, attributes.get(), arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    return error;
}

}  // namespace

uint32_t host_address() {
    const uint32_t named = address_of_host_name();
    return named && !is_loopback(named) ? named : first_interface_address().value_or(named);
}

std::filesystem::path network_settings_path() { return user_settings_directory() / "network"; }

std::optional<std::string> read_network_settings() {
    constexpr size_t LIMIT = 1 << 20;
    auto text = read_file_head(network_settings_path(), LIMIT + 1);
    if (text && text->size() > LIMIT) {
        errno = EFBIG;
        return {};
    }
    return text;
}

bool net_server_running() { return find_area(SERVER_AREA); }

bool net_server_has_image(std::string_view name) {
    return server_images().value_or("").find(name) != std::string::npos;
}

void ask_net_server_to_quit() { write_port(SERVER_PORT, "quit"); }

void run_netscript() {
    const auto program = program_directory() / "net_server";
    const Descriptor log(memfd_create("net_server", MFD_CLOEXEC));
    pid_t server;
    if (const int error = spawn_detached(program, log, server)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), std::strerror(error));
        return;
    }

    const bigtime_t deadline = system_time() + START_LIMIT;
    while (!server_images() && waitpid(server, nullptr, WNOHANG) == 0 && system_time() < deadline) snooze(START_POLL);

    char complaints[4096];
    const ssize_t length = pread(log.get(), complaints, sizeof complaints, 0);
    if (length > 0) std::fwrite(complaints, 1, length, stderr);
}

std::unique_ptr<NetServerListing> NetServerListing::create() {
    auto area = SharedArea::create(SERVER_AREA, sizeof(ServerRecord));
    if (!area) return nullptr;
    return std::unique_ptr<NetServerListing>(new NetServerListing(create_port(SERVER_PORT), std::move(area)));
}

void NetServerListing::publish(std::string_view images) {
    auto *record = area->as<ServerRecord>();
    images.copy(record->images, sizeof record->images);
    record->serving = true;
}
