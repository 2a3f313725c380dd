// bmNumberEntry: the one rule for a box that takes a number: what typing and pasting may put into it, and how its text is read.
#include "app/bmNumberEntry.h"

#include "platform/Prompter.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace {

bool IsBlank(QChar c) { return c.unicode() >= 0x01 && c.unicode() <= 0x20; }
bool IsDigit(QChar c) { return c >= QChar('0') && c <= QChar('9'); }
bool IsMark(QChar c) { return c == QChar('.') || c == QChar(','); }

QString Trimmed(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

qsizetype Marks(const QString& s) { return std::count_if(s.begin(), s.end(), IsMark); }

// The mantissa and exponent form the program writes ("-0.5", "1e-05"), with "," allowed as the mark.
bool IsComplete(const QString& t)
{
    qsizetype i = 0, digits = 0;
    if (i < t.size() && t[i] == QChar('-')) ++i;
    for (; i < t.size() && IsDigit(t[i]); ++i) ++digits;
    if (i < t.size() && IsMark(t[i]))
        for (++i; i < t.size() && IsDigit(t[i]); ++i) ++digits;
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == QChar('e') || t[i] == QChar('E'))) {
        ++i;
        if (i < t.size() && (t[i] == QChar('-') || t[i] == QChar('+'))) ++i;
        const qsizetype first = i;
        while (i < t.size() && IsDigit(t[i])) ++i;
        if (i == first) return false;
    }
    return i == t.size();
}

// A number being typed: the sign (where the box takes one), digits and at most one mark.
bool TakesSign(NumberEntry kind) { return kind == NumberEntry::Signed || kind == NumberEntry::SignedWhole; }
bool TakesMark(NumberEntry kind) { return kind == NumberEntry::Signed || kind == NumberEntry::Unsigned; }

bool IsPartial(NumberEntry kind, const QString& t)
{
    qsizetype i = 0;
    if (TakesSign(kind) && i < t.size() && t[i] == QChar('-')) ++i;
    bool bMark = false;
    for (; i < t.size(); ++i) {
        if (IsDigit(t[i])) continue;
        if (!IsMark(t[i]) || bMark || !TakesMark(kind)) return false;
        bMark = true;
    }
    return true;
}

QString Caption(const QString& s)
{
    QString t = s;
    t.remove(QChar('&'));
    t = t.trimmed();
    if (t.endsWith(QChar(':'))) t.chop(1);
    return t.trimmed();
}

// The layout, among the nested ones, that holds the widget itself.
QLayout* Holder(QLayout* pLayout, const QWidget* pWidget)
{
    if (pLayout == nullptr) return nullptr;
    if (pLayout->indexOf(pWidget) >= 0) return pLayout;
    for (int i = 0; i < pLayout->count(); ++i)
        if (QLayout* pFound = Holder(pLayout->itemAt(i)->layout(), pWidget)) return pFound;
    return nullptr;
}

QString LabelText(const QLayoutItem* pItem)
{
    const auto* l = pItem != nullptr ? qobject_cast<const QLabel*>(pItem->widget()) : nullptr;
    return l != nullptr ? l->text() : QString();
}

// The caption of the label a user reads before the box in its layout.
QString LayoutLabel(QLayout* pLayout, QLineEdit* pBox)
{
    if (auto* form = qobject_cast<QFormLayout*>(pLayout)) {
        const auto* l = qobject_cast<const QLabel*>(form->labelForField(pBox));
        return l != nullptr ? l->text() : QString();
    }
    const int i = pLayout->indexOf(pBox);
    if (auto* grid = qobject_cast<QGridLayout*>(pLayout)) {
        int r = 0, c = 0, rs = 0, cs = 0;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        for (int k = c - 1; k >= 0; --k)
            if (const QString t = LabelText(grid->itemAtPosition(r, k)); !t.isEmpty()) return t;
        return QString();
    }
    return i > 0 ? LabelText(pLayout->itemAt(i - 1)) : QString();
}

// The box's name as a user reads it beside the box: its accessible name, else its label's
// caption after the title of its group box.
QString BoxName(QLineEdit* pBox)
{
    if (!pBox->accessibleName().isEmpty()) return pBox->accessibleName();
    QWidget* pParent = pBox->parentWidget();
    QString sLabel;
    if (pParent != nullptr) {
        for (const QLabel* l : pParent->findChildren<QLabel*>())
            if (l->buddy() == pBox) sLabel = l->text();
        if (QLayout* pLayout = Holder(pParent->layout(), pBox); sLabel.isEmpty() && pLayout != nullptr)
            sLabel = LayoutLabel(pLayout, pBox);
    }
    QString sName = Caption(sLabel);
    for (const QWidget* w = pParent; w != nullptr && !w->isWindow(); w = w->parentWidget())
        if (auto* g = qobject_cast<const QGroupBox*>(w)) {
            // "Y-Axis" and "Y-Axis Step Value" make "Y-Axis Step Value", not the title twice.
            const QString sTitle = Caption(g->title());
            if (!sName.startsWith(sTitle, Qt::CaseInsensitive)) sName = sTitle + (sName.isEmpty() ? QString() : QStringLiteral(" ") + sName);
            break;
        }
    return sName.isEmpty() ? QStringLiteral("This box") : sName;
}

