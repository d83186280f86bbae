// Dialogs for the tools that drive the window by program: the open dialog answers with a name
// given in advance, everything else is cancelled, errors go to stderr.
#pragma once

#include "ui/Dialogs.h"

#include <cstdio>

namespace zebrin {

class ScriptedDialogs : public Dialogs {
public:
    explicit ScriptedDialogs(QString openName) : openName_(std::move(openName)) {}
    std::optional<QString> openFileName(QWidget*) override { return openName_; }
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    void showError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    void showInfo(QWidget*, const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void showNotes(QWidget* parent, const QString& heading, const QStringList& notes) override {
        showInfo(parent, heading + '\n' + notes.join('\n'));
    }
    int ask(QWidget*, const QString&, const QStringList& buttons) override {
        return static_cast<int>(buttons.size()) - 1;
    }

private:
    QString openName_;
};

} // namespace zebrin
