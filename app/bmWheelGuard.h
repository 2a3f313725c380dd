// bmWheelGuard: a combo box, spin box or slider inside a scrolling area takes the mouse wheel only while it has focus.
#pragma once

#include <QObject>

class QWidget;

// One filter on the application object, installed once by whoever needs it first (the
// program at start-up, every window with scrolling areas): a wheel turn over a value
// control that has no focus scrolls the area around it instead of changing the value;
// such a control gets its focus by a click or by Tab, never by the wheel.
class bmWheelGuard : public QObject {
public:
    static void Install();
    // Whether `w` is (or lies inside) a control whose value the wheel changes.
    static QWidget* ValueControl(QWidget* w);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit bmWheelGuard(QObject* parent) : QObject(parent) {}
};
