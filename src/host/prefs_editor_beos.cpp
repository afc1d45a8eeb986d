/*
 * Lets the user edit the settings in a window before the Mac starts. The controls are filled from
 * the settings, and most of the traffic after that runs through MessageReceived: check boxes, the
 * RAM slider and the pop-ups store a change at once, except for the screen's type and mode. Those
 * two and the text fields are read only in start, which then saves everything and posts the
 * message that starts the Mac. Closing the window in another way asks the application to quit.
 */
#include "prefs_editor.h"

#include <bit>

#include "alerts.h"
#include "cdrom.h"
#include "host/display_settings.h"
#include "host/hardfile.h"
#include "host/messages.h"
#include "host/prefs_controls.h"
#include "main.h"
#include "platform/application.h"
#include "platform/file_panel.h"
#include "platform/group_view.h"
#include "platform/host_names.h"
#include "platform/serial_port.h"
#include "platform/system_info.h"
#include "platform/volumes.h"
#include "platform/window_screen.h"
#include "platform/window_server.h"
#include "prefs.h"
#include "xpram.h"

namespace {

enum : uint32_t {
    MSG_OK = message_code("okok"),
    MSG_CANCEL = message_code("cncl"),
    MSG_ZAP_PRAM = message_code("zprm"),
    MSG_VOLUME_SELECTED = message_code("volu"),
    MSG_VOLUME_INVOKED = message_code("voli"),
    MSG_SHOW_ADD_PANEL = message_code("addv"),
    MSG_SHOW_CREATE_PANEL = message_code("crev"),
    MSG_REMOVE_VOLUME = message_code("remv"),
    MSG_ADD_VOLUME = message_code("advp"),
    MSG_CREATE_VOLUME = message_code("crvp"),
    MSG_NO_CDROM = message_code("nocd"),
    MSG_WINDOW = message_code("vtyw"),
    MSG_FULL_SCREEN = message_code("vtys"),
    // The codes that follow this one are taken by the rows of scr_mode, so no other message may
    // use them.
    MSG_SCREEN_MODE = message_code("sm\0\0"),  // plus the row of scr_mode
    MSG_NO_SOUND = message_code("nosn"),
    MSG_SERIAL_A = message_code("sera"),
    MSG_SERIAL_B = message_code("serb"),
    MSG_ETHER = message_code("ethr"),
    MSG_UDP_TUNNEL = message_code("udpt"),
    MSG_RAM_SIZE = message_code("rmsz"),
};

// A pop-up item that gives a setting one value.
struct Choice {
    const char *key;
    int32_t value;
    StringId label;
    uint32_t what;
    // Empty where the choice has no bearing on the FPU. The setting is then neither compared nor
    // changed.
    std::optional<bool> fpu;
};

// Because this runs at compile time, a frame skip that REFRESH_RATES lacks stops the build instead
// of reading past the end of the table.
consteval Choice refresh_rate(int32_t frame_skip) {
    const RefreshRate &rate = *std::ranges::find(REFRESH_RATES, frame_skip, &RefreshRate::frame_skip);
    return {"frameskip", frame_skip, rate.label, rate.what};
}

// The message code alone tells apply_choice which row was picked, so it must be unique here and
// among the codes above. The value would not do: both 68020 rows have 2 and differ only in the
// FPU.
constexpr Choice choices[] = {
    {"bootdriver", 0, STR_BOOT_ANY, message_code("bany")},
    {"bootdriver", CDROMRefNum, STR_BOOT_CDROM, message_code("bcdr")},
    refresh_rate(12),
    refresh_rate(8),
    refresh_rate(6),
    refresh_rate(4),
    refresh_rate(2),
    {"modelid", 5, STR_MODEL_IICI, message_code("mi05")},
    {"modelid", 14, STR_MODEL_QUADRA_900, message_code("mi14")},
    {"cpu", 2, STR_CPU_68020, message_code("cpu2"), false},
    {"cpu", 2, STR_CPU_68020_FPU, message_code("cpf2"), true},
    {"cpu", 3, STR_CPU_68030, message_code("cpu3"), false},
    {"cpu", 3, STR_CPU_68030_FPU, message_code("cpf3"), true},
    {"cpu", 4, STR_CPU_68040, message_code("cpu4"), true},
};

struct ScreenMode {
    uint32_t mask;
    StringId label;

