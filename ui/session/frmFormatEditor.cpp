// frmFormatEditor: renames a by-variable or the adjustment variable and edits the labels of its values.
#include "ui/session/frmFormatEditor.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "foundation/BmConvert.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "platform/Prompter.h"
#include "session/bmVariable.h"
#include "ui/session/detail/DialogButtons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr const char* kClass = "frmFormatEditor";
// The constructor disables a label entry whose text contains this marker, leading blank included.
constexpr const char* kNotUsed = " (not used in calculations)";
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
} // namespace

// Kinds 0 and 1 have their own topics. Kind 2 and any other number open topic 34, so no value is
// refused.
int frmFormatEditor::HelpTopic(int iHelpKind)
{
    switch (iHelpKind) {
    case 0: return 6;
    case 1: return 31;
    default: return 34;
    }
}

// Puts each line of the format into a caption and an entry, kept at the same index of vCaptions
// and vLabels. PressOk joins the two again by that index. The variable is held by reference and
// must outlive the dialog.
frmFormatEditor::frmFormatEditor(bmVariable& variable, int, bool, bool, int iHelpKind, QWidget* parent)
try : QDialog(parent), m_variable(variable), m_iHelpKind(iHelpKind) {
    setWindowTitle(QStringLiteral("Edit Format"));
    auto* top = new QVBoxLayout(this);
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel(QStringLiteral("Variable Name:"), this));
    edtName = new QLineEdit(QString::fromUtf8(variable.GetName()), this);
    name->addWidget(edtName, 1);
    top->addLayout(name);
    top->addWidget(new QLabel(QStringLiteral("Value=Label:"), this));

    auto* area = new QScrollArea(this);
    auto* rows = new QWidget(area);
    auto* grid = new QGridLayout(rows);
    // Captions take at least 52 pixels; a wider caption moves every entry right with it.
    grid->setColumnMinimumWidth(0, 52);
    if (const BmFormat* pFormat = variable.GetFormat())
        for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) {
            // The caption is also data: PressOk puts it in front of the entry's text to form a
            // format line, so a change to the " =" here changes what is parsed there.
            auto* caption = new QLabel(Text(pFormat->GetValue(i)) + QStringLiteral(" ="), rows);
            auto* entry = new QLineEdit(Text(pFormat->GetLabel(i)), rows);
            entry->setFixedWidth(200);
            entry->setEnabled(!entry->text().contains(QLatin1String(kNotUsed)));
            grid->addWidget(caption, i, 0);
            grid->addWidget(entry, i, 1);
            vCaptions.push_back(caption);
            vLabels.push_back(entry);
        }
    grid->setRowStretch(static_cast<int>(vLabels.size()), 1);
    area->setWidget(rows);
    area->setWidgetResizable(true);
    // Gives 60 pixels and 30 more for each row, up to 420. Five rows ask for 210, twelve reach
    // 420, and longer lists scroll.
    area->setMinimumHeight(std::min(60 + 30 * static_cast<int>(vLabels.size()), 420));
    top->addWidget(area, 1);

    bm_ui_session_detail::AddButtonRow(top, this, {{&btnOK, "&OK"}, {&btnCancel, "&Cancel"}, {&btnHelp, "&Help"}});
    connect(btnOK, &QPushButton::clicked, this, Guarded("btnOK clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            Guarded("btnHelp clicked", kClass, [this] { LoadHelpPage(HelpTopic(m_iHelpKind)); }));
} catch (BmException& e) {
    e.AddCallpath("frmFormatEditor()", kClass);
    throw;
}

// Joins the rows into a temporary format, checks that, and builds the final format from it. The
// variable is changed after the last check, so a refusal leaves it alone.
bool frmFormatEditor::PressOk()
try {
    auto refuse = [](const QString& sText) {
        Prompter::Current().Message(QStringLiteral("Edit Format"), sText, PromptIcon::Warning);
        return false;
    };
    if (edtName->text().trimmed().isEmpty()) return refuse(QStringLiteral("Variable must have a name."));
    const BmFormat* pOld = m_variable.GetFormat();
    // Each row reads as "value =label", as the lines of a format are written.
    BmFormat parsed;
    parsed.SetDataType('A');
    for (size_t i = 0; i < vLabels.size(); ++i) {
        // With the caption "1 =" and the entry "Male" the line reads "1 =Male".
        const QString sLine = vCaptions[i]->text() + vLabels[i]->text();
        parsed.AddLine(sLine.toUtf8().constData(), -1, false);
    }
    // Compares every pair once, since j starts after i. Disabled rows take part as well, and two
    // blank labels count as the same label. The message quotes the later label of the pair.
    for (int32_t i = 0; i < parsed.GetNumLines(); ++i)
        for (int32_t j = i + 1; j < parsed.GetNumLines(); ++j) {
            const QString a = Text(parsed.GetLabel(i)).trimmed(), b = Text(parsed.GetLabel(j)).trimmed();
            if (a.compare(b, Qt::CaseInsensitive) == 0)
                return refuse(QStringLiteral("Error - the label \"") + Text(parsed.GetLabel(j)) +
                              QStringLiteral("\" is used multiple times!  Leading blanks, trailing blanks, and case are ignored."));
        }
    // One value that is not an integer is enough to make the whole format type 'A'.
    bool bInteger = true;
    for (int32_t i = 0; i < parsed.GetNumLines(); ++i) bInteger = bInteger && BmIsInteger(parsed.GetValue(i).GetCString(), true);
    BmFormat format;
    if (pOld) format.Copy(*pOld);
    format.SetDataType(bInteger ? 'I' : 'A');
    for (int32_t i = 0; i < parsed.GetNumLines(); ++i) {
        // Display labels are not edited here and are kept.
        const BmString sDisplay = pOld && i < pOld->GetNumLines() ? pOld->GetDisplayLabel(i) : BmString();
        format.AddLine(parsed.GetValue(i).GetCString(), parsed.GetLabel(i).GetCString(),
                       sDisplay.GetIsEmpty() ? nullptr : sDisplay.GetCString(), -1);
    }
    m_variable.SetName(edtName->text().toUtf8().constData());
    // A format without lines is handed over as null, which means no format at all.
    m_variable.SetFormat(format.GetNumLines() > 0 ? &format : nullptr);
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PressOk()", kClass);
    throw;
}
