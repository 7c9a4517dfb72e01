// Reading values out of the text forms the configuration store consults: an INI file and
// Wine's registry file (system.reg), plus the mapping of Windows paths into the prefix.
#pragma once

#include <optional>
#include <string>

// ASCII case-insensitive comparison (registry names ignore case; the locale must not matter).
bool SameTextIgnoringCase(const std::string& a, const std::string& b);

// The value `name` of [section] in INI text (section and name ignore case; ';' and '#'
// start comment lines; surrounding blanks and one pair of double quotes are removed).
// nothing when the section or the name is absent; an empty value is an empty text.
std::optional<std::string> FindIniValue(const std::string& text, const std::string& section,
                                        const std::string& name);

// The string value `name` of `key` (backslash-separated, no root) in Wine registry text.
// "" names the default value ("@"). Escapes are decoded (UTF-16 code units become UTF-8).
// A value of another type (dword, hex) reads as the empty text; an absent one as nothing.
std::optional<std::string> FindRegistryValue(const std::string& text, const std::string& key,
                                             const std::string& name);

// Decodes a registry string body (without its quotes): \\ \" \n \t ... \xHHHH and octal.
std::string DecodeRegistryString(const std::string& body);

// "C:\\Games\\Grell\\" becomes "<prefix>/dosdevices/c:/Games/Grell/"; a drive letter alone
// is the drive's root. Any other text is returned unchanged.
std::string MapWindowsPath(const std::string& value, const std::string& winePrefix);

// $WINEPREFIX, or ~/.wine when it is not set.
std::string WinePrefixPath();