    // The place of the mask's single bit, which is what the "screen" setting stores. For a mask of
    // 0x10 the width is 5 and the result 4.
    int bit() const { return std::bit_width(mask) - 1; }
};

// A row's place here is part of its message code but not of the saved setting, which holds the
// bit. Rows can therefore be moved without changing what an existing setting means.
constexpr ScreenMode scr_mode[] = {
    {screen_space(640, 480, 8), STR_MODE_640X480_8},       {screen_space(800, 600, 8), STR_MODE_800X600_8},
    {screen_space(1024, 768, 8), STR_MODE_1024X768_8},     {screen_space(1152, 900, 8), STR_MODE_1152X900_8},
    {screen_space(1280, 1024, 8), STR_MODE_1280X1024_8},   {screen_space(1600, 1200, 8), STR_MODE_1600X1200_8},
    {screen_space(640, 480, 15), STR_MODE_640X480_15},     {screen_space(800, 600, 15), STR_MODE_800X600_15},
    {screen_space(1024, 768, 15), STR_MODE_1024X768_15},   {screen_space(1152, 900, 15), STR_MODE_1152X900_15},
    {screen_space(1280, 1024, 15), STR_MODE_1280X1024_15}, {screen_space(1600, 1200, 15), STR_MODE_1600X1200_15},
    {screen_space(640, 480, 32), STR_MODE_640X480_24},     {screen_space(800, 600, 32), STR_MODE_800X600_24},
    {screen_space(1024, 768, 32), STR_MODE_1024X768_24},   {screen_space(1152, 900, 32), STR_MODE_1152X900_24},
    {screen_space(1280, 1024, 32), STR_MODE_1280X1024_24}, {screen_space(1600, 1200, 32), STR_MODE_1600X1200_24},
};

constexpr auto column = BGroupView::Direction::column;
constexpr auto row = BGroupView::Direction::row;

// The open editor's, or that of one already gone.
BMessenger editor;

void add_children(BGroupView &group, std::initializer_list<BView *> children) {
    for (BView *child : children) group.AddChild(*child);
}

void add_choices(BMenu &menu, std::string_view key) {
    // A 68040 has its FPU whatever the setting says.
    const bool fpu = PrefsFindBool("fpu") || PrefsFindInt32("cpu") == 4;
    for (const Choice &choice : choices) {
        if (choice.key != key) continue;
        // With cpu 3 and the FPU on, the plain 68030 row fails on its false and the row with FPU
        // is marked. A row without an FPU value falls back to the current one, so its value alone
        // decides.
        const bool current = PrefsFindInt32(key) == choice.value && choice.fpu.value_or(fpu) == fpu;
        menu.AddItem(GetString(choice.label), choice.what).SetMarked(current);
    }
}

bool apply_choice(uint32_t what) {
    const auto choice = std::ranges::find(choices, what, &Choice::what);
    if (choice == std::end(choices)) return false;
    // The settings change at once, but only in memory. They reach the file when start calls
    // SavePrefs.
    PrefsReplaceInt32(choice->key, choice->value);
    if (choice->fpu) PrefsReplaceBool("fpu", *choice->fpu);
    return true;
}

// As much as the host can hold, less 8 MB for itself.
int32_t largest_ram_size(const system_info &host) {
    std::error_code error;
    const uintmax_t swap = std::filesystem::file_size(host_path("/boot/var/swap"), error);
    // The swap file's size is the measure if there is one, otherwise the host's pages, 256 of 4 KB
    // to the megabyte. With 65536 pages that is 256 MB, and 248 are left for the Mac.
    const int64_t megabytes = error ? host.max_pages / 256 : swap / MB;
    // The lower limit matches the slider's, which starts at 1. A host with 4 MB would otherwise
    // come out at -4.
    return std::clamp<int64_t>(megabytes - 8, 1, LARGEST_RAM / MB);
}

// The controls are members of the window, and their initialisers already read the settings, so
// PrefsInit must have run before one is built. Members are initialised in the order they are
// declared, and several depend on an earlier one.
class PrefsWindow : public BWindow {
public:
    explicit PrefsWindow(uint32_t ok_message);
    ~PrefsWindow() override;

