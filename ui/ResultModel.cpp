#include "ui/ResultModel.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace brevinor::ui {

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kResultColumns);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= rows_.size() || index.column() < 0 ||
        static_cast<std::size_t>(index.column()) >= kResultColumns) {
        return {};
    }
    const std::string& cell = rows_[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())];
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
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
    endResetModel();
}

void ResultModel::Append(std::vector<ResultRow>& batch) {
    if (batch.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    endInsertRows();
    batch.clear();
}

void ResultModel::SortByColumn(int column) {
    if (rows_.size() < 2) return;
    // One key per row, made once; the sort then compares keys. Keys are case-folded first:
    // the collator ignores case as well, and in the C locale (where Qt's collation keys
    // keep case) the folded text's code order is the locale's order.
    const QLocale locale;
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto foldedKey = [this, column](std::size_t index) {
        const std::string key = SortKey(rows_[index], column);
        return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toCaseFolded();
    };
    if (locale.language() == QLocale::C) {
        std::vector<QString> keys;
        keys.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) keys.push_back(foldedKey(i));
        std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    } else {
        QCollator collator{locale};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(false);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) keys.push_back(collator.sortKey(foldedKey(i)));
        std::sort(order.begin(), order.end(),
                  [&keys](std::size_t a, std::size_t b) { return keys[a].compare(keys[b]) < 0; });
    }

    std::vector<ResultRow> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t index : order) sorted.push_back(std::move(rows_[index]));

    emit layoutAboutToBeChanged();
    rows_ = std::move(sorted);
    emit layoutChanged();
}

}  // namespace brevinor::ui
