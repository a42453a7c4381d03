// Veltrane.ini: our own INI reader and writer with the classic profile
// reading rules (integer at the start of a value, defaults for absent keys,
// limits cut in characters, new keys at the end of their section, new
// sections at the end of the file). Every call opens, reads or rewrites and
// closes the file; failures are silent and reads then give the default.
#pragma once

#include <string>
#include <string_view>

namespace settings {

// The settings file: the path the program chose with setSettingsFilePath, or
// Veltrane.ini in the folder of the running executable while it chose none.
std::string settingsFilePath();
void setSettingsFilePath(const std::string& path);  // empty: back to beside the executable
// Veltrane.ini in the folder of the running executable.
std::string settingsFileBesideExecutable();

// The integer at the start of the value (optional sign, decimal digits);
// 0 when the value does not start with a number, an empty value included;
// defaultValue only when the key is absent.
int getProfileInt(std::string_view section, std::string_view key, int defaultValue,
                  const std::string& path = settingsFilePath());
// The value, cut to maxChars characters (UTF-8 aware); defaultValue when absent.
std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             size_t maxChars, const std::string& path = settingsFilePath());
// Replaces or adds the key. Line breaks in the value become blanks, so a value
// can never add keys or sections. Returns false when the file cannot be written.
bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path = settingsFilePath());
bool writeProfileInt(std::string_view section, std::string_view key, int value,
                     const std::string& path = settingsFilePath());

}  // namespace settings
