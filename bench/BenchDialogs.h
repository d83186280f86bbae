// The dialogs of a window under a benchmark: LOAD's dialog gives the file it is told, the others
// are cancelled, and an error box or a question, which would wait for a click, ends the benchmark.
#pragma once

#include "ui/Dialogs.h"

#include <QString>

#include <optional>

class BenchDialogs : public zebrin::Dialogs {
public:
    std::optional<QString> file; // what LOAD's dialog gives, none for a cancel

    std::optional<QString> openFileName(QWidget*) override { return file; }
    std::optional<QString> saveFileName(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    void showError(QWidget*, const QString& text) override {
        qFatal("error box: %s", qPrintable(text));
    }
    void showInfo(QWidget*, const QString&) override {}
    void showNotes(QWidget*, const QString&, const QStringList&) override {}
    int ask(QWidget*, const QString& text, const QStringList&) override {
        qFatal("question: %s", qPrintable(text));
    }
};