    void MessageReceived(const BMessage &message) override;

private:
    void create_menu();
    BView &create_volumes_pane();
    BView &create_graphics_pane();
    BView &create_serial_pane();
    BView &create_memory_pane();
    void add_serial_names(BMenu &menu, uint32_t code);

    void hide_show_graphics_ctrls();
    void enable_network_ctrls();

    void list_volume(const std::string &name);
    void add_volume(const std::string &path);
    void create_volume(const std::string &path);
    void toggle_read_only();
    void remove_volume();

    void read_volumes_prefs();
    void read_graphics_prefs();
    void read_serial_prefs();
    void read_memory_prefs();
    void start();
    void close_and_post(uint32_t what);

    const uint32_t ok_message;
    // Stays true until close_and_post, which posts a message of its own choosing in place of the
    // destructor's.
    bool send_quit_on_close = true;
    // The RAM limit is worked out from this, and the slider's range from that limit, so the three
    // have to stay in this order.
    const system_info sys_info = get_system_info();
    const int32_t max_ramsize = largest_ram_size(sys_info);
    // These two are the editor's own copy of the screen setting. The menus change only them, and
    // read_graphics_prefs writes them back.
    enum { DISPLAY_WINDOW, DISPLAY_FULL_SCREEN } display_type = DISPLAY_WINDOW;
    int scr_mode_bit = 0;

    // Both panels are given this when they are built, so it has to come before them. Their answers
    // arrive in MessageReceived like those of the buttons.
    const BMessenger messenger = Messenger();
    BFilePanel add_panel{BFilePanel::Mode::open, GetString(STR_PANEL_ADD_TITLE), GetString(STR_PANEL_ADD), messenger,
                         MSG_ADD_VOLUME};
    BFilePanel create_panel{BFilePanel::Mode::save, GetString(STR_PANEL_CREATE_TITLE), GetString(STR_PANEL_CREATE),
                            messenger, MSG_CREATE_VOLUME};
    // In megabytes. It sits in the create panel, not in the window, and is read when the panel's
    // answer comes.
    NumberControl hardfile_size{"hardfile_size", STR_HARDFILE_SIZE, 40};

    BMenuBar menu_bar;
    BGroupView top{column}, buttons{row};
    BTabView tab_view;
    struct {
        BGroupView volumes{column}, graphics{column}, serial{column}, memory{column};
    } panes;
    BButton start_button{"start", GetString(STR_START), MSG_OK};
    BButton cancel_button{"cancel", GetString(STR_QUIT), MSG_CANCEL};

    VolumeListView volume_list{MSG_VOLUME_SELECTED, MSG_VOLUME_INVOKED, MSG_ADD_VOLUME};
    BGroupView volume_buttons{row};
    BButton add_button{"add_volume", GetString(STR_VOLUME_ADD), MSG_SHOW_ADD_PANEL};
    BButton create_button{"create_volume", GetString(STR_VOLUME_CREATE), MSG_SHOW_CREATE_PANEL};
    BButton remove_button{"remove_volume", GetString(STR_VOLUME_REMOVE), MSG_REMOVE_VOLUME};
    PathControl extfs_control{true, "extfs", STR_SHARED_FOLDER, PrefsFindString("extfs").value_or("")};
    BMenuField bootdriver_menu{"bootdriver", GetString(STR_BOOT_FROM)};
    BCheckBox nocdrom_checkbox{"nocdrom", GetString(STR_DISABLE_CDROM), MSG_NO_CDROM, PrefsFindBool("nocdrom")};

