// bmWheelGuard: the application's wheel filter for value controls inside scrolling areas.
#include "app/bmWheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

bool isValueControl(const QWidget* w)
{
    if (qobject_cast<const QScrollBar*>(w) != nullptr) return false; // a scroll bar is the area's own
    return qobject_cast<const QComboBox*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
           qobject_cast<const QAbstractSlider*>(w) != nullptr;
}

// The scrolling area whose viewport holds `control`, or null.
QAbstractScrollArea* scrollingAreaOf(QWidget* control)
{
    for (QWidget* p = control->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            if (area->viewport() != nullptr && area->viewport()->isAncestorOf(control)) return area;
    return nullptr;
}

bool hasFocusWithin(const QWidget* control)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == control || control->isAncestorOf(focus));
}

} // namespace

void bmWheelGuard::Install()
{
    static bmWheelGuard* s_pGuard = nullptr;
    if (s_pGuard != nullptr || qApp == nullptr) return;
    s_pGuard = new bmWheelGuard(qApp);
    qApp->installEventFilter(s_pGuard);
    // Controls polished before the guard came take their focus the same way.
    for (QWidget* w : QApplication::allWidgets())
        if (isValueControl(w) && w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
}

QWidget* bmWheelGuard::ValueControl(QWidget* w)
{
    for (; w != nullptr && !w->isWindow(); w = w->parentWidget())
        if (isValueControl(w)) return w;
    return nullptr;
}

bool bmWheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish) {
        // The wheel never hands out focus: a click or Tab does.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w != nullptr && isValueControl(w) && w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    QWidget* control = ValueControl(static_cast<QWidget*>(watched));
    if (control == nullptr || hasFocusWithin(control)) return false;
    QAbstractScrollArea* area = scrollingAreaOf(control);
    if (area == nullptr) return false;
    // The turn goes to the area as if the pointer stood on its background.
    auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* viewport = area->viewport();
    const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
    QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                          wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(viewport, &forwarded);
    return true;
}
