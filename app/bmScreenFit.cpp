// bmScreenFit: every window and dialog within the available area of its screen, its body scrolling where the screen is too small.
#include "app/bmScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVariant>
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

namespace {

// Asks for the body's whole size (a plain scroll area asks for a few lines only), so that
// where the screen has room nothing scrolls.
class BodyArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const int f = 2 * frameWidth();
        return widget() != nullptr ? widget()->sizeHint() + QSize(f, f) : QScrollArea::sizeHint();
    }
};

} // namespace

QScrollArea* ScrollingBody(QWidget* pBody, QWidget* pParent)
{
    auto* area = new BodyArea(pParent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(pBody);
    return area;
}

namespace {

// The window's frame: its own once shown, before that its parent window's as the best guess.
QSize Frame(const QWidget* pWindow)
{
    const QWidget* parent = pWindow->parentWidget() != nullptr ? pWindow->parentWidget()->window() : nullptr;
    const QWidget* framed = pWindow->isVisible() ? pWindow : parent;
    if (framed == nullptr || !framed->isVisible() || framed->windowFlags().testFlag(Qt::FramelessWindowHint)) return QSize(0, 0);
    return framed->frameGeometry().size() - framed->geometry().size();
}

// Size and place within the area, frame included; centred on the parent where it has one.
void Place(QWidget* pWindow, QSize wanted, bool bCentre)
{
    const QRect area = AvailableArea(pWindow);
    const QSize frame = Frame(pWindow);
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    pWindow->setMinimumSize(pWindow->minimumSize().boundedTo(room));
    pWindow->setMaximumSize(pWindow->maximumSize().expandedTo(QSize(1, 1)));
    const QSize size = wanted.expandedTo(pWindow->minimumSizeHint().boundedTo(room)).boundedTo(room);
    if (size != pWindow->size()) pWindow->resize(size);
    QPoint at = pWindow->frameGeometry().topLeft();
    const QWidget* parent = pWindow->parentWidget() != nullptr ? pWindow->parentWidget()->window() : nullptr;
    if (bCentre && parent != nullptr && parent->isVisible())
        at = parent->frameGeometry().center() - QPoint((size.width() + frame.width()) / 2, (size.height() + frame.height()) / 2);
    const int right = area.right() + 1 - size.width() - frame.width();
    const int bottom = area.bottom() + 1 - size.height() - frame.height();
    at.setX(std::max(area.left(), std::min(at.x(), right)));
    at.setY(std::max(area.top(), std::min(at.y(), bottom)));
    if (at != pWindow->frameGeometry().topLeft()) pWindow->move(at);
}

// Once the window is shown its own frame is known: the size and place are checked again with it.
class RefitOnShow : public QObject {
public:
    explicit RefitOnShow(QWidget* pWindow) : QObject(pWindow), m_pWindow(pWindow) { pWindow->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show)
            QTimer::singleShot(0, m_pWindow, [w = m_pWindow] { Place(w, w->size(), false); });
        return false;
    }

private:
    QWidget* m_pWindow;
};

} // namespace

void Fit(QWidget* pWindow, QSize wanted)
{
    if (!wanted.isValid()) wanted = pWindow->sizeHint();
    Place(pWindow, wanted, true);
    if (!pWindow->property("bmRefitOnShow").toBool()) {
        pWindow->setProperty("bmRefitOnShow", true);
        new RefitOnShow(pWindow);
    }
}

} // namespace bmScreenFit
