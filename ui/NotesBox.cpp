#include "ui/NotesBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zebrin {

NotesBox::NotesBox(QWidget* parent, const QString& heading, const QStringList& notes)
    : QDialog(parent), heading_(new QLabel(heading, this)), list_(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Zebrin"));
    heading_->setWordWrap(true);
    list_->setUniformItemSizes(true); // no item is measured: the box opens at once
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->addItems(notes);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);

    // As wide as a long note and as tall as the list, within two thirds of the screen: the list
    // scrolls, the OK button stays in reach.
    const QRect screen =
        (parent && parent->screen() ? parent->screen() : QDialog::screen())->availableGeometry();
    const int rows = static_cast<int>(std::min<qsizetype>(notes.size(), 20));
    const int width = std::min(screen.width() * 2 / 3, fontMetrics().averageCharWidth() * 90);
    const int height = std::min(screen.height() * 2 / 3,
                                sizeHint().height() + (rows - 1) * fontMetrics().lineSpacing());
    resize(std::max(width, sizeHint().width()), std::min(height, screen.height() * 2 / 3));
    setMaximumSize(screen.size());
}

QString notesHeading(const QString& file, qsizetype count, qsizetype listed) {
    if (listed >= count)
        return QStringLiteral("Not all of %1 could be read:").arg(file);
    return QStringLiteral("Not all of %1 could be read: %2 notes, the first %3 of them listed:")
        .arg(file)
        .arg(count)
        .arg(listed);
}

} // namespace zebrin
