// The desktop's dialog that asks where to save a file. One unit per toolkit.
#pragma once

#include <optional>
#include <string>

namespace ui {

class CDialogBase;

struct SaveFileQuestion {
  std::string title;          // the dialog's caption
  std::string filterText;     // "CSV files (*.csv)"
  std::string extension;      // "csv": the filter's, and added to a name typed without one
  std::string proposedName;   // the file name offered, in the user's documents folder
};

// The path the operator chose, in UTF-8; nullopt when they cancelled. The
// dialog is modal to owner.
std::optional<std::string> GetSaveFileName(const CDialogBase& owner, const SaveFileQuestion& question);

}  // namespace ui
