#include "platform/network.h"

#include <gmock/gmock.h>

#include <csignal>

#include "platform/end_signals.h"
#include "support/private_network.h"
#include "support/process.h"
#include "support/scratch.h"

using testing::HasSubstr;

const std::string NET_SERVER = BUILD_DIR "/net_server";

TEST(HostAddress, IsLoopbackOnlyForLackOfAnother) {
    if (!in_private_network()) return;
    EXPECT_EQ(host_address(), 0x7F000001);
    plug_cable();
    shell("ip address add 192.0.2.7/24 dev near");
    EXPECT_EQ(host_address(), 0xC0000207);

    shell("hostname no-such-host.invalid");
    EXPECT_EQ(host_address(), 0xC0000207);
    // A name that stands for an outside address wins.
    shell("hostname 192.0.2.99");
    EXPECT_EQ(host_address(), 0xC0000263);
}

TEST(NetServer, SaysInOneLineWhyItCannotStart) {
    if (!in_private_network()) return;
    const Scratch scratch;
    const struct {
        std::string settings;
        std::vector<std::string> command;
        std::string complaint;
    } cases[] = {
        {"GLOBAL:\n", {NET_SERVER}, "must name one INTERFACE"},
        {"GLOBAL:\n\tINTERFACE = absent0\n", {NET_SERVER}, "absent0: No such device"},
        {"GLOBAL:\n\tINTERFACE = lo\n", {"setpriv", "--bounding-set=-net_raw", NET_SERVER}, "CAP_NET_RAW"},
        {std::string((1 << 20) + 1, '#'), {NET_SERVER}, "File too large"},
    };
    for (const auto &c : cases) {
        write_file(scratch.setting("network"), c.settings);
        Process server(c.command);
        EXPECT_EQ(server.wait(), 1);
        EXPECT_THAT(server.output(), HasSubstr(c.complaint));
        EXPECT_EQ(std::ranges::count(server.output(), '\n'), 1);
    }
}

TEST(NetServer, ServesWithoutPrivilegeUntilAskedToQuit) {
    if (!in_private_network()) return;
    const Scratch scratch;
    plug_cable();
    write_file(scratch.setting("network"), "GLOBAL:\n\tINTERFACE = near\n\tPROTOCOLS = absent quill_net\n");
    Process server({NET_SERVER});
    ASSERT_TRUE(eventually([] { return net_server_has_image("quill_net"); })) << server.output();
    EXPECT_FALSE(net_server_has_image("absent"));
    EXPECT_TRUE(find_area("packet buffer"));
    EXPECT_THAT(shell("cat /proc/" + std::to_string(server.pid()) + "/task/*/status | grep CapPrm | sort -u"),
                "CapPrm:\t0000000000000000\n");
    EXPECT_EQ(Process({NET_SERVER}).wait(), 1);

    ask_net_server_to_quit();
    EXPECT_EQ(server.wait(), 0);
    EXPECT_FALSE(net_server_running());
}

TEST(NetServer, LeavesNothingToBeFoundWhenKilled) {
    if (!in_private_network()) return;
    const Scratch scratch;
    plug_cable();
    write_file(scratch.setting("network"), "INTERFACE=near\nPROTOCOLS=quill_net");
    Process server({NET_SERVER});
    ASSERT_TRUE(eventually([] { return net_server_has_image("quill_net"); })) << server.output();
    server.kill(SIGKILL);
    server.wait();
    EXPECT_FALSE(net_server_running());

    // Its successor has no Ethernet card to offer.
    write_file(scratch.setting("network"), "INTERFACE=lo\nPROTOCOLS=quill_net");
    run_netscript();
    EXPECT_TRUE(net_server_has_image("quill_net"));
    EXPECT_FALSE(find_area("packet buffer"));
}

// Vantor's threads leave the signals that end a program to one that watches for them. The server must not inherit that.
TEST(NetServer, TakesSignalsThoughItsStarterLeavesThemToAWatcher) {
    if (!in_private_network()) return;
    const Scratch scratch;
    write_file(scratch.setting("network"), "INTERFACE=lo\nPROTOCOLS=quill_net");
    const EndSignals watched([] {});
    run_netscript();
    ASSERT_TRUE(net_server_has_image("quill_net"));
    EXPECT_EQ(shell("grep SigBlk /proc/$(pgrep -x net_server)/status"), "SigBlk:\t0000000000000000\n");
}

TEST(NetServer, LoadsAddOnsFromItsOwnFolderOnly) {
    if (!in_private_network()) return;
    const Scratch scratch;
    std::filesystem::create_directories(scratch / "installed");
    std::filesystem::copy(NET_SERVER, scratch / "installed");
    std::filesystem::copy(BUILD_DIR "/quill_net.so", scratch / "installed/inside.so");
    std::filesystem::copy(BUILD_DIR "/quill_net.so", scratch / "outside.so");
    // The loader would put the server's folder in the place of $ORIGIN, slashes and all.
    const auto by_origin = scratch.root.string() + (scratch / "installed").string();
    write_file(by_origin + "outside.so", read_file(scratch / "outside.so"));
    write_file(scratch.setting("network"), "INTERFACE = lo\nPROTOCOLS = outside ../outside ..${ORIGIN}outside " +
                                               (scratch / "outside").string() + " inside\n");

    Process server({scratch / "installed/net_server"}, {"LD_LIBRARY_PATH=" + scratch.root.string()});
    ASSERT_TRUE(eventually([] { return net_server_has_image("inside"); })) << server.output();
    EXPECT_FALSE(net_server_has_image("outside"));
}

// It takes a second user to show this, and the namespaces that anybody may make hold only one.
TEST(NetServer, LendsItsPrivilegeOnlyToThoseItWasMeantFor) {
    constexpr uid_t root = 0, caller = 54321;
    const Scratch scratch;
    const std::string server = scratch / "net_server";
    std::filesystem::copy(NET_SERVER, server);
    write_file(scratch.setting("network"), "INTERFACE = absent0\n");
    const auto install = [&](uid_t owner, const std::string &mode) {
        const std::string line =
            "PATH=$PATH:/usr/sbin:/sbin; chmod -R a+rX $1 && chown $2:$3 $0 && chmod $4 $0"
            " && setcap cap_net_raw=ep $0";
        return Process({"sh", "-c", line, server, scratch.root, std::to_string(owner), std::to_string(caller), mode})
                   .wait() == 0;
    };
    const auto complaint = [&] {
        const std::string id = std::to_string(caller);
        Process attempt({"unshare", "--net", "setpriv", "--reuid", id, "--regid", id, "--clear-groups", server});
        attempt.wait();
        return attempt.output();
    };

    const std::string trial = install(caller, "700") ? complaint() : "";
    if (!trial.starts_with("net_server:") || trial.find("needs CAP_NET_RAW") != std::string::npos) {
        GTEST_SKIP() << "This user cannot give another a privileged program.";
    }

    // The interface is looked for only once the socket is open.
    const std::string admitted = "absent0: No such device";
    const struct {
        uid_t owner;
        std::string mode, complaint;
    } cases[] = {
        {caller, "755", admitted},
        {root, "750", admitted},
        {root, "755", "open to every user"},
        {root, "4750", "set-user-ID"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(install(c.owner, c.mode));
        EXPECT_THAT(complaint(), HasSubstr(c.complaint)) << c.owner << " " << c.mode;
    }
}
