// The position list: a single-selection list whose click signal tells that the user picked an
// entry, by mouse or by key (typing selects the entry whose text begins with the keys typed).
// Entries added, deleted or emptied by the program raise no click.
#pragma once

#include <QListWidget>

namespace zebrin {

class PositionList : public QListWidget {
    Q_OBJECT
public:
    explicit PositionList(QWidget* parent = nullptr);

    void addEntry(const QString& text);
    void addEntries(const QStringList& texts);
    void deleteEntry(int index);
    void clearEntries();

    QString entry(int index) const;
    bool isEntrySelected(int index) const;
    // The lowest selected index, or -1 when no entry is selected.
    int firstSelected() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool quiet_ = false;       // the program is changing the entries
    bool userChanged_ = false; // a selection change happened during the current mouse press
};

} // namespace zebrin
