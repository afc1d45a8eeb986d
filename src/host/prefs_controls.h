// The settings editor's own kinds of control.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/controls.h"
#include "user_strings.h"

// A path that can be typed or dropped.
class PathControl : public BTextControl {
public:
    PathControl(bool is_directory_control, const std::string &name, StringId label, const std::string &path)
        : BTextControl(name, GetString(label), path, Input::text), is_directory_control(is_directory_control) {}

    void MessageReceived(const BMessage &message) override {
        if (message.what != B_SIMPLE_DATA) return;
        std::error_code error;
        const auto status = std::filesystem::symlink_status(message.refs[0], error);
        if (is_directory_control ? is_directory(status) : is_regular_file(status)) SetText(message.refs[0]);
        MakeFocus();
    }

private:
    const bool is_directory_control;
};

class NumberControl : public BTextControl {
public:
    NumberControl(const std::string &name, StringId label, int32_t value = 0)
        : BTextControl(name, GetString(label), std::to_string(value), Input::digits) {}

    void SetValue(int32_t value) { SetText(std::to_string(value)); }

    // An empty field is 0, and a number too large stops at the limit.
    int32_t Value() const {
        return std::min<long long>(std::strtoll(Text().c_str(), nullptr, 10), std::numeric_limits<int32_t>::max());
    }
};

// Passes dropped files on as if the add panel had named them.
class VolumeListView : public BListView {
public:
    VolumeListView(uint32_t selected, uint32_t invoked, uint32_t add)
        : BListView("volumes", selected, invoked), add(add) {}

    void MessageReceived(const BMessage &message) override {
        if (message.what == B_SIMPLE_DATA) target.SendMessage({.what = add, .refs = message.refs});
    }

private:
    const uint32_t add;
};

class RAMSlider : public BSlider {
public:
    RAMSlider(uint32_t what, int32_t largest, int32_t megabytes)
        : BSlider("ramsize", GetString(STR_RAM_SIZE), what, 1, largest, megabytes) {
        SetBarColor(102, 152, 255);
    }

private:
    std::string UpdateText(int32_t megabytes) const override { return FormatString(STR_MEGABYTES, long{megabytes}); }
};
