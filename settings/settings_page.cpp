#include <filesystem>
#include <string>
#include <system_error>

#include "settings/settings.h"
#include "store/safe_file.h"

// The settings page's part of Settings: the tree that switches the option pages, and the
// file chooser that opens another phone book.
namespace settings {
namespace {

namespace fs = std::filesystem;

// The absolute folder that holds the file at `path`, made absolute against the working folder as
// the book itself is opened. An empty path names no file and gives no folder: the dialog
// then starts where it likes.
std::string absoluteFolderOf(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) full = path;
  return store::folderPart(full.lexically_normal().string());
}

}  // namespace

void Settings::ExpandTree() { m_form.TreeView.fullExpand(); }

// Set once, from the path restored at start; afterwards the dialog keeps the file chosen
// last as its file name and the starting folder stays. Only "/" separates folders, so a
// path written for another system (the design's "C:\...") is one name in the working
// folder.
void Settings::SetDialogFolder() {
  m_form.OpenDialog1.initialDir = absoluteFolderOf(m_form.edFilepath.text());
}

// The tree's positions and the pages of pgctrlSetup are in the same order.
void Settings::TreeViewChange(ui::Component&, int Node) {
  m_form.pgctrlSetup.setActivePageIndex(Node);
}

// The path goes into the field first, so config.ini holds it before the book is loaded.
// A file that does not load is reported by LoadBase, which also moves the path. The lists
// are rebuilt only when a book is open afterwards; with none they stay as they were.
void Settings::Button3Click(ui::Component&) {
  auto& dialog = m_form.OpenDialog1;
  if (!dialog.execute()) return;
  const std::string path = dialog.fileName;
  m_form.edFilepath.setText(path);
  m_page.LoadBase(path);
  if (m_book.isOpen()) m_page.FillGroups();
}

}  // namespace settings
