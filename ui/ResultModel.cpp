#include "ui/ResultModel.h"

#include <QColor>
#include <QLocale>

#include "ui/CollatedSort.h"
#include "ui/PlainHint.h"

namespace brevinor::ui {

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kResultColumns);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size() ||
        index.column() < 0 || static_cast<std::size_t>(index.column()) >= kResultColumns) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole: {
            const std::string& cell = rows_[row].cells[static_cast<std::size_t>(index.column())];
            return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
        }
        case Qt::ForegroundRole: {
            const std::optional<LogColour> colour = app::RowTextColour(details_[row].condition);
            if (!colour) return {};
            const auto value = static_cast<std::uint32_t>(*colour);  // $00BBGGRR
            return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                          static_cast<int>((value >> 16) & 0xFF));
        }
        case Qt::ToolTipRole:
            return PlainHint(QString::fromStdString(app::RowHintText(details_[row])));
        default: return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal && section >= 0 && static_cast<std::size_t>(section) < kResultColumns) {
        const std::string_view text = kResultHeaderTexts[static_cast<std::size_t>(section)];
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    if (orientation == Qt::Vertical) return section + 1;
    return {};
}

void ResultModel::Clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    details_.clear();
    details_.shrink_to_fit();
    endResetModel();
}

void ResultModel::Append(std::vector<ResultRow>& batch, std::vector<app::RowDetails>& details) {
    if (batch.empty()) {
        details.clear();
        return;
    }
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    details.resize(batch.size());
    details_.insert(details_.end(), std::make_move_iterator(details.begin()), std::make_move_iterator(details.end()));
    endInsertRows();
    batch.clear();
    details.clear();
}

void ResultModel::Append(std::vector<ResultRow>& batch) {
    std::vector<app::RowDetails> none;
    Append(batch, none);
}

void ResultModel::SortByColumn(int column) {
    if (rows_.size() < 2) return;
    // The sort key of a row is the key column's text, "@" and the row text. The row text
    // begins with the location, which no two rows share, so the key's order is settled
    // by its part up to the location's end: only that part is collated.
    std::vector<std::string> keys;
    keys.reserve(rows_.size());
    for (const ResultRow& row : rows_) {
        std::string key = row.cells[static_cast<std::size_t>(column)];
        key += '@';
        key += row.cells[0];
        key += "\r\n";
        keys.push_back(std::move(key));
    }
    const std::vector<std::size_t> order = CollatedOrder(keys, QLocale());
    keys.clear();
    keys.shrink_to_fit();

    std::vector<ResultRow> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t index : order) sorted.push_back(std::move(rows_[index]));
    std::vector<app::RowDetails> sortedDetails;
    sortedDetails.reserve(details_.size());
    for (std::size_t index : order) sortedDetails.push_back(std::move(details_[index]));

    emit layoutAboutToBeChanged();
    rows_ = std::move(sorted);
    details_ = std::move(sortedDetails);
    emit layoutChanged();
}

}  // namespace brevinor::ui
