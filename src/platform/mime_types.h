// The desktop's MIME database. It needs no display.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The names that a plain file's type goes by, the best first; any kind of text ends with "text/plain".
// The file's name decides, and where that leaves a doubt its first bytes, which `read_start` gives up to a count.
std::vector<std::string> guess_mime_type(std::string_view file_name,
                                         const std::function<std::string(size_t count)> &read_start);
