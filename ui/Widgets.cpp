/*
 * TShape paints its rectangle in the fill colour, draws a 1-pixel border inside it when the border
 * colour is valid, and passes mouse events through to the widgets beneath. TClickLabel emits
 * clicked only when the left button is released inside its own rectangle.
 */
#include "ui/Widgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace brevinor::ui {

TShape::TShape(QColor fill, QColor border, QWidget* parent) : QWidget(parent), fill_(fill), border_(border) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fill_);
    if (border_.isValid()) {
        painter.setPen(border_);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(event);
}

}  // namespace brevinor::ui
