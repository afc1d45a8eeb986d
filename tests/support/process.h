// Child processes that never outlive their test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/descriptor.h"

class Process {
public:
    // Each item of `environment` is "NAME=value" to set a variable or "NAME" to remove it.
    explicit Process(const std::vector<std::string> &command, const std::vector<std::string> &environment = {});
    Process(const Process &) = delete;
    ~Process();

    // The exit status, or 128 plus the signal. A child that does not end is killed, and gives -1.
    int wait(std::chrono::seconds limit = std::chrono::seconds(90));
    bool running();
    void kill(int signal);

    // Standard output and standard error so far.
    std::string output() const;
    bool wait_for_output(const std::string &text);

    pid_t pid() const { return child; }

private:
    bool end_within(std::chrono::seconds limit);

    const Descriptor log;
    pid_t child;
    std::optional<int> status;
};

// Runs a command to its end and returns its output. The test fails unless it exits with 0.
std::string run(const std::vector<std::string> &command);
