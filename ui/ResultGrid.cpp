#include "ui/ResultGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace brevinor::ui {

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent) {
    // The scroll bar counts pixels: the rows can stop anywhere, so that the last one comes
    // to rest right above the cover.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab moves on to the next control rather than from cell to cell.
    setTabKeyNavigation(false);
}

void ResultGrid::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        event->accept();
        emit RowOpened();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex row = indexAt(event->position().toPoint());
    if (!row.isValid()) return;
    // The first click of the two made the row current; a double-click names one row.
    setCurrentIndex(row);
    selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit RowOpened();
}

void ResultGrid::SetCover(QWidget* cover) {
    cover_ = cover;
    updateGeometries();
}

int ResultGrid::UncoveredHeight() const {
    const int height = viewport()->height();
    if (cover_ == nullptr || !cover_->isVisible() || cover_->parentWidget() != parentWidget()) return height;
    const QRect covered(viewport()->mapFrom(parentWidget(), cover_->geometry().topLeft()), cover_->size());
    if (!covered.intersects(viewport()->rect())) return height;
    return std::clamp(covered.top(), 0, height);
}

void ResultGrid::updateGeometries() {
    // The table's own layout cuts the scroll bar back to its reach, and the position with
    // it: both are given back.
    const int value = verticalScrollBar()->value();
    QTableView::updateGeometries();
    ReachAboveCover();
    if (value > verticalScrollBar()->value()) verticalScrollBar()->setValue(std::min(value, verticalScrollBar()->maximum()));
}

void ResultGrid::ReachAboveCover() {
    // The table reaches only as far as the last row at the viewport's bottom, under the
    // cover: the covered height more lets the last one come up above it.
    const int uncovered = UncoveredHeight();
    const int wanted = std::max(0, verticalHeader()->length() - uncovered);
    QScrollBar* const bar = verticalScrollBar();
    if (wanted > bar->maximum()) bar->setRange(0, wanted);
    bar->setPageStep(std::max(1, uncovered));
}

void ResultGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    QTableView::scrollTo(index, hint);
    if (!index.isValid()) return;
    // Rows just added may not be laid out yet: the scroll bar is made to reach them first.
    ReachAboveCover();
    const int below = visualRect(index).bottom() + 1 - UncoveredHeight();
    if (below > 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + below);
}

}  // namespace brevinor::ui
