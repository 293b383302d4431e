// The result grid's rows: a table model over the scan's result rows (five texts each).
//
// The header texts are the horizontal header; model row r is grid row r + 1, so the
// first result row is line 1 as the program's messages count it. Rows are appended in
// batches, and the model stays fast with a million rows.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "scan/ResultList.h"

namespace brevinor::ui {

class ResultModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<ResultRow>& Rows() const { return rows_; }
    // Removes every result row.
    void Clear();
    // Appends the rows (moved out of batch, which is left empty).
    void Append(std::vector<ResultRow>& batch);

    // Orders the rows by the sort key of column (0 location, 1 name): the key column's
    // text, "@", the row text, compared with the locale's collation ignoring case. Only
    // the order changes; the view's current row number stays where it was.
    void SortByColumn(int column);

private:
    std::vector<ResultRow> rows_;
};

}  // namespace brevinor::ui
