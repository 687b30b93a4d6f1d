#pragma once
// The files that settings name, checked once at start-up: the dialogue font, the SoundFont and
// the input script. One that is missing, unreadable or malformed is reported once, and its
// setting goes back to its default, so that nothing later tries the file again.
#include <string>
#include <vector>

#include "yvex_app/settings/settings.hpp"

namespace yvex {

// Checks each file that a setting given by port.cfg, the environment or the command line names,
// and puts the default back in place of each that cannot be used: the faults, in table order.
// The input script's setting stays given, so that the run stays the tool run it was asked as,
// with the keyboard playing.
std::vector<SettingFileFault> drop_unusable_setting_files(PortConfig& config);

// The fault as one log line in the style of a refused value:
// "command line: font=missing.ttf: missing; a system font is used".
std::string setting_file_fault_line(const SettingFileFault& fault);

// Start-up's step: the faults dropped, logged once each at their source's level
// (`log_setting_warning`) and kept in `config.file_faults` for the launcher's notices.
void check_setting_files(PortConfig& config);

}  // namespace yvex
