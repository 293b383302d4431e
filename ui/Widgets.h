// Small widgets the main window is drawn with: a filled rectangle with an optional
// border (shapes and separator lines), and a label that reports clicks (the links).
#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

namespace brevinor::ui {

class TShape final : public QWidget {
    Q_OBJECT
public:
    TShape(QColor fill, QColor border, QWidget* parent);
    QColor Fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor border_;  // invalid: no border
};

class TClickLabel final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace brevinor::ui
