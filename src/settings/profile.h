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
// Empty where the program has none (setNoSettingsFile, or no executable's
// folder to be told): reads then give the defaults and writes fail.
std::string settingsFilePath();
void setSettingsFilePath(const std::string& path);  // empty: back to beside the executable
// For a program that found no place for its settings, until it chooses a path.
void setNoSettingsFile();
// Veltrane.ini in the folder of the running executable; empty when that
// folder cannot be told.
std::string settingsFileBesideExecutable();
// Veltrane.ini in the folder; empty for an unknown (empty) folder.
std::string settingsFileIn(const std::string& folder);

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
