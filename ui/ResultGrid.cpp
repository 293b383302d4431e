#include "ui/ResultGrid.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace brevinor::ui {

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent) {
    // The scroll bar counts pixels: the rows can stop anywhere, so that the last one comes
    // to rest right above the cover.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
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
