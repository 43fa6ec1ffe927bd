#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace ui::qt {

namespace {

// The boxes are made on the heap and deleted by exec() as it returns: the window they
// belong to takes them along when it goes first, which would destroy a box on the stack
// twice.
void showBox(QMessageBox::Icon icon, const std::string& text) {
  auto* box =
      new QMessageBox(icon, QApplication::applicationDisplayName(), QString::fromStdString(text),
                      QMessageBox::Ok, QApplication::activeWindow());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setTextFormat(Qt::PlainText);
  box->exec();
}

}  // namespace

void QtDialogs::showMessage(const std::string& text) { showBox(QMessageBox::NoIcon, text); }

void QtDialogs::showError(const std::string& text) { showBox(QMessageBox::Critical, text); }

std::optional<std::string> QtDialogs::openFile(const std::string& initialDir,
                                               const std::string& fileName) {
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  const QFileInfo start(QString::fromStdString(initialDir));
  if (!initialDir.empty()) {
    if (start.isDir())
      dialog->setDirectory(start.absoluteFilePath());
    else if (start.absoluteDir().exists())
      dialog->setDirectory(start.absolutePath());
  }
  if (!fileName.empty()) dialog->selectFile(QString::fromStdString(fileName));
  // The dialog is gone once exec() returns; the chosen files are taken as it accepts.
  QStringList files;
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                   [&files](const QStringList& chosen) { files = chosen; });
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  if (files.isEmpty()) return std::nullopt;
  return QFileInfo(files.first()).absoluteFilePath().toStdString();
}

}  // namespace ui::qt
