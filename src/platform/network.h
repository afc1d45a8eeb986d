// The host's network as other programs see it: its address, and the user's network server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/interprocess.h"

// The IPv4 address, in host byte order, that the host's name stands for. Where that is a loopback address or none, the
// first address of an interface that is not loopback takes its place. 0 when there is no address at all.
uint32_t host_address();

// The file "network" in the user settings directory.
std::filesystem::path network_settings_path();
// Its text. Nothing when it cannot be read, or runs beyond a megabyte (EFBIG), far beyond any real one.
std::optional<std::string> read_network_settings();

bool net_server_running();
// True when the server has loaded an add-on whose file name contains `name`, and has offered it its devices.
bool net_server_has_image(std::string_view name);
// Does not wait.
void ask_net_server_to_quit();
// Starts the server from the program's folder, and returns once it serves or has given up.
void run_netscript();

// The server's side of the above: it can be found while this object lives.
class NetServerListing {
public:
    // Null when the user has a server already.
    static std::unique_ptr<NetServerListing> create();

    // Says that the server is at work, with the add-ons that the text names.
    void publish(std::string_view images);

    // Becomes readable when somebody asks the server to quit.
    const Descriptor quit_port;

private:
    NetServerListing(Descriptor quit_port, std::unique_ptr<SharedArea> area)
        : quit_port(std::move(quit_port)), area(std::move(area)) {}

    const std::unique_ptr<SharedArea> area;
};
