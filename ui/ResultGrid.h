// The result grid: a table view whose lowest rows a control of the window lies over (the
// Recover button covers the bottom of the grid). Its vertical scroll bar reaches far
// enough to bring the last row up above that control, and a row made current, by the
// program or by the keys, is scrolled to where it shows above it. Enter or a double-click
// on a row asks for that row's details; Tab leaves the grid for the next control.
#pragma once

#include <QPointer>
#include <QTableView>

namespace brevinor::ui {

class ResultGrid final : public QTableView {
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent);

    // The sibling that lies over the grid's lower part; nullptr: none.
    void SetCover(QWidget* cover);
    // How much of the rows' area, from its top, no cover hides (viewport pixels).
    int UncoveredHeight() const;

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // Enter on the current row, or a double-click on a row (made current by the click).
    void RowOpened();

protected:
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Lets the scroll bar bring the last row above the cover.
    void ReachAboveCover();

    QPointer<QWidget> cover_;
};

}  // namespace brevinor::ui
