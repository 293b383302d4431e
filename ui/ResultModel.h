// The result grid's rows: a table model over the presenter's compact rows
// (app/ResultTable.h), whose cell texts are made as the grid draws them, a name from the
// disk shown as every window's grid shows it (app/GridText.h). A partly
// overwritten row's text is maroon, an overwritten one's gray, and a row's hint gives its
// folder and condition.
//
// The header texts are the horizontal header; model row r is grid row r + 1, so the
// first result row is line 1 as the program's messages count it. The model shows as many
// rows as it was last told of, so rows the table gained since are not read before their
// insertion is announced.
#pragma once

#include <QAbstractTableModel>

#include <cstddef>

#include "app/ResultTable.h"

namespace brevinor::ui {

class ResultModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The table was emptied or filled anew.
    void Reset(const app::ResultTable& table);
    // Rows first.. of the table were appended.
    void Appended(const app::ResultTable& table, std::size_t first);
    // The table's rows were reordered: the views' row numbers stay where they were.
    void Reordered(const app::ResultTable& table);

private:
    const app::ResultTable* table_ = nullptr;
    int shown_ = 0;
};

}  // namespace brevinor::ui
