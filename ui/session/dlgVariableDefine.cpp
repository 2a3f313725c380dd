// dlgVariableDefine: the independent variable's name, calculation values and optional custom display labels.
#include "ui/session/dlgVariableDefine.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "foundation/BmLineReader.h"
#include "platform/Prompter.h"
#include "session/bmTools.h"
#include "session/bmVariable.h"
#include "ui/session/detail/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace {
// This name goes into the call path that the catch blocks add to a BmException and into the
// Guarded wrappers of the buttons, so an error report shows where it passed.
constexpr const char* kClass = "dlgVariableDefine";
// The constructor disables a calculation entry whose text holds this marker. PressOk searches for
// the same words without the leading blank, so a change of wording has to be made in both places.
constexpr const char* kNotUsed = " (not used in calculations)";
constexpr int kHelpTopic = 34;
// The note at the end of PressOk comes above this number: 30 rows give no note, 31 rows do. The
// message text spells out the 30 itself, so change the two together.
constexpr int kMaxLabelsWithoutNote = 30;
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
} // namespace

// Builds one grid row for each line of the variable's format. Row i keeps its three entries at
// index i of vValues, vCalculation and vDisplay, and the other methods rely on that pairing. The
// dialog holds the variable by reference, so the variable must outlive it; until PressOk has
// passed its checks, edits stay in the widgets.
dlgVariableDefine::dlgVariableDefine(bmVariable& variable, int, bool, bool bCanChangeFormat, int, bool bUseCustomLabels,
                                     double dFontFactor, const std::vector<BmString>& vsColumns, const QString& sDataFile,
                                     char cDelimiter, bool bHasColumnHeaders, char cThousands, char cDecimal, QWidget* parent)
