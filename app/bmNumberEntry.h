// bmNumberEntry: the one rule for a box that takes a number: what typing and pasting may put into it, and how its text is read.
#pragma once

#include <QString>

class QLineEdit;

// What a number box takes. Either "," or "." is the decimal mark, whatever the desktop's locale,
// and a box holds one mark at most: a second one (a thousands grouping such as "1.234,5") would
// change the number, so it is refused, never dropped silently.
enum class NumberEntry {
    Whole,        // digits only
    SignedWhole,  // a leading "-" and digits
    Unsigned,     // digits and one decimal mark
    Signed,       // a leading "-", digits and one decimal mark
};

namespace bmNumberEntry {

// The box's text read as a number: blanks around it trimmed, "," or "." as the decimal mark.
// False (and 0) for an empty text, a second mark and any other character, the exponent of a
// number the program wrote itself ("1e-05") aside.
bool Read(const QString& sText, double& dValue);

// True when the text can still grow into a number the box takes ("", "-", "0," included):
// what typing, pasting and deleting may leave in the box.
bool Fits(NumberEntry kind, const QString& sText);

// Why the box refuses the text, naming the box and the text; empty when the box takes it.
QString Refusal(NumberEntry kind, const QString& sBox, const QString& sText);

// Puts the rule on the box. A typed key that does not fit is dropped (a decimal mark that does
// not fit is also said, with the box's name); a pasted or dropped text that does not fit is
// refused with a message naming the box and the text. Delete and Backspace always work. The
// box's name, unless one is given, is its accessible name, else the caption of its label in the
// layout (after the title of its group box).
void Install(QLineEdit* pBox, NumberEntry kind, const QString& sBox = QString());

} // namespace bmNumberEntry
