/*
 * Runs a command as a child that prints into a memory file, which the parent can read at any time.
 * The first call of running() to find the child ended reaps it and stores its status; waiting,
 * signalling and the destructor all rely on that. A child that outstays its limit is killed, so
 * end_within() always leaves a status behind.
 */
#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/scratch.h"

namespace {

std::vector<std::string> changed_environment(const std::vector<std::string> &changes) {
    std::vector<std::string> variables;
    for (char **variable = environ; *variable; ++variable) variables.push_back(*variable);
    for (const std::string &change : changes) {
        // "A=1" and "A" both give the prefix "A=", which removes the old entry. Only "A=1" starts
        // with it and is added.
        const std::string prefix = change.substr(0, change.find('=')) + '=';
        std::erase_if(variables, [&](const std::string &variable) { return variable.starts_with(prefix); });
        if (change.starts_with(prefix)) variables.push_back(change);
    }
    return variables;
}

// The pointers borrow from `texts`, which must outlive them. exec needs the null at the end.
std::vector<char *> pointers_to(const std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (const std::string &text : texts) pointers.push_back(const_cast<char *>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

Process::Process(const std::vector<std::string> &command, const std::vector<std::string> &environment)
    : log(memfd_create("output", MFD_CLOEXEC)) {
    fcntl(log.get(), F_SETFL, O_APPEND);
    // Built before the fork: in the child, allocating could wait for a lock that another thread
    // held.
    const std::vector<std::string> variables = changed_environment(environment);
    const std::vector<char *> argv = pointers_to(command), envp = pointers_to(variables);

    child = fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), command[0]);
    if (child > 0) return;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
    // The copies stay open across exec, unlike `log` itself.
    dup2(log.get(), STDOUT_FILENO);
    dup2(log.get(), STDERR_FILENO);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

Process::~Process() {
    // Politely at first, so that an X server removes its socket.
    kill(SIGTERM);
    end_within(std::chrono::seconds(5));
}

bool Process::end_within(std::chrono::seconds limit) {
    if (eventually([this] { return !running(); }, limit)) return true;
    kill(SIGKILL);
    waitpid(child, nullptr, 0);
    status = -1;
    return false;
}

int Process::wait(std::chrono::seconds limit) {
    end_within(limit);
    return *status;
}

bool Process::running() {
    int result;
    if (!status && waitpid(child, &result, WNOHANG) == child) {
        status = WIFEXITED(result) ? WEXITSTATUS(result) : 128 + WTERMSIG(result);
    }
    return !status;
}

void Process::kill(int signal) {
    // running() comes first: once the child is reaped, its number may belong to another process.
    if (running()) ::kill(child, signal);
}

std::string Process::output() const {
    std::string text;
    char chunk[0x10000];
    for (ssize_t count; (count = pread(log.get(), chunk, sizeof chunk, text.size())) > 0;) text.append(chunk, count);
    return text;
}

bool Process::wait_for_output(const std::string &text) {
    const auto printed = [&] { return output().find(text) != std::string::npos; };
    eventually([&] { return printed() || !running(); });
    // Looks once more, as the child may print the text and end between the two checks.
    return printed();
}

std::string run(const std::vector<std::string> &command) {
    Process process(command);
    EXPECT_EQ(process.wait(), 0) << testing::PrintToString(command) << '\n' << process.output();
    return process.output();
}
