// A modal message with a row of buttons.
#pragma once

#include <string>
#include <vector>

struct BAlert {
    enum class Kind { information, stop };

    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    Kind kind = Kind::information;
    int heading_size = 0;  // if not 0, the first line is set in bold at this many points

    // Shows the alert, from any thread, and waits. Returns the index of the button, or -1 when none was chosen.
    int Go() const;
    // For a program that is ending: closes every alert that is up as though no button was chosen, and lets none wait
    // from now on. From any thread.
    static void EndAll();
};
