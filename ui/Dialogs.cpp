#include "ui/Dialogs.h"

#include "ui/NotesBox.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace zebrin {

namespace {

// The tool keeps no settings between runs, but Qt's file dialog stores its history, the last
// folder and its view mode in the user's settings whenever it closes. Those settings go to a
// folder of the program's own, removed when it ends; within a run the dialogs still start where
// the last one ended.
void keepDialogSettingsForThisRun() {
    static QTemporaryDir folder;
    static const bool redirected = [] {
        if (!folder.isValid())
            return false;
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, folder.path());
        return true;
    }();
    (void)redirected;
}

// No filter and no default extension; a typed name is taken as it is, so a missing file is
// reported by the load itself.
std::optional<QString> runFileDialog(QWidget* parent, QString& lastName,
                                     QFileDialog::AcceptMode mode, const QString& proposal = {}) {
    keepDialogSettingsForThisRun();
    QFileDialog dialog(parent);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // The desktop's own dialogs behind Qt (GTK, the portal) keep lists of recent files; Qt's own
    // dialog keeps nothing once its settings are redirected.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
#endif
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QString start = proposal.isEmpty() ? lastName : proposal;
    if (!start.isEmpty())
        dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    lastName = dialog.selectedFiles().constFirst();
    return lastName;
}

} // namespace

std::optional<QString> QtDialogs::openFileName(QWidget* parent) {
    return runFileDialog(parent, lastOpenName_, QFileDialog::AcceptOpen);
}

std::optional<QString> QtDialogs::saveFileName(QWidget* parent, const QString& proposal) {
    return runFileDialog(parent, lastSaveName_, QFileDialog::AcceptSave, proposal);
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

void QtDialogs::showNotes(QWidget* parent, const QString& heading, const QStringList& notes) {
    NotesBox box(parent, heading, notes);
    box.exec();
}

int QtDialogs::ask(QWidget* parent, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zebrin"), text, QMessageBox::NoButton,
                    parent);
    QList<QAbstractButton*> added;
    for (const QString& label : buttons)
        added << box.addButton(label,
                               added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    if (!added.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(added.constFirst()));
        box.setEscapeButton(added.constLast());
    }
    box.exec();
    const auto pressed = added.indexOf(box.clickedButton());
    return pressed < 0 ? static_cast<int>(buttons.size()) - 1 : static_cast<int>(pressed);
}

} // namespace zebrin
