#pragma once

#include <QApplication>
#include <QPointF>
#include <QRectF>
#include <QWheelEvent>
#include <QWidget>

namespace sklad::testing {

// A turn of the mouse wheel over the middle of a widget, `notches` towards
// the end of its list; the events it sets off are handled before it returns.
inline void turnWheel(QWidget* over, int notches)
{
    const QPointF local = QRectF(over->rect()).center();
    QWheelEvent turn(local, over->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &turn);
    QApplication::processEvents();
}

}  // namespace sklad::testing
