// bmKeyFilter: the typed-key filters of the session window's number boxes.
#pragma once

#include <QObject>

namespace bmSessionUi {

// Which keys a box accepts; a refused key is dropped before the box sees it.
enum class KeyRule {
    Digits,            // digits and backspace
    SignedDecimal,     // digits, ".", "-" and backspace
    Correlation,       // as SignedDecimal, and a second "." or "-" is dropped
    PositiveDecimal,   // digits, "." and backspace; "-" and a second "." are dropped
    None,              // nothing typed (chosen through a dialog)
};

// True when the box (holding `text`) accepts the typed character under the rule.
// Keys without a character (arrows, delete, tab) are never filtered.
bool AcceptsKey(KeyRule rule, const QString& text, QChar typed, bool isBackspace);

class KeyFilter : public QObject {
public:
    KeyFilter(KeyRule rule, QObject* parent) : QObject(parent), m_rule(rule) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyRule m_rule;
};

} // namespace bmSessionUi
