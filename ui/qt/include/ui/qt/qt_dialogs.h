#pragma once

#include <optional>
#include <string>

#include "ui/dialogs.h"

namespace ui::qt {

// The window's modal boxes as real Qt dialogs: a message box with an OK button, the error
// box (with the critical icon) of the failure boundary, and the file-open dialog. Each
// call waits until the user has closed the box. The boxes belong to the active window,
// or stand alone while none is shown yet (boxes raised during start-up).
class QtDialogs final : public ui::Dialogs {
 public:
  void showMessage(const std::string& text) override;
  void showError(const std::string& text) override;
  // No filter, and any file name is accepted, existing or not. The dialog starts in
  // `initialDir` (or, when that names a file, in its folder) with `fileName` filled in.
  std::optional<std::string> openFile(const std::string& initialDir,
                                      const std::string& fileName) override;
};

}  // namespace ui::qt
