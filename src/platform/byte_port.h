// What serial and parallel ports have in common: a stream of bytes each way, and waits that can be broken off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

// One thread may read and another write while a third uses the rest, save Open and Close.
class BytePort {
public:
    enum Direction { INPUT, OUTPUT };

    virtual ~BytePort() = default;

    virtual bool Open(const std::string &name) = 0;
    virtual void Close();

    // Each waits until it can move some bytes and returns how many: 0 after Interrupt, nothing if the device failed.
    std::optional<size_t> Read(std::span<uint8_t> buffer);
    std::optional<size_t> Write(std::span<const uint8_t> data);

    // Breaks off the wait in this direction, or the next one.
    void Interrupt(Direction direction);

protected:
    bool open_device(const std::filesystem::path &path, int flags);

    // The number behind the prefix, for a name such as "serial2".
    static std::optional<unsigned> number_in(std::string_view name, std::string_view prefix);
    // The numbers of the device nodes with this prefix, in rising order.
    static std::vector<unsigned> node_numbers(std::string_view prefix);

    Descriptor fd;

private:
    template <typename Call>
    std::optional<size_t> transfer(Direction direction, Call call);

    Descriptor interrupts[2];
};

class ParallelPort : public BytePort {
public:
    // Such as "parallel1".
    static std::vector<std::string> DeviceNames();

    // Opens a path such as "/dev/parallel/parallel1", for writing only.
    bool Open(const std::string &name) override;
};
