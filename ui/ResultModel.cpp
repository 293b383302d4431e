/*
 * Serves the result grid from a kept ResultTable pointer and a cached row count, shown_, so views
 * only see rows announced through Reset, Appended or Reordered. data builds each cell's text, text
 * colour, background tint and hint on demand from the table by row, and headers come from
 * kResultHeaderTexts across the top and 1-based numbers down the side. Callers must call one of
 * the three notifiers after every change to the table. Only the table's address is kept, so the
 * table must outlive its use here.
 */
#include "ui/ResultModel.h"

#include <QColor>

#include <algorithm>
#include <climits>

#include "app/GridText.h"
#include "ui/PlainHint.h"

namespace brevinor::ui {
namespace {

// The length is passed explicitly, so no terminator is needed and embedded NULs are kept.
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A Qt model counts its rows in an int.
int ShownCount(const app::ResultTable& table) { return static_cast<int>(std::min<std::size_t>(table.Size(), INT_MAX)); }

}  // namespace

// The table is flat: a valid parent index has no child rows.
int ResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kResultColumns);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    // Rows at or past shown_ are refused even when the table already holds them, so rows appended
    // but not yet announced are never read; a null table_ before the first Reset also yields
    // nothing.
    if (table_ == nullptr || !index.isValid() || index.row() < 0 || index.row() >= shown_ || index.column() < 0 ||
        static_cast<std::size_t>(index.column()) >= kResultColumns) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
        case Qt::DisplayRole: return FromUtf8(app::GridCellText(*table_, row, static_cast<std::size_t>(index.column())));
        case Qt::ForegroundRole: {
            const std::optional<LogColour> colour = app::RowTextColour(table_->Condition(row));
            // No colour for this condition leaves the view's default text colour.
            if (!colour) return {};
            const auto value = static_cast<std::uint32_t>(*colour);  // $00BBGGRR
            // Red is the low byte, green the next and blue the third; 0x00123456 gives red 0x56,
            // green 0x34, blue 0x12.
            return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                          static_cast<int>((value >> 16) & 0xFF));
        }
        case Qt::BackgroundRole: {
            // The tint uses the same byte order as the text colour; no tint leaves the default
            // background.
            const std::optional<std::uint32_t> tint = app::RowTint(table_->Source(row), table_->FromRecycleBin(row));
            if (!tint) return {};
            return QColor(static_cast<int>(*tint & 0xFF), static_cast<int>((*tint >> 8) & 0xFF),
                          static_cast<int>((*tint >> 16) & 0xFF));
        }
        case Qt::ToolTipRole: return PlainHint(FromUtf8(app::RowHintText(table_->Facts(row))));
        default: return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal && section >= 0 && static_cast<std::size_t>(section) < kResultColumns) {
        const std::string_view text = kResultHeaderTexts[static_cast<std::size_t>(section)];
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    // Row numbers are 1-based: section 0 shows 1.
    if (orientation == Qt::Vertical) return section + 1;
    return {};
}

void ResultModel::Reset(const app::ResultTable& table) {
    beginResetModel();
    table_ = &table;
    shown_ = ShownCount(table);
    endResetModel();
}

// When the count has not changed, nothing is signalled. A shrink, or a first that is not exactly
// shown_, cannot be told as an insertion at the end, so it becomes a full reset. For example, with
// shown_ at 100, a table of 150 and first 100, rows 100 to 149 are inserted.
void ResultModel::Appended(const app::ResultTable& table, std::size_t first) {
    table_ = &table;
    const int count = ShownCount(table);
    if (count == shown_) return;
    if (count < shown_ || first != static_cast<std::size_t>(shown_)) {
        Reset(table);
        return;
    }
    // beginInsertRows must come before shown_ grows, so views see the old count until the
    // insertion is announced.
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

// The count is refreshed between the two layout signals rather than through a reset, so views
// reread both rows and count only after the change.
void ResultModel::Reordered(const app::ResultTable& table) {
    emit layoutAboutToBeChanged();
    table_ = &table;
    shown_ = ShownCount(table);
    emit layoutChanged();
}

}  // namespace brevinor::ui
