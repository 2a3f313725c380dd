// bmKeyFilter: the key filter of a session window box whose text is chosen through a dialog, never typed.
#pragma once

#include <QObject>

namespace bmSessionUi {

// Drops every typed character and Backspace; keys without a character (arrows, Tab) pass.
// The number boxes follow the program's number-entry rule instead (app/bmNumberEntry.h).
class KeyFilter : public QObject {
public:
    explicit KeyFilter(QObject* parent) : QObject(parent) {}
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace bmSessionUi
