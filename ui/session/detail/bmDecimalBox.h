// bmDecimalBox: the one reading of a decimal number typed in a session window box, for its check and for its store
// alike.
#pragma once

#include <QString>

namespace bmSessionUi {

// The box's text with blanks trimmed and a decimal comma read as a point: "0,05" is 0.05,
// whether it was typed (the key filters let no comma through) or pasted.
inline QString DecimalPointText(const QString& sText)
{
    QString s = sText.trimmed();
    s.replace(QChar(','), QChar('.'));
    return s;
}

// The number under that reading; false for an empty box or a text that is no number.
inline bool DecimalBoxNumber(const QString& sText, double& dValue)
{
    const QString s = DecimalPointText(sText);
    bool bOk = false;
    dValue = s.toDouble(&bOk);
    if (!bOk || s.isEmpty()) dValue = 0.0;
    return bOk && !s.isEmpty();
}

} // namespace bmSessionUi
