// Times a window's refresh from outside, far more finely than screenshots could.
#pragma once

#include <string>

// For a picture that follows the pointer. Keeps the pointer moving along row `y`, and returns the usual time between
// two changes of that row in sixtieths of a second, or 0 if it stands still.
double ticks_between_refreshes(const std::string &window, int y);
