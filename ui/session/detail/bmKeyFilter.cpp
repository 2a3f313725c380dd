// bmKeyFilter: the typed-key filters of the session window's number boxes.
#include "ui/session/detail/bmKeyFilter.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace bmSessionUi {

bool AcceptsKey(KeyRule rule, const QString& text, QChar typed, bool isBackspace)
{
    if (isBackspace) return rule != KeyRule::None;
    const bool digit = typed >= QChar('0') && typed <= QChar('9');
    switch (rule) {
    case KeyRule::Digits: return digit;
    case KeyRule::SignedDecimal: return digit || typed == QChar('.') || typed == QChar('-');
    case KeyRule::Correlation:
        if (typed == QChar('.') || typed == QChar('-')) return !text.contains(typed);
        return digit;
    case KeyRule::PositiveDecimal:
        if (typed == QChar('.')) return !text.contains(typed);
        return digit;
    case KeyRule::None: return false;
    }
    return false;
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool backspace = key->key() == Qt::Key_Backspace;
    if (!backspace && (key->text().isEmpty() || !key->text().at(0).isPrint())) return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    const QString text = edit ? edit->text() : QString();
    return !AcceptsKey(m_rule, text, backspace ? QChar() : key->text().at(0), backspace);
}

} // namespace bmSessionUi
