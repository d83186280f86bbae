// The notes of a load (what a disk or an archive could not give), in a box that fits the screen
// however many there are: a heading, then the notes in a list that scrolls, and OK.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace zebrin {

class NotesBox : public QDialog {
public:
    // The most notes a box lists: the window passes no more, and says how many there were.
    static constexpr qsizetype kListed = 500;

    NotesBox(QWidget* parent, const QString& heading, const QStringList& notes);

    [[nodiscard]] QLabel* heading() const { return heading_; }
    [[nodiscard]] QListWidget* list() const { return list_; }
    [[nodiscard]] QPushButton* ok() const { return ok_; }

private:
    QLabel* heading_;
    QListWidget* list_;
    QPushButton* ok_;
};

// The heading of the notes of `file`, `count` of them in all, the first `listed` in the box.
[[nodiscard]] QString notesHeading(const QString& file, qsizetype count, qsizetype listed);

} // namespace zebrin
