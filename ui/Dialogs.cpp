#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace zebrin {

namespace {

// No filter and no default extension; a typed name is taken as it is, so a missing file is
// reported by the load itself.
std::optional<QString> runFileDialog(QWidget* parent, QString& lastName,
                                     QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!lastName.isEmpty())
        dialog.selectFile(lastName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    lastName = dialog.selectedFiles().constFirst();
    return lastName;
}

} // namespace

std::optional<QString> QtDialogs::openFileName(QWidget* parent) {
    return runFileDialog(parent, lastOpenName_, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::saveFileName(QWidget* parent) {
    return runFileDialog(parent, lastSaveName_, QFileDialog::AcceptSave);
}

std::optional<QFont> QtDialogs::chooseFont(QWidget* parent, const QFont& initial) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return chosen;
}

void QtDialogs::showError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zebrin"), text, QMessageBox::Ok, parent);
    box.exec();
}

void QtDialogs::showInfo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zebrin"), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

} // namespace zebrin
