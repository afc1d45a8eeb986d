// The application object: it builds the Mac, starts its threads, and takes it all down again in order.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "alerts.h"
#include "cpu_emulation.h"
#include "host/clock_threads.h"
#include "host/messages.h"
#include "mac_memory.h"
#include "main.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/area.h"
#include "platform/end_signals.h"
#include "platform/host_names.h"
#include "platform/thread.h"
#include "prefs.h"
#include "prefs_editor.h"
#include "sys.h"

namespace {

constexpr uintptr_t RAM_AREA_ADDRESS = 0x10000000;
constexpr uintptr_t ROM_AREA_ADDRESS = 0x40800000;
constexpr size_t ROM_AREA_SIZE = 5 * MB;
constexpr uintmax_t ROM_SIZES[] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000};

constexpr uint32_t MSG_END = message_code("end ");

class Vantor : public BApplication {
public:
    Vantor() : BApplication("application/x-vnd.zorvat-Vantor") {}

    void MessageReceived(const BMessage &message) override;
    void Quit() override;
    bool QuitRequested() override { return allow_quitting; }
    void ReadyToRun() override;
    void AboutRequested() override { ShowAboutWindow(); }

    // From any thread: lets the program quit, and asks it to.
    void stop(Stop reason);
    // From any thread, for a signal: ends the program as a shut-down of the Mac would.
    void end_from_outside();

    std::atomic<int> exit_status = EXIT_SUCCESS;

private:
    struct start_error {
        StringId text;
    };
    struct area_error : start_error {};
    struct file_open_error : start_error {};
    struct file_read_error : start_error {};
    struct rom_size_error : start_error {};

    void StartEmulator();
    void end();
    bool init_ram();
    void init_rom();
    void load_rom();
    void emul_func();

    Thread xpram_thread, tick_thread, emul_thread;
    std::atomic<bool> xpram_thread_active = true;
    std::atomic<bool> tick_thread_active = true;
    std::atomic<bool> allow_quitting = true;
    std::atomic<bool> ending = false;
    std::unique_ptr<Area> rom_area, ram_area;
};

Vantor *the_app;

void Vantor::ReadyToRun() {
    RAMBaseHost = ROMBaseHost = nullptr;
    std::srand(real_time_clock());
    tzset();
    std::printf("%s %s\n", FormatString(STR_BANNER, VERSION_MAJOR, VERSION_MINOR).c_str(), GetString(STR_CREDIT));

    int argc = 0;
    char **argv = nullptr;
    PrefsInit(argc, argv);
    SysInit();

    if (PrefsFindBool("nogui")) {
        PostMessage(MSG_START);
    } else if (!PrefsEditor()) {
        stop(Stop::fatal);
    }
}

void Vantor::MessageReceived(const BMessage &message) {
    if (message.what == MSG_START) return StartEmulator();
    if (message.what == MSG_END) return end();
    BApplication::MessageReceived(message);
}

// A signal that comes while an alert is up closes it, and the start goes no further.
void Vantor::StartEmulator() {
    if (!init_ram()) return stop(Stop::fatal);
    if (ending) return stop(Stop::shut_down);
    try {
        init_rom();
    } catch (const start_error &error) {
        ErrorAlert(error.text);
        return stop(Stop::fatal);
    }
    if (!InitAll()) return stop(Stop::fatal);
    if (ending) return stop(Stop::shut_down);

    set_area_protection(ROMBaseHost, Protection::read_only);
    allow_quitting = false;
    xpram_thread = Thread("XPRAM Watchdog", 5, [this] { xpram_func(xpram_thread_active); });
    tick_thread = Thread("60Hz", 120, [this] { tick_func(tick_thread_active); });
    emul_thread = Thread("MacOS", 10, [this] { emul_func(); });
}

bool Vantor::init_ram() {
    const int32_t wanted = PrefsFindInt32("ramsize");
    if (wanted < MB) WarningAlert(STR_RAM_TOO_SMALL);
    RAMSize = std::clamp(wanted, MB, LARGEST_RAM) / MB * MB;

    ram_area = Area::create("Macintosh RAM", RAMSize + AREA_SLACK, RAM_AREA_ADDRESS);
    if (!ram_area) {
        ErrorAlert(STR_RAM_AREA_FAILED);
        return false;
    }
    RAMBaseHost = ram_area->base();
    return true;
}

void Vantor::init_rom() {
    rom_area = Area::create("Macintosh ROM", ROM_AREA_SIZE, ROM_AREA_ADDRESS);
    if (!rom_area) throw area_error{{STR_ROM_AREA_FAILED}};
    ROMBaseHost = rom_area->base();
    load_rom();
}

void Vantor::load_rom() {
    const std::filesystem::path path = host_path(PrefsFindString("rom").value_or("ROM"));
    // Only a plain file has a size, and asking first keeps us from waiting on a pipe.
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream file;
    if (!error) file.open(path, std::ios::binary);
    if (!file.is_open()) throw file_open_error{{STR_ROM_OPEN_FAILED}};

    std::fputs(GetString(STR_READING_ROM), stdout);
    if (std::ranges::count(ROM_SIZES, size) == 0) throw rom_size_error{{STR_ROM_SIZE_INVALID}};

    std::vector<char> image(size);
    if (!file.read(image.data(), size)) throw file_read_error{{STR_ROM_READ_FAILED}};
    std::ranges::copy(image, ROMBaseHost);
    ROMSize = size;
}

void Vantor::emul_func() {
    Start680x0();
    // Mac OS leaves through QuitEmulator. The interpreter returns only if it has gone astray.
    stop(Stop::fatal);
}

void Vantor::end_from_outside() {
    ending = true;
    BAlert::EndAll();
    PostMessage(MSG_END);
}

// Only this thread knows whether the Mac runs, and so whether it has to be shut down or the program simply quits.
void Vantor::end() {
    if (allow_quitting) return PostMessage(B_QUIT_REQUESTED);
    Quit680x0();
}

void Vantor::stop(Stop reason) {
    if (reason == Stop::fatal) exit_status = EXIT_FAILURE;
    allow_quitting = true;
    PostMessage(B_QUIT_REQUESTED);
}

void Vantor::Quit() {
    // A signal quits while the editor may still take a Start, which would save the settings as they are cleared.
    PrefsEditorClose();
    tick_thread_active = false;
    tick_thread.wait_for_thread();
    emul_thread.wait_for_thread();
    Exit680x0();

    xpram_thread_active = false;
    xpram_thread.interrupt();
    xpram_thread.wait_for_thread();

    ExitAll();
    rom_area.reset();
    ram_area.reset();
    SysExit();
    PrefsExit();
    BApplication::Quit();
}

}  // namespace

void QuitEmulator(Stop reason) {
    the_app->stop(reason);
    exit_thread();
}

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Vantor app;
    the_app = &app;
    const EndSignals signals([] { the_app->end_from_outside(); });
    // A relative file name in the settings means a file beside the program.
    std::error_code ignored;
    std::filesystem::current_path(program_directory(), ignored);

    app.Run();
    // A shell that sees how the program ended can end its script on Ctrl-C, as after any other program.
    if (const int signal = signals.first_signal()) {
        std::fflush(nullptr);
        end_by_signal(signal);
    }
    return app.exit_status;
}
