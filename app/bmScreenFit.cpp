// bmScreenFit: every window and dialog within the available area of its screen, its body scrolling where the screen is too small.
#include "app/bmScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace bmScreenFit {

QRect AvailableArea(const QWidget* pWidget)
{
    const QWidget* w = pWidget != nullptr ? pWidget->window() : nullptr;
    if (w != nullptr && !w->isVisible() && w->parentWidget() != nullptr) w = w->parentWidget()->window();
    const QScreen* screen = w != nullptr ? w->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QScrollArea* ScrollingBody(QWidget* pBody, QWidget* pParent)
{
    auto* area = new QScrollArea(pParent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(pBody);
    // Asks for the body's whole size, so that on a large screen nothing scrolls.
    area->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    return area;
}

void Fit(QWidget* pWindow, QSize wanted)
{
    const QRect area = AvailableArea(pWindow);
    if (!wanted.isValid()) wanted = pWindow->sizeHint();
    // The window manager's frame is not known before the window is shown: the frame of the
    // parent's window stands in for it.
    const QWidget* parent = pWindow->parentWidget() != nullptr ? pWindow->parentWidget()->window() : nullptr;
    const QWidget* framed = pWindow->isVisible() ? pWindow : parent;
    QSize frame(0, 0);
    if (framed != nullptr && framed->isVisible())
        frame = framed->frameGeometry().size() - framed->geometry().size();
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    pWindow->setMinimumSize(pWindow->minimumSize().boundedTo(room));
    pWindow->resize(wanted.expandedTo(pWindow->minimumSizeHint().boundedTo(room)).boundedTo(room));
    // Centred on the parent where it has one, then pulled inside the area.
    QPoint at = pWindow->pos();
    if (parent != nullptr)
        at = parent->frameGeometry().center() - QPoint((pWindow->width() + frame.width()) / 2, (pWindow->height() + frame.height()) / 2);
    const int right = area.right() + 1 - pWindow->width() - frame.width();
    const int bottom = area.bottom() + 1 - pWindow->height() - frame.height();
    at.setX(std::max(area.left(), std::min(at.x(), right)));
    at.setY(std::max(area.top(), std::min(at.y(), bottom)));
    pWindow->move(at);
}

} // namespace bmScreenFit
