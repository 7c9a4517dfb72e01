// The game's installation settings ("SOFTWARE\\Vantoria\\Grellmoor", read only).
//
// Looked up first in an INI file in the user's configuration folder
// ($XDG_CONFIG_HOME/grellview/grellmoor.ini, section [Grellmoor]), then in the Wine
// prefix's system.reg ($WINEPREFIX, default ~/.wine; also under Wow6432Node), whose
// Windows paths are mapped to the prefix's drives. A missing value is the empty text.
#pragma once

#include <string>

std::string ReadRegistryString(const std::string& key, const std::string& valueName);
// The INI file the store reads first (the quick start writes "Installed Directory" there).
std::string ConfigIniPath();
