// Test support: tags' EPCs as the inventory list shows them, four hex
// digits a word and a blank between words, to compare with its rows.
#pragma once

#include "sim/tag.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

inline std::string listedEpcText(const sim::Tag& tag) {
  std::string text;
  const std::vector<uint8_t> bytes = tag.epcBytes();
  for (size_t i = 0; i < bytes.size(); ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    if (i > 0 && i % 2 == 0) text += ' ';
    text += digits;
  }
  return text;
}

inline std::set<std::string> listedEpcTexts(const std::vector<sim::Tag>& tags) {
  std::set<std::string> texts;
  for (const sim::Tag& tag : tags) texts.insert(listedEpcText(tag));
  return texts;
}
