// bmKeyFilter: the key filter of a session window box whose text is chosen through a dialog, never typed.
#include "ui/session/detail/bmKeyFilter.h"

#include <QKeyEvent>

namespace bmSessionUi {

bool KeyFilter::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace) return true;
    return !key->text().isEmpty() && key->text().at(0).isPrint();
}

} // namespace bmSessionUi