// The text that an edit put in place of what it replaced.
QString Inserted(const QString& sBefore, const QString& sAfter)
{
    qsizetype p = 0;
    while (p < sBefore.size() && p < sAfter.size() && sBefore[p] == sAfter[p]) ++p;
    qsizetype q = 0;
    while (q < sBefore.size() - p && q < sAfter.size() - p && sBefore[sBefore.size() - 1 - q] == sAfter[sAfter.size() - 1 - q])
        ++q;
    return sAfter.mid(p, sAfter.size() - p - q);
}

// The rule as Qt's line edit applies it: a change to a text that does not fit is undone (and the
// box says so through inputRejected). A text the program put into the box that does not fit
// ("N/A") stays, and the box then lets every edit through, deletions included.
class NumberRule : public QValidator {
public:
    NumberRule(NumberEntry kind, const QString& sBox, QLineEdit* pBox) : QValidator(pBox), m_kind(kind), m_sBox(sBox), m_pBox(pBox)
    {
        QObject::connect(pBox, &QLineEdit::inputRejected, this, [this] { refused(); });
        pBox->installEventFilter(this);
    }

    // A paste by key is judged whole before the box cuts it to its length: "1.000" pasted into a
    // box of one character would otherwise become "1" without a word.
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() != QEvent::KeyPress || !static_cast<QKeyEvent*>(pEvent)->matches(QKeySequence::Paste) ||
            m_pBox->isReadOnly())
            return false;
        QString sText = m_pBox->text();
        const QString sPasted = QGuiApplication::clipboard()->text();
        const int iAt = m_pBox->hasSelectedText() ? m_pBox->selectionStart() : m_pBox->cursorPosition();
        sText.replace(iAt, m_pBox->hasSelectedText() ? m_pBox->selectedText().size() : 0, sPasted);
        QString sRefusal = bmNumberEntry::Refusal(m_kind, name(), sText);
        if (sRefusal.isEmpty() && Trimmed(sText).size() > m_pBox->maxLength())
            sRefusal = name() + QStringLiteral(": \"%1\" has %2 characters; the box takes %3.")
                                    .arg(Trimmed(sText))
                                    .arg(Trimmed(sText).size())
                                    .arg(m_pBox->maxLength());
        if (sRefusal.isEmpty()) return false;
        QTimer::singleShot(0, m_pBox, [sRefusal] { Say(sRefusal); });
        return true;
    }

    State validate(QString& sInput, int&) const override
    {
        if (bmNumberEntry::Fits(m_kind, sInput)) {
            m_sRefused.clear();
            return Acceptable;
        }
        m_sRefused = sInput;
        return Invalid;
    }

private:
    // Qt tells of the refusal before it undoes the edit, so the box is looked at once the edit is over.
    void refused()
    {
        const QString sRefused = m_sRefused;
        m_sRefused.clear();
        if (sRefused.isEmpty()) return;
        QTimer::singleShot(0, m_pBox, [this, sRefused] { said(sRefused); });
    }

    void said(const QString& sRefused)
    {
        // A text the program set, and an edit of such a text, stay in the box: nothing was refused.
        if (sRefused == m_pBox->text()) return;
        const QString sInserted = Inserted(m_pBox->text(), sRefused);
        // A single typed key that is no digit is dropped as the boxes always did; a decimal mark
        // that does not fit, and every pasted text, is said.
        if (sInserted.size() <= 1 && !std::any_of(sInserted.begin(), sInserted.end(), IsMark)) return;
        Say(bmNumberEntry::Refusal(m_kind, name(), sRefused));
    }

    static void Say(const QString& sText) { Prompter::Current().Message(QStringLiteral("Invalid Number"), sText, PromptIcon::Warning); }
    QString name() const { return m_sBox.isEmpty() ? BoxName(m_pBox) : m_sBox; }

    NumberEntry m_kind;
    QString m_sBox;
    QLineEdit* m_pBox;
    mutable QString m_sRefused;
};

} // namespace

namespace bmNumberEntry {

bool Read(const QString& sText, double& dValue)
{
    dValue = 0.0;
    QString t = Trimmed(sText);
    if (!IsComplete(t)) return false;
    t.replace(QChar(','), QChar('.'));
    bool bOk = false;
    const double d = t.toDouble(&bOk);  // QString::toDouble reads the C locale's form
    if (bOk) dValue = d;
    return bOk;
}

bool Fits(NumberEntry kind, const QString& sText)
{
    const QString t = Trimmed(sText);
    if (IsPartial(kind, t)) return true;
    // A number the program wrote in exponent form; what it stands for is the box's check to judge.
    return TakesMark(kind) && IsComplete(t) && (TakesSign(kind) || !t.startsWith(QChar('-')));
}

QString Refusal(NumberEntry kind, const QString& sBox, const QString& sText)
{
    if (Fits(kind, sText)) return QString();
    const QString t = Trimmed(sText);
    const QString sHead = sBox + QStringLiteral(": \"") + t + QStringLiteral("\" ");
    if (Marks(t) > 1)
        return sHead + QStringLiteral("has more than one decimal mark. Type the number with one \",\" or \".\" as its decimal mark "
                                      "and without thousands separators.");
    if (!TakesMark(kind) && Marks(t) > 0) return sHead + QStringLiteral("is not a whole number. Type digits only.");
    if (!TakesSign(kind) && t.startsWith(QChar('-')))
        return sHead + QStringLiteral("is negative. Type a number of zero or more.");
    return sHead + QStringLiteral("is not a number. Type digits with \",\" or \".\" as the decimal mark.");
}

void Install(QLineEdit* pBox, NumberEntry kind, const QString& sBox) { pBox->setValidator(new NumberRule(kind, sBox, pBox)); }

} // namespace bmNumberEntry
