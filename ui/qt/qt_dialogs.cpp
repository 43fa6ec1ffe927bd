#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace ui::qt {

namespace {

void showBox(QMessageBox::Icon icon, const std::string& text) {
  QMessageBox box(icon, QApplication::applicationDisplayName(), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void QtDialogs::showMessage(const std::string& text) { showBox(QMessageBox::NoIcon, text); }

void QtDialogs::showError(const std::string& text) { showBox(QMessageBox::Critical, text); }

std::optional<std::string> QtDialogs::openFile(const std::string& initialDir,
                                               const std::string& fileName) {
  QFileDialog dialog(QApplication::activeWindow());
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  const QFileInfo start(QString::fromStdString(initialDir));
  if (!initialDir.empty()) {
    if (start.isDir())
      dialog.setDirectory(start.absoluteFilePath());
    else if (start.absoluteDir().exists())
      dialog.setDirectory(start.absolutePath());
  }
  if (!fileName.empty()) dialog.selectFile(QString::fromStdString(fileName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return QFileInfo(files.first()).absoluteFilePath().toStdString();
}

}  // namespace ui::qt
