#include "platform/window_server.h"

#include <QApplication>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window.h"

namespace {

// Qt starts only when a window is first wanted, so that a start which fails earlier needs no display.
enum class Connection { unasked, wanted, open, missing };

std::mutex mutex;
std::condition_variable changed;
Connection display = Connection::unasked;
bool program_ended = false;
QObject *job_runner;
std::deque<std::function<void()>> jobs;
thread_local bool serving = false;

void print_no_display() { std::puts("ERROR: Cannot open a window: there is no display."); }

std::string variable(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// X comes first, because Wayland forbids moving the pointer. Empty when there is no display.
std::string qt_platform() {
    if (const std::string chosen = variable("QT_QPA_PLATFORM"); !chosen.empty()) return chosen;
    if (!variable("DISPLAY").empty()) return "xcb;wayland";
    return variable("WAYLAND_DISPLAY").empty() ? "" : "wayland";
}

// A display that is named but does not answer makes Qt abort, and there is no way back from that.
void exit_on_fatal_message(QtMsgType type, const QMessageLogContext &, const QString &) {
    if (type != QtFatalMsg) return;
    print_no_display();
    std::fflush(stdout);
    std::_Exit(1);
}

// Each event that it is sent stands for the next job. The jobs themselves wait in a queue of our own, because
// ThreadSanitizer cannot see the locks inside Qt.
class JobRunner : public QObject {
    void customEvent(QEvent *) override {
        std::unique_lock lock(mutex);
        const std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
    }
};

// Called with the lock held.
void queue_job(std::function<void()> job) {
    if (!job_runner) return;
    jobs.push_back(std::move(job));
    QCoreApplication::postEvent(job_runner, new QEvent(QEvent::User));
}

void run_qt(std::string platform) {
    std::string words[] = {program_invocation_short_name, "-platform", std::move(platform)};
    char *argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    int argc = 3;

    qInstallMessageHandler(exit_on_fatal_message);
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setQuitOnLastWindowClosed(false);
    JobRunner runner;

    std::unique_lock lock(mutex);
    job_runner = &runner;
    display = Connection::open;
    changed.notify_all();
    // The desktop may ask Qt to quit, but only the program decides that.
    while (!program_ended) {
        lock.unlock();
        QApplication::exec();
        lock.lock();
    }
    job_runner = nullptr;
}

}  // namespace

void serve_windows_while(const std::function<void()> &program) {
    serving = true;
    std::unique_lock lock(mutex);
    display = Connection::unasked;
    program_ended = false;

    std::thread thread([&] {
        program();
        quit_all_windows();
        const std::lock_guard lock(mutex);
        program_ended = true;
        queue_job([] { QApplication::exit(); });
        changed.notify_all();
    });

    changed.wait(lock, [] { return display == Connection::wanted || program_ended; });
    if (display == Connection::wanted) {
        if (const std::string platform = qt_platform(); !platform.empty()) {
            lock.unlock();
            run_qt(platform);
            lock.lock();
        } else {
            print_no_display();
        }
    }
    display = Connection::missing;
    changed.notify_all();
    lock.unlock();
    thread.join();
}

bool display_available() {
    std::unique_lock lock(mutex);
    if (display == Connection::unasked) {
        display = Connection::wanted;
        changed.notify_all();
    }
    changed.wait(lock, [] { return display != Connection::wanted; });
    return display == Connection::open;
}

void on_window_thread(const std::function<void()> &job) {
    if (serving) return job();
    bool done = false;
    post_to_window_thread([&] {
        job();
        const std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done; });
}

void post_to_window_thread(std::function<void()> job) {
    const std::lock_guard lock(mutex);
    queue_job(std::move(job));
}