    BMenuField videotype_menu{"videotype", GetString(STR_VIDEO_TYPE)};
    BMenuField frameskip_menu{"frameskip", GetString(STR_REFRESH_RATE)};
    BMenuField screenmode_menu{"screenmode", GetString(STR_SCREEN_MODE)};
    NumberControl width_ctrl{"width", STR_WIDTH}, height_ctrl{"height", STR_HEIGHT};
    BCheckBox nosound_checkbox{"nosound", GetString(STR_DISABLE_SOUND), MSG_NO_SOUND, PrefsFindBool("nosound")};

    BMenuField seriala_menu{"seriala", GetString(STR_MODEM_PORT)};
    BMenuField serialb_menu{"serialb", GetString(STR_PRINTER_PORT)};
    // It is the presence of the item that counts here, not its text. Clearing the box removes the
    // item altogether.
    BCheckBox ether_checkbox{"ether", GetString(STR_ENABLE_ETHERNET), MSG_ETHER, PrefsFindString("ether").has_value()};
    BCheckBox udptunnel_checkbox{"udptunnel", GetString(STR_UDP_TUNNEL), MSG_UDP_TUNNEL, PrefsFindBool("udptunnel")};
    NumberControl udpport_ctrl{"udpport", STR_UDP_PORT, PrefsFindInt32("udpport")};

