// The result grid's rows: a table model over the scan's result rows (five texts each)
// and, beside each, its folder and condition (app::RowDetails): a partly overwritten row's
// text is maroon, an overwritten one's gray, and a row's hint gives its folder and
// condition.
//
// The header texts are the horizontal header; model row r is grid row r + 1, so the
// first result row is line 1 as the program's messages count it. Rows are appended in
// batches, and the model stays fast with a million rows.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "app/ConditionStyle.h"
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
    // The folder and condition of row (0-based); valid while the rows do not change.
    const app::RowDetails& Details(std::size_t row) const { return details_[row]; }
    // Removes every result row.
    void Clear();
    // Appends the rows and their details (moved out of the batches, which are left empty).
    // Without details (fewer than rows), a row's folder and condition are unknown.
    void Append(std::vector<ResultRow>& batch, std::vector<app::RowDetails>& details);
    void Append(std::vector<ResultRow>& batch);

    // Orders the rows by the sort key of column (0 location, 1 name): the key column's
    // text, "@", the row text, compared with the locale's collation ignoring case. Only
    // the order changes; the view's current row number stays where it was.
    void SortByColumn(int column);

private:
    std::vector<ResultRow> rows_;
    std::vector<app::RowDetails> details_;  // one for each row
};

}  // namespace brevinor::ui
