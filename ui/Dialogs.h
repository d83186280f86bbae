// The seam for everything modal: file names, the font dialog and the error box. The window asks
// a Dialogs object; tests hand it a fake that answers from a script.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zebrin {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The chosen name, or nothing when cancelled. The save dialog starts with `proposal` where
    // one is given, and with the last name chosen in it otherwise.
    virtual std::optional<QString> openFileName(QWidget* parent) = 0;
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& proposal) = 0;
    // The chosen font, or nothing when cancelled.
    virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) = 0;
    // A message box with an OK button, an error icon and `text`.
    virtual void showError(QWidget* parent, const QString& text) = 0;
    // A message box with an OK button and an information icon.
    virtual void showInfo(QWidget* parent, const QString& text) = 0;
    // `heading`, then `notes` in a list that scrolls, in a box that fits the screen.
    virtual void showNotes(QWidget* parent, const QString& heading, const QStringList& notes) = 0;
    // A question with `buttons`, the first the default and the last the one Escape presses: the
    // index of the button pressed.
    virtual int ask(QWidget* parent, const QString& text, const QStringList& buttons) = 0;
};

// The real dialogs. Each file dialog starts with the last name chosen in it and keeps that name
// when cancelled; no filter; no question before an existing file is replaced.
class QtDialogs : public Dialogs {
public:
    std::optional<QString> openFileName(QWidget* parent) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& proposal) override;
    std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override;
    void showError(QWidget* parent, const QString& text) override;
    void showInfo(QWidget* parent, const QString& text) override;
    void showNotes(QWidget* parent, const QString& heading, const QStringList& notes) override;
    int ask(QWidget* parent, const QString& text, const QStringList& buttons) override;

private:
    QString lastOpenName_;
    QString lastSaveName_;
};

} // namespace zebrin
