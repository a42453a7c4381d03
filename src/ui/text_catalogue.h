// The windows' translated texts without a toolkit: the shown text of a
// source text in its context (the dialog class's name), read from the
// gettext form of the translation source that the build makes with Qt's
// lconvert. Where Qt runs the windows its translator serves instead; this
// catalogue serves where it does not.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ui {

class TextCatalogue {
 public:
  // Takes a catalogue's text. False, with the line and the reason in error,
  // when it is malformed; the catalogue is empty then.
  bool read(std::string_view text, std::string& error);

  // The translation of source in context, or null where there is none (an
  // unfinished or missing translation: the source text is shown).
  const std::string* find(std::string_view context, std::string_view source) const;
  size_t size() const { return translations_.size(); }

 private:
  // Keyed by context, '\4' and source, as gettext joins them.
  std::map<std::string, std::string, std::less<>> translations_;
};

}  // namespace ui
