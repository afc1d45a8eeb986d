// Messages for the user. Any thread may show one; each call returns once it is closed.
#pragma once

#include <string>

#include "user_strings.h"

// With the setting "nogui" these two print a line instead.
void ErrorAlert(const std::string &text);
void WarningAlert(const std::string &text);
inline void ErrorAlert(StringId id) { ErrorAlert(GetString(id)); }
inline void WarningAlert(StringId id) { WarningAlert(GetString(id)); }

// True when the user chose the first button.
bool ChoiceAlert(const std::string &text, const std::string &positive, const std::string &negative);

void ShowAboutWindow();
