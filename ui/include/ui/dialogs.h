#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ui {

// The modal boxes the window shows: a message box with an OK button, the error box of
// the failure boundary, and the file-open dialog. The Qt window implements them with real
// dialogs; tests use RecordingDialogs. Each call returns once the user has closed the box.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void showMessage(const std::string& text) = 0;
  virtual void showError(const std::string& text) = 0;
  // No filter, no demand that the file exist. Returns the full path chosen, or nothing
  // when the user cancels.
  virtual std::optional<std::string> openFile(const std::string& initialDir,
                                              const std::string& fileName) = 0;
};

// A fake for tests: remembers every box shown and answers the file dialog with the
// queued answers (cancel when none is queued).
class RecordingDialogs : public Dialogs {
 public:
  struct OpenRequest {
    std::string initialDir;
    std::string fileName;
  };

  void showMessage(const std::string& text) override { messages.push_back(text); }
  void showError(const std::string& text) override { errors.push_back(text); }
  std::optional<std::string> openFile(const std::string& initialDir,
                                      const std::string& fileName) override {
    openRequests.push_back({initialDir, fileName});
    if (openAnswers.empty()) return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.erase(openAnswers.begin());
    return answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<OpenRequest> openRequests;
  std::vector<std::optional<std::string>> openAnswers;
};

}  // namespace ui
