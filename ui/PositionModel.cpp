/*
 * Serves the rows from a store of plain numbers and makes an entry's text only when data() is
 * asked for it. The views go by rows_, not by the store's own size, and the two may differ within
 * a change. So a change checks its input first, and append() also grows the store, before the
 * begin call; rows_ then moves between the begin and end calls.
 */
#include "ui/PositionModel.h"

#include "common/Allocation.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace zebrin {

PositionModel::PositionModel(QObject* parent) : QAbstractListModel(parent) {}

int PositionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant PositionModel::data(const QModelIndex& index, int role) const {
    // An index of another model or a row outside rows_ stops here, so the store is read only at
    // rows the views know of.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Position position = store_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(position);
    // The describer runs anew for each of these two roles.
    case Qt::ToolTipRole:
        return describe_ ? QVariant(describe_(position).toolTip) : QVariant();
    case Qt::ForegroundRole:
        return describe_ && describe_(position).muted ? QVariant(muted_) : QVariant();
    default:
        return {};
    }
}

void PositionModel::setDescriber(Describe describe, const QBrush& muted) {
    describe_ = std::move(describe);
    muted_ = muted;
    // With no rows, index(rows_ - 1) would be the invalid index(-1).
    if (rows_ > 0)
        emit dataChanged(index(0), index(rows_ - 1), {Qt::ToolTipRole, Qt::ForegroundRole});
}

Qt::ItemFlags PositionModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

PositionModel::Position PositionModel::position(int row) const {
    if (row < 0 || row >= rows_)
        throw std::out_of_range("position list row");
    return store_[static_cast<std::size_t>(row)];
}

void PositionModel::append(Position position) {
    if (rows_ == std::numeric_limits<int>::max())
        throw std::length_error("position list full");
    beforeAllocating(LargeBuffer::Positions);
    // The store grows first: when it cannot, the views have heard of nothing.
    store_.push_back(position);
    // The old count is the new row's number: with 5 rows held, row 5 is announced and rows_
    // becomes 6.
    beginInsertRows(QModelIndex(), rows_, rows_);
    ++rows_;
    endInsertRows();
}

void PositionModel::remove(int row) {
    if (row < 0 || row >= rows_)
        throw std::out_of_range("position list row");
    beginRemoveRows(QModelIndex(), row, row);
    // Removing an entry that is there takes no memory: only the entries after it move.
    store_.erase(static_cast<std::size_t>(row));
    --rows_;
    endRemoveRows();
}

void PositionModel::replace(PositionStore& positions) {
    if (positions.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("too many positions for the list");
    beginResetModel();
    store_.swap(positions);
    // The check above keeps this cast within int.
    rows_ = static_cast<int>(store_.size());
    endResetModel();
}

std::optional<int> PositionModel::findTextPrefix(const QString& prefix, int from) const {
    // A prefix with characters no decimal text has (beyond Latin-1 too) matches no entry.
    const std::string text = prefix.toStdString();
    // A negative `from` searches from row 0.
    if (const auto found = store_.findTextPrefix(text, static_cast<std::size_t>(std::max(from, 0))))
        return static_cast<int>(*found);
    return std::nullopt;
}

} // namespace zebrin
