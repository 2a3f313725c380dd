// bmScreenFit: every window and dialog within the available area of its screen, its body scrolling where the screen is too small.
#pragma once

#include <QRect>
#include <QSize>

class QScrollArea;
class QWidget;

namespace bmScreenFit {

// The available area (the screen less its panels) of the screen the widget's window is on;
// for a window not yet shown, that of its parent's window.
QRect AvailableArea(const QWidget* pWidget);

// The body of a window in a scroll area without a frame that shows it whole where it fits and
// scrolls it where the screen is smaller; the buttons stay outside, always in reach.
QScrollArea* ScrollingBody(QWidget* pBody, QWidget* pParent);

// Sizes the window to `wanted` (its size hint when empty), no larger than the available area,
// and moves it inside that area (on its parent's screen when it has a parent).
void Fit(QWidget* pWindow, QSize wanted = QSize());

} // namespace bmScreenFit
