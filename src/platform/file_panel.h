// A window in which the user names a file. It is kept, hidden, between uses.
#pragma once

#include <string>

#include "platform/window.h"

class BFilePanel : public BView {
public:
    // An open panel also offers the folder that it shows. A save panel asks before it names a file that exists.
    enum class Mode { open, save };

    // The answer is the message `what`, with the path in its refs.
    BFilePanel(Mode mode, const std::string &title, const std::string &button, BMessenger target, uint32_t what);

    // Puts a control below the name field.
    void AddChild(BView &control);
    // In front of this window, which takes no input meanwhile.
    void Show(const BView &owner);
};
