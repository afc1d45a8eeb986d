// The controls of a dialog, each a thin wrapper of a widget. Any thread may call them; they tell their window what the
// user did by sending it their message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/menu.h"
#include "platform/window.h"

class BControl : public BView {
public:
    void SetEnabled(bool enabled);
    void SetHidden(bool hidden);
    void MakeFocus();

protected:
    BControl(const std::string &name, uint32_t what, const std::function<QWidget *()> &create);

    void AttachedToWindow(const BMessenger &window) override { target = window; }
    void Invoke() const { target.SendMessage({what}); }
    // From now on, files dropped on `receiver` reach MessageReceived as B_SIMPLE_DATA.
    void accept_drops(QWidget &receiver);

    BMessenger target;

private:
    const uint32_t what;
};

class BButton : public BControl {
public:
    BButton(const std::string &name, const std::string &label, uint32_t what);

    // The Return key presses it, wherever that key has no other use.
    void MakeDefault() { is_default = true; }

private:
    void AttachedToWindow(const BMessenger &window) override;

    bool is_default = false;
};

class BCheckBox : public BControl {
public:
    BCheckBox(const std::string &name, const std::string &label, uint32_t what, bool on);

    bool Value() const;
};

// A label and one line of text.
class BTextControl : public BControl {
public:
    enum class Input { text, digits };

    BTextControl(const std::string &name, const std::string &label, const std::string &text, Input input);

    std::string Text() const;
    void SetText(const std::string &text);

private:
    // A file name need not be UTF-8, so text that the user has not touched comes back byte for byte.
    std::string given_text;
};

// A label and a pop-up menu that shows its marked item.
class BMenuField : public BMenu, public BControl {
public:
    BMenuField(const std::string &name, const std::string &label);

private:
    void AttachedToWindow(const BMessenger &window) override;
};

// A label, the value in words, the bar, and the two limits in words.
class BSlider : public BControl {
public:
    BSlider(const std::string &name, const std::string &label, uint32_t what, int32_t minimum, int32_t maximum,
            int32_t value);

    int32_t Value() const;
    void SetBarColor(uint8_t red, uint8_t green, uint8_t blue);

protected:
    // Called on the window server's thread.
    virtual std::string UpdateText(int32_t value) const = 0;

private:
    void AttachedToWindow(const BMessenger &window) override;
};

// Lines of text with a scroll bar. A double click, Return or the space bar invokes the selected one.
class BListView : public BControl {
public:
    BListView(const std::string &name, uint32_t selection_message, uint32_t invocation_message);

    void AddItem(const std::string &text);
    void ReplaceItem(int index, const std::string &text);
    void RemoveItem(int index);
    std::optional<int> CurrentSelection() const;
    // An index past the end selects nothing.
    void Select(int index);
};
