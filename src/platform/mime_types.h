// The desktop's MIME database. It needs no display.
#pragma once

#include <string>
#include <vector>

// The names that a plain file's type goes by, the best first; any kind of text ends with "text/plain".
// The file's name decides, and its first bytes where that leaves a doubt. Empty for anything but a plain file.
std::vector<std::string> guess_mime_type(const std::string &path);