    // The slider counts megabytes and the setting bytes, so the value is divided here and
    // multiplied again when the slider moves.
    RAMSlider ramsize_slider{MSG_RAM_SIZE, max_ramsize, PrefsFindInt32("ramsize") / MB};
    BMenuField modelid_menu{"modelid", GetString(STR_MODEL)};
    BMenuField cpu_menu{"cpu", GetString(STR_CPU)};
    PathControl rom_control{false, "rom", STR_ROM_FILE, PrefsFindString("rom").value_or("")};
};

PrefsWindow::PrefsWindow(uint32_t ok_message)
    : BWindow(GetString(STR_SETTINGS_TITLE), B_NOT_RESIZABLE | B_NOT_ZOOMABLE), ok_message(ok_message) {
    create_menu();

    tab_view.AddTab(GetString(STR_TAB_VOLUMES), create_volumes_pane());
    tab_view.AddTab(GetString(STR_TAB_GRAPHICS), create_graphics_pane());
    tab_view.AddTab(GetString(STR_TAB_SERIAL), create_serial_pane());
    tab_view.AddTab(GetString(STR_TAB_MEMORY), create_memory_pane());
    create_panel.AddChild(hardfile_size);

    start_button.MakeDefault();
    buttons.AddChild(start_button);
    buttons.AddGlue();
    buttons.AddChild(cancel_button);

    add_children(top, {&tab_view, &buttons});
    top.SetMinimumWidth(28);
    AddChild(top);
    MoveTo(80, 80);
    // Shown only when the panes are complete, since the user can act on the controls from here on.
    Show();
}

PrefsWindow::~PrefsWindow() {
    // Without this, closing the window by hand would leave the application running with no window
    // and no Mac.
    if (send_quit_on_close) be_app->PostMessage(B_QUIT_REQUESTED);
}

void PrefsWindow::create_menu() {
    BMenu &menu = menu_bar.AddSubmenu(GetString(STR_SETTINGS_MENU));
    menu.AddItem(GetString(STR_SETTINGS_ABOUT), B_ABOUT_REQUESTED);
    menu.AddSeparatorItem();
    menu.AddItem(GetString(STR_SETTINGS_START), MSG_OK);
    menu.AddItem(GetString(STR_SETTINGS_ZAP_PRAM), MSG_ZAP_PRAM);
    menu.AddSeparatorItem();
    menu.AddItem(GetString(STR_SETTINGS_QUIT), MSG_CANCEL, 'Q');
    AddChild(menu_bar);
}

BView &PrefsWindow::create_volumes_pane() {
    // These names are in the settings already. Going through list_volume would add each of them a
    // second time.
    for (const std::string &name : PrefsFindStrings("disk")) volume_list.AddItem(name);
    add_choices(bootdriver_menu, "bootdriver");

    add_children(volume_buttons, {&add_button, &create_button, &remove_button});
    add_children(panes.volumes, {&volume_list, &volume_buttons, &extfs_control, &bootdriver_menu, &nocdrom_checkbox});
    return panes.volumes;
}

BView &PrefsWindow::create_graphics_pane() {
    const ScreenSetting screen = read_screen_setting();
    if (screen.full_screen) display_type = DISPLAY_FULL_SCREEN;
    scr_mode_bit = screen.mode_bit;

    videotype_menu.AddItem(GetString(STR_VIDEO_WINDOW), MSG_WINDOW).SetMarked(display_type == DISPLAY_WINDOW);
    videotype_menu.AddItem(GetString(STR_VIDEO_FULLSCREEN), MSG_FULL_SCREEN).SetMarked(display_type != DISPLAY_WINDOW);
    add_choices(frameskip_menu, "frameskip");
    width_ctrl.SetValue(screen.width);
    height_ctrl.SetValue(screen.height);
    // The code goes up by one with each row, so the eighth row sends MSG_SCREEN_MODE + 7, and
    // MessageReceived subtracts to get the row back.
    for (uint32_t what = MSG_SCREEN_MODE; const ScreenMode &mode : scr_mode) {
        screenmode_menu.AddItem(GetString(mode.label), what++).SetMarked(mode.bit() == scr_mode_bit);
    }

    add_children(panes.graphics,
                 {&videotype_menu, &frameskip_menu, &screenmode_menu, &width_ctrl, &height_ctrl, &nosound_checkbox});
    panes.graphics.AddGlue();
    // Needs display_type, which was set from the screen setting above.
    hide_show_graphics_ctrls();
    return panes.graphics;
}

BView &PrefsWindow::create_serial_pane() {
    add_serial_names(seriala_menu, MSG_SERIAL_A);
    add_serial_names(serialb_menu, MSG_SERIAL_B);

    add_children(panes.serial, {&seriala_menu, &serialb_menu, &ether_checkbox, &udptunnel_checkbox, &udpport_ctrl});
    panes.serial.AddGlue();
    enable_network_ctrls();
    return panes.serial;
}

BView &PrefsWindow::create_memory_pane() {
    add_choices(modelid_menu, "modelid");
    add_choices(cpu_menu, "cpu");

    add_children(panes.memory, {&ramsize_slider, &modelid_menu, &cpu_menu, &rom_control});
    panes.memory.AddGlue();
    return panes.memory;
}

// The code serves twice: it is the message the items send, and it tells which of the two port
// settings to compare with.
void PrefsWindow::add_serial_names(BMenu &menu, uint32_t code) {
    std::vector<std::string> names = BSerialPort::DeviceNames();
    if (sys_info.platform_type == PLATFORM_WITH_PARALLEL_PORTS) {
        std::ranges::copy(ParallelPort::DeviceNames(), std::back_inserter(names));
    }
    const auto current = PrefsFindString(code == MSG_SERIAL_A ? "seriala" : "serialb");
    // With no port set, or one the host does not list, no item is marked. The setting keeps its
    // value until the user picks another.
    for (const std::string &name : names) menu.AddItem(name, code).SetMarked(name == current);
}

void PrefsWindow::hide_show_graphics_ctrls() {
    // A window has a size and a refresh rate to choose, the full screen only a mode, so one group
    // of controls takes the place of the other.
    const bool full_screen = display_type == DISPLAY_FULL_SCREEN;
    frameskip_menu.SetHidden(full_screen);
    width_ctrl.SetHidden(full_screen);
    height_ctrl.SetHidden(full_screen);
    screenmode_menu.SetHidden(!full_screen);
}

void PrefsWindow::enable_network_ctrls() {
    // The state comes from the settings, not from the check box, so a change must be stored before
    // this is called.
    const bool tunnel = PrefsFindBool("udptunnel");
    // Ethernet is only greyed out while the tunnel is on. Its item stays, and counts again once
    // the tunnel is switched off.
    ether_checkbox.SetEnabled(!tunnel);
    udpport_ctrl.SetEnabled(tunnel);
}

void PrefsWindow::MessageReceived(const BMessage &message) {
    switch (message.what) {
    case B_ABOUT_REQUESTED: return ShowAboutWindow();
    case MSG_OK: return start();
    case MSG_ZAP_PRAM: return ZapPRAM();
    // Leaves without SavePrefs, so changes made in this window are not written to the file here.
    case MSG_CANCEL: return close_and_post(B_QUIT_REQUESTED);

    case MSG_SHOW_ADD_PANEL: return add_panel.Show(top);
    case MSG_SHOW_CREATE_PANEL: return create_panel.Show(top);
    case MSG_ADD_VOLUME:
        for (const std::string &path : message.refs) add_volume(path);
        return;
    case MSG_CREATE_VOLUME: return create_volume(message.refs[0]);
    case MSG_VOLUME_INVOKED: return toggle_read_only();
    case MSG_REMOVE_VOLUME: return remove_volume();
    case MSG_NO_CDROM: return PrefsReplaceBool("nocdrom", nocdrom_checkbox.Value());

    case MSG_WINDOW:
    case MSG_FULL_SCREEN:
        display_type = message.what == MSG_WINDOW ? DISPLAY_WINDOW : DISPLAY_FULL_SCREEN;
        return hide_show_graphics_ctrls();
    case MSG_NO_SOUND: return PrefsReplaceBool("nosound", nosound_checkbox.Value());

    // The items were labelled with the device names, so the label is the value to store.
    case MSG_SERIAL_A: return PrefsReplaceString("seriala", message.source->label);
    case MSG_SERIAL_B: return PrefsReplaceString("serialb", message.source->label);
    case MSG_ETHER: return ether_checkbox.Value() ? PrefsReplaceString("ether", "yes") : PrefsRemoveItem("ether");
    case MSG_UDP_TUNNEL: PrefsReplaceBool("udptunnel", udptunnel_checkbox.Value()); return enable_network_ctrls();

    case MSG_RAM_SIZE: return PrefsReplaceInt32("ramsize", ramsize_slider.Value() * MB);
    }

    // The subtraction is unsigned: a code below MSG_SCREEN_MODE wraps round to a huge number, and
    // one comparison rules out both sides. Whatever is no screen mode is tried as a choice, and
    // the base class gets the rest.
    if (const uint32_t mode = message.what - MSG_SCREEN_MODE; mode < std::size(scr_mode)) {
        scr_mode_bit = scr_mode[mode].bit();
    } else if (!apply_choice(message.what)) {
        BWindow::MessageReceived(message);
    }
}

// The list and the "disk" items always run in step.
void PrefsWindow::list_volume(const std::string &name) {
    PrefsAddString("disk", name);
    volume_list.AddItem(name);
}

void PrefsWindow::add_volume(const std::string &path) {
    std::error_code error;
    // Links are followed first, so that the checks below judge the real file or folder. A path
    // that cannot be resolved comes back empty and is no regular file.
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (is_regular_file(resolved, error)) return list_volume(resolved);

    // Most folders lie on the host's own disks, which must never become the Mac's by a slip of the hand.
    const auto volume = volume_at(resolved);
    // The volume is listed by its device, not by the folder that was chosen, so a folder deep
    // inside a CD adds the whole disc. A folder that does not qualify is passed over without a
    // message.
    if (volume && (volume->file_system == "hfs" || volume->removable) && resolved != "/")
        list_volume(volume->device_name);
}

void PrefsWindow::create_volume(const std::string &path) {
    // The image is listed only once it exists, so a failure leaves the list as it was. An empty
    // size field counts as 0 and makes an empty file.
    if (const std::error_code error = create_hardfile(path, hardfile_size.Value())) {
        return WarningAlert(FormatString(STR_HARDFILE_FAILED, error.message().c_str()));
    }
    list_volume(path);
}

void PrefsWindow::toggle_read_only() {
    const auto index = volume_list.CurrentSelection();
    if (!index) return;
    std::string name = PrefsFindStrings("disk").at(*index);
    name.starts_with('*') ? name.erase(0, 1) : name.insert(0, "*");
    // Replaced at its own index, because list and settings are matched by position alone.
    PrefsReplaceString("disk", name, *index);
    volume_list.ReplaceItem(*index, name);
}

void PrefsWindow::remove_volume() {
    const auto index = volume_list.CurrentSelection();
    if (!index) return;
    PrefsRemoveItem("disk", *index);
    volume_list.RemoveItem(*index);
    // The entry after the removed one has moved up to this index, so pressing Remove again takes
    // that one next.
    volume_list.Select(*index);
}

void PrefsWindow::read_volumes_prefs() { PrefsReplaceString("extfs", extfs_control.Text()); }

void PrefsWindow::read_graphics_prefs() {
    using std::to_string;
    // Gives "scr/4" for the mode with bit 4, or "win/640/480" for a window. Only the chosen kind
    // is stored, so the size is not kept with a full screen, nor the mode with a window.
    PrefsReplaceString("screen", display_type == DISPLAY_FULL_SCREEN
                                     ? "scr/" + to_string(scr_mode_bit)
                                     : "win/" + to_string(width_ctrl.Value()) + "/" + to_string(height_ctrl.Value()));
}

// An empty field reads as 0 and becomes port 1, while 70000 becomes 65535.
void PrefsWindow::read_serial_prefs() { PrefsReplaceInt32("udpport", std::clamp(udpport_ctrl.Value(), 1, 65535)); }

void PrefsWindow::read_memory_prefs() {
    const std::string path = rom_control.Text();
    // With the item gone, load_rom falls back to its default name. An empty string would be taken
    // as the path itself.
    path.empty() ? PrefsRemoveItem("rom") : PrefsReplaceString("rom", path);
}

void PrefsWindow::start() {
    // The text fields send no message that stores them, so they are read here, before the save and
    // while the window still exists.
    read_volumes_prefs();
    read_memory_prefs();
    read_graphics_prefs();
    read_serial_prefs();
    SavePrefs();
    close_and_post(ok_message);
}

// The window takes no further message, or a double click on Start would start two Macs.
void PrefsWindow::close_and_post(uint32_t what) {
    // Has to come before Quit, because the destructor looks at it and would ask the application to
    // quit even after Start.
    send_quit_on_close = false;
    Quit();
    // Uses only the argument and the application, nothing that belongs to the window, which may be
    // gone by now.
    be_app->PostMessage(what);
}

}  // namespace

// Returns as soon as the window is open, without waiting for the user. The decision comes later as
// a message to the application, and false means that there is no display to open it on.
bool PrefsEditor() {
    if (!display_available()) return false;
    editor = (new PrefsWindow(MSG_START))->Messenger();
    return true;
}

// Waits until the window has gone, so that the caller can go on to clear the settings with no
// control left to change or save them.
void PrefsEditorClose() { editor.QuitAndWait(); }