try : QDialog(parent), m_variable(variable), m_vsColumns(vsColumns), m_sDataFile(sDataFile), m_cDelimiter(cDelimiter),
      m_bHasColumnHeaders(bHasColumnHeaders), m_cThousands(cThousands), m_cDecimal(cDecimal) {
    setWindowTitle(QStringLiteral("Edit Format"));
    auto* top = new QVBoxLayout(this);
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Variable Name:"), this));
    edtName = new QLineEdit(QString::fromUtf8(variable.GetName()), this);
    name->addWidget(edtName, 1);
    top->addLayout(name);

    pnlFormat = new QWidget(this);
    auto* panel = new QVBoxLayout(pnlFormat);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* area = new QScrollArea(pnlFormat);
    auto* rows = new QWidget(area);
    auto* grid = new QGridLayout(rows);
    grid->addWidget(new QLabel(QStringLiteral("Value in Data File"), rows), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Value Used in Calculation (must be numeric)"), rows), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Display Label"), rows), 0, 2);
    // A variable without a format gives no rows. The three vectors then stay empty and the loops
    // over them do nothing.
    if (const BmFormat* pFormat = variable.GetFormat())
        for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) {
            auto* value = new QLineEdit(Text(pFormat->GetValue(i)), rows);
            // The data value identifies the row and goes back into the format unchanged, so it can
            // be read but not edited.
            value->setReadOnly(true);
            auto* calc = new QLineEdit(Text(pFormat->GetLabel(i)), rows);
            calc->setEnabled(!calc->text().contains(QLatin1String(kNotUsed)));
            auto* display = new QLineEdit(Text(pFormat->GetDisplayLabel(i)), rows);
            grid->addWidget(value, i + 1, 0);
            grid->addWidget(calc, i + 1, 1);
            grid->addWidget(display, i + 1, 2);
            vValues.push_back(value);
            vCalculation.push_back(calc);
            vDisplay.push_back(display);
        }
    // The empty row below the last entry takes the spare height and keeps the entries together at
    // the top. With 5 values the stretch goes to row 6.
    grid->setRowStretch(static_cast<int>(vValues.size()) + 1, 1);
    area->setWidget(rows);
    area->setWidgetResizable(true);
    panel->addWidget(area);
    // Disabling the panel disables every entry inside it, whatever its own setting. That is why a
    // disabled calculation entry alone does not tell PressOk that the value is unused.
    pnlFormat->setEnabled(bCanChangeFormat);
    top->addWidget(pnlFormat, 1);

    chkUseCustomLabels = new QCheckBox(QStringLiteral("Use Custom Display Labels"), this);
    top->addWidget(chkUseCustomLabels);
    auto* source = new QHBoxLayout;
    lblSource = new QLabel(QStringLiteral("Custom Display Label Source"), this);
    cmbSource = new QComboBox(this);
    // Manual entry takes index 0, so column c of the data file stands at index c + 1; the handler
    // below subtracts the 1 again.
    cmbSource->addItem(QStringLiteral("Enter Manually"));
    for (const BmString& s : vsColumns) cmbSource->addItem(Text(s));
    source->addWidget(lblSource);
    source->addWidget(cmbSource, 1);
    top->addLayout(source);

    // The helper is given the addresses of the button members, so it has to run before the
    // connects that use them.
    bm_ui_session_detail::AddButtonRow(top, this, {{&btnOK, "&OK"}, {&btnCancel, "&Cancel"}, {&btnHelp, "&Help"}});

    // The box is set before its signal is connected, so followCustomLabels is called by hand to
    // bring the other controls in line with the starting state.
    chkUseCustomLabels->setChecked(bUseCustomLabels);
    followCustomLabels();
    resize(static_cast<int>(620 * dFontFactor), static_cast<int>(460 * dFontFactor));
    connect(chkUseCustomLabels, &QCheckBox::toggled, this,
            Guarded("chkUseCustomLabels toggled", kClass, [this] { followCustomLabels(); }));
    // The activated signal comes from a choice by the user, also when the same column is picked
    // again, so picking it again reloads the labels over manual changes.
    connect(cmbSource, &QComboBox::activated, this, Guarded("cmbSource activated", kClass, [this](int iItem) {
                if (iItem > 0) LoadDisplayLabelsFromColumn(iItem - 1);
            }));
    connect(btnOK, &QPushButton::clicked, this, Guarded("btnOK clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, Guarded("btnHelp clicked", kClass, [] { LoadHelpPage(kHelpTopic); }));
} catch (BmException& e) {
    e.AddCallpath("dlgVariableDefine()", kClass);
    throw;
}

bool dlgVariableDefine::GetUseDisplayLabels() const { return chkUseCustomLabels->isChecked(); }

// Turning the labels off only disables the entries. Their texts stay, and PressOk still writes
// them into the format.
void dlgVariableDefine::followCustomLabels()
{
    const bool b = chkUseCustomLabels->isChecked();
    for (QLineEdit* e : vDisplay) e->setEnabled(b);
    cmbSource->setEnabled(b);
    lblSource->setEnabled(b);
}

// Matches by position and not by value: the first data line fills the first display entry, the
// second line the second, and so on.
void dlgVariableDefine::LoadDisplayLabelsFromColumn(int iColumn)
try {
    BmLineReader reader(m_sDataFile.toUtf8().constData());
    BmString sLine;
    bool bSkipHeader = m_bHasColumnHeaders;
    size_t iEntry = 0;
    // The entry count is tested first, so no line is read once the entries are full. If the file
    // ends early, the remaining entries keep their text.
    while (iEntry < vDisplay.size() && reader.ReadLine(sLine)) {
        sLine.Deblank();
        // Blank lines are passed over before the header test, so a blank line at the top does not
        // use up the header skip.
        if (sLine.GetIsEmpty()) continue;
        if (bSkipHeader) {
            bSkipHeader = false;
            continue;
        }
        QStringList fields = Text(sLine).split(QLatin1Char(m_cDelimiter));
        // A line too short for the column clears its entry and still uses it up, which keeps later
        // lines in step. Column index 3 on a line of three fields gives an empty label.
        vDisplay[iEntry++]->setText(iColumn < fields.size() ? fields[iColumn].trimmed() : QString());
    }
} catch (BmException& e) {
    e.AddCallpath("LoadDisplayLabelsFromColumn()", kClass);
    throw;
}

// The result is false in every case, so PressOk can report a problem and leave in one statement.
bool dlgVariableDefine::refuse(const QString& sText)
{
    Prompter::Current().Message(QStringLiteral("Error"), sText, PromptIcon::Error);
    return false;
}

// Runs all its checks first and changes the variable after them, so a refusal leaves the variable
// as it was and the dialog open.
bool dlgVariableDefine::PressOk()
try {
    const size_t n = vCalculation.size();
    // Both conditions count: a disabled panel disables all entries, and an enabled entry could
    // have the marker typed into it.
    auto skipped = [this](size_t i) {
        return !vCalculation[i]->isEnabled() && vCalculation[i]->text().contains(QLatin1String("(not used in calculations)"));
    };
    auto value = [this](size_t i, double& d) {
        return IsANumber(d, vCalculation[i]->text().toUtf8().constData(), m_cThousands, m_cDecimal, true);
    };
    auto message = [this](size_t i, const char* sWhat) {
        return QStringLiteral("Calculation value #") + QString::number(i + 1) + QStringLiteral(" (") + vCalculation[i]->text() +
               QStringLiteral(") ") + QString::fromLatin1(sWhat);
    };
    // Compares each value with the next one. With 1990, 1992, 1991 the pair at i = 0 passes, the
    // pair at i = 1 fails, and the message names value #3.
    for (size_t i = 0; n > 1 && i + 1 < n; ++i) {
        // A value the calculations skip is compared with neither neighbour.
        if (skipped(i) || skipped(i + 1)) continue;
        double a = 0, b = 0;
        if (!value(i, a)) return refuse(message(i, "is not a valid numeric value."));
        if (!value(i + 1, b)) return refuse(message(i + 1, "is not a valid numeric value."));
        if (b == a)
            return refuse(message(i + 1, "is equal to the previous values.  All calculation values must be unique and in "
                                         "ascending order."));
        if (b < a)
            return refuse(message(i + 1, "is less than the previous values.  All calculation values must be unique and in "
                                         "ascending order."));
    }
    // With custom display labels on, each label names one value on the graphs and tables.
    if (chkUseCustomLabels->isChecked()) {
        // Labels are compared trimmed and with their case, so "A" and "a" differ, while two blank
        // labels count as equal and are refused.
        QSet<QString> seen;
        for (QLineEdit* e : vDisplay) {
            const QString s = e->text().trimmed();
            if (seen.contains(s)) return refuse(QStringLiteral("All Display values must be unique."));
            seen.insert(s);
        }
    }
    BmFormat format;
    if (const BmFormat* pOld = m_variable.GetFormat()) format.Copy(*pOld);
    format.SetDataType('N');
    for (size_t i = 0; i < n; ++i) {
        const QByteArray sValue = vValues[i]->text().toUtf8(), sLabel = vCalculation[i]->text().toUtf8(),
                         sDisplay = vDisplay[i]->text().toUtf8();
        format.AddLine(sValue.constData(), sLabel.constData(), sDisplay.constData(), -1);
    }
    m_variable.SetName(edtName->text().toUtf8().constData());
    m_variable.SetFormat(&format);
    // The note comes after the variable has been changed. It informs the user and cannot stop the
    // OK.
    if (chkUseCustomLabels->isChecked() && n > static_cast<size_t>(kMaxLabelsWithoutNote))
        Prompter::Current().Message(QStringLiteral("Warning"),
                                    QStringLiteral("When using custom display labels for data sets with more than 30 "
                                                   "observations you may need to maximize the Bendmark Output window in "
                                                   "order to properly view the custom labels"),
                                    PromptIcon::Warning);
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PressOk()", kClass);
    throw;
}
