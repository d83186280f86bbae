// The entries of the position list as a Qt model: one row per position, held as a plain number in
// a PositionStore; the decimal text a row shows is made when it is asked for, never stored.
// Every change either completes or, when it throws, leaves the rows as they were and tells the
// views nothing.
#pragma once

#include "search/PositionStore.h"

#include <QAbstractListModel>
#include <QBrush>
#include <QString>

#include <functional>
#include <optional>

namespace zebrin {

class PositionModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Position = PositionStore::Position;

    // What an entry's position holds, told by the one who knows the image: the entry's tooltip,
    // and whether it is drawn muted, as one that holds nothing worth saving.
    struct Look {
        QString toolTip;
        bool muted = false;
    };
    using Describe = std::function<Look(Position)>;

    explicit PositionModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] int count() const { return rows_; }
    // Throws std::out_of_range for a row outside the list.
    [[nodiscard]] Position position(int row) const;

    void append(Position position);
    // Throws std::out_of_range for a row outside the list.
    void remove(int row);
    // All rows at once (a model reset); the rows held before end up in `positions`. Throws
    // std::length_error for more rows than a model can have.
    void replace(PositionStore& positions);

    // The first row at or after `from`, going round past the end, whose text begins with
    // `prefix`.
    [[nodiscard]] std::optional<int> findTextPrefix(const QString& prefix, int from) const;

    // Asked only for the entries shown, when they are shown: a list of millions costs nothing
    // until then. `muted` is the brush of a muted entry's text.
    void setDescriber(Describe describe, const QBrush& muted);

private:
    PositionStore store_;
    Describe describe_;
    QBrush muted_;
    // The rows the views know of: during a change it counts the rows as they were until the
    // views have been told of the change.
    int rows_ = 0;
};

} // namespace zebrin
