// Dialogs that answer from a script and record the error texts shown, so the window's handlers
// run offscreen without a modal loop.
#pragma once

#include "ui/Dialogs.h"

#include <QStringList>
#include <deque>

namespace zebrin::test {

class FakeDialogs : public Dialogs {
public:
    // Each call takes the next scripted answer; nothing scripted means "cancelled".
    std::deque<std::optional<QString>> openNames;
    std::deque<std::optional<QString>> saveNames;
    std::deque<std::optional<QFont>> fonts;
    QStringList errors;
    QStringList infos;
    QFont lastFontOffered;
    int openCalls = 0;
    int saveCalls = 0;
    QStringList saveProposals; // what each save dialog was to start with, empty for the last name
    // Questions asked, with their buttons; each is answered with the next index scripted, or the
    // last button (Escape) where none is.
    std::deque<int> answers;
    QStringList questions;
    QList<QStringList> questionButtons;

    std::optional<QString> openFileName(QWidget*) override {
        ++openCalls;
        return take(openNames);
    }
    // A save name scripted as this keeps the dialog's proposal, as a user pressing Save does.
    static inline const QString kKeepProposal = QStringLiteral("<keep the proposal>");
    std::optional<QString> saveFileName(QWidget*, const QString& proposal) override {
        ++saveCalls;
        saveProposals << proposal;
        std::optional<QString> name = take(saveNames);
        return name == kKeepProposal ? std::optional<QString>(proposal) : name;
    }
    std::optional<QFont> chooseFont(QWidget*, const QFont& initial) override {
        lastFontOffered = initial;
        return take(fonts);
    }
    void showError(QWidget*, const QString& text) override { errors << text; }
    void showInfo(QWidget*, const QString& text) override { infos << text; }
    // Notes are an information too: their heading and lines joined, as one text.
    QList<QStringList> noteLists;
    void showNotes(QWidget*, const QString& heading, const QStringList& notes) override {
        infos << heading + '\n' + notes.join('\n');
        noteLists << notes;
    }
    int ask(QWidget*, const QString& text, const QStringList& buttons) override {
        questions << text;
        questionButtons << buttons;
        if (answers.empty())
            return static_cast<int>(buttons.size()) - 1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

private:
    template <typename T> static std::optional<T> take(std::deque<std::optional<T>>& q) {
        if (q.empty())
            return std::nullopt;
        const bool answered = q.front().has_value();
        T value = answered ? std::move(*q.front()) : T();
        q.pop_front();
        if (!answered)
            return std::nullopt;
        return value;
    }
};

} // namespace zebrin::test
