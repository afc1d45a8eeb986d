// Plays the Device Manager for one of the three block drivers.
#pragma once

#include <gmock/gmock.h>

#include "cdrom.h"
#include "disk.h"
#include "macos_util.h"
#include "prefs.h"
#include "sony.h"
#include "support/hex.h"
#include "support/scripted_drive.h"
#include "support/test_mac.h"
#include "sys.h"

// Blocks of 512 bytes that each begin with their own number.
inline std::string numbered_blocks(int count) {
    std::string blocks;
    for (int n = 0; n < count; n++) blocks += (std::to_string(n) + std::string(512, '.')).substr(0, 512);
    return blocks;
}

inline std::string partition_entry(std::string_view type, uint32_t start, uint32_t count) {
    std::string entry = "PM" + std::string(510, '\0');
    for (int i = 0; i < 4; i++) {
        entry[8 + i] = char(start >> (24 - 8 * i));
        entry[12 + i] = char(count >> (24 - 8 * i));
    }
    return entry.replace(48, type.size(), type);
}

class BlockDriverTest : public testing::Test {
protected:
    using Entry = OSErr (*)(uint32_t pb, uint32_t dce);

    struct Driver {
        const char *key;
        void (*init)();
        Entry open, prime, control, status;
    };

    // A Control or Status call, with its parameters and the start of its reply in hexadecimal.
    struct Call {
        uint16_t code;
        const char *parameters;
        OSErr result = noErr;
        const char *reply = "";
    };

    static constexpr uint16_t READ = 0xA402, WRITE = 0xA003, ACC_RUN = 65, EJECT = 7;

    explicit BlockDriverTest(Driver driver) : driver(driver) {
        mac.routines[trap::AddDrive] = [](M68kRegisters &r) {
            mac_lput(r.a[0] + 6, r.d[0]);
            EnqueueMac(r.a[0], lowmem::DrvQHdr);
        };
        mac_wput(pb + ioVRefNum, 1);
    }

    ~BlockDriverTest() override {
        CDROMExit();
        DiskExit();
        SonyExit();
    }

    std::string image(std::string_view contents, const std::string &name = "image") {
        return write_file(mac.scratch / name, contents);
    }

    void start(const std::vector<std::string> &items) {
        for (const std::string &item : items) PrefsAddString(driver.key, item);
        driver.init();
        ASSERT_EQ(driver.open(pb, dce), noErr);
    }

    void use_drive(int number) { mac_wput(pb + ioVRefNum, number); }

    // A position beyond 32 bits is given the wide way.
    OSErr prime(uint16_t trap, uint64_t position, uint32_t length, uint32_t address) {
        const bool wide = position >> 32;
        mac_wput(pb + ioTrap, trap);
        mac_lput(pb + ioBuffer, address);
        mac_lput(pb + ioReqCount, length);
        mac_lput(pb + ioActCount, 1);
        mac_wput(pb + ioPosMode, wide ? 0x101 : 1);
        mac_lput(pb + ioWPosOffset, position >> 32);
        mac_lput(pb + ioWPosOffset + 4, position);
        const uint32_t mark = wide ? 7 : position;
        mac_lput(dce + dCtlPosition, mark);

        const OSErr result = driver.prime(pb, dce);
        const uint32_t moved = result == noErr ? length : 0;
        EXPECT_EQ(mac_lget(pb + ioActCount), moved);
        EXPECT_EQ(mac_lget(dce + dCtlPosition), mark + moved);
        return result;
    }

    std::string read(uint64_t position, uint32_t length = 512) {
        EXPECT_EQ(prime(READ, position, length, buffer), noErr);
        return mac.bytes(buffer, length);
    }

    OSErr write(uint64_t position, std::string_view data) {
        mac_blkput(buffer, data.data(), data.size());
        return prime(WRITE, position, data.size(), buffer);
    }

    void check(Entry entry, const Call &call) {
        SCOPED_TRACE("code " + std::to_string(call.code) + " with " + call.parameters);
        const std::string parameters = from_hex(call.parameters), reply = from_hex(call.reply);
        mac_blkfill(pb + csParam, 0xEE, 24);
        mac_blkput(pb + csParam, parameters.data(), parameters.size());
        mac_wput(pb + csCode, call.code);
        EXPECT_EQ(entry(pb, dce), call.result);
        EXPECT_EQ(to_hex(mac.bytes(pb + csParam, reply.size())), to_hex(reply));
    }

    void controls(const std::vector<Call> &calls) {
        for (const Call &call : calls) check(driver.control, call);
    }

    void statuses(const std::vector<Call> &calls) {
        for (const Call &call : calls) check(driver.status, call);
    }

    // The drives for which a disk-inserted event was posted since the last call.
    std::vector<uint32_t> events() {
        std::vector<uint32_t> drives;
        for (const M68kRegisters &r : mac.calls_of(trap::PostEvent)) drives.push_back(r.a[0] == 7 ? r.d[0] : 0);
        mac.calls.clear();
        return drives;
    }

    const Driver driver;
    TestMac mac;
    const uint32_t pb = mac.allocate(80), dce = mac.allocate(40);
    static constexpr uint32_t buffer = 0x100000;
};
