// dlgAdjustVariable: start and end labels of the adjustment variable's values, for the names of combined groups.
#include "ui/session/dlgAdjustVariable.h"

#include "foundation/BmFormat.h"
#include "session/bmTools.h"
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
// Offers a start and an end box for each label of a variable's format, plus one suffix box for
// all, and builds a bmAdjGroupLabels from them. The constructor splits each label with
// ParseRatedeskAgeLabel to fill the boxes; PressOk reads the boxes back into m_labels, which the
// caller fetches once the dialog has closed. The variable is read only during construction.
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
BmString Bm(const QString& s) { return BmString(s.toUtf8().constData()); }
} // namespace

dlgAdjustVariable::dlgAdjustVariable(const bmVariable& variable, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Regroup Variable"));
    auto* top = new QVBoxLayout(this);
    auto* area = new QScrollArea(this);
    auto* rows = new QWidget(area);
    auto* grid = new QGridLayout(rows);
    grid->addWidget(new QLabel(QStringLiteral("Value"), rows), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Start"), rows), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("End"), rows), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Suffix"), rows), 0, 3);
    BmString sLastSuffix;
    // A variable without a format gives no value rows; vStart and vEnd stay empty and only the
    // suffix can be entered.
    if (const BmFormat* pFormat = variable.GetFormat())
        for (int32_t i = 0; i < pFormat->GetNumLines(); ++i) {
            const BmString sLabel = pFormat->GetLabel(i);
            BmString sStart, sEnd, sSuffix;
            ParseRatedeskAgeLabel(sLabel, sStart, sEnd, sSuffix);
            auto* start = new QLineEdit(Text(sStart), rows);
            auto* end = new QLineEdit(Text(sEnd), rows);
            start->setFixedWidth(70);
            end->setFixedWidth(70);
            // Grid row 0 holds the headings, so format line i sits in row i + 1.
            grid->addWidget(new QLabel(Text(sLabel), rows), i + 1, 0);
            grid->addWidget(start, i + 1, 1);
            grid->addWidget(end, i + 1, 2);
            grid->addWidget(new QLabel(Text(sSuffix), rows), i + 1, 3);
            // vStart and vEnd grow together, one box each per format line, and PressOk relies on
            // their equal length and order.
            vStart.push_back(start);
            vEnd.push_back(end);
            // Each pass overwrites it, so the suffix box opens with the suffix of the last label.
            sLastSuffix = sSuffix;
        }
    // The empty row below the last value takes the spare height and keeps the value rows together
    // at the top: with 3 values that is row 4.
    grid->setRowStretch(static_cast<int>(vStart.size()) + 1, 1);
    area->setWidget(rows);
    area->setWidgetResizable(true);
    area->setMinimumSize(380, 300);
    top->addWidget(area, 1);
    auto* suffix = new QHBoxLayout;
    suffix->addWidget(new QLabel(QStringLiteral("Suffix:"), this));
    edtSuffix = new QLineEdit(Text(sLastSuffix), this);
    suffix->addWidget(edtSuffix, 1);
    top->addLayout(suffix);
    bm_ui_session_detail::AddButtonRow(top, this, {{&btnOK, "OK"}, {&btnCancel, "Cancel"}});
    connect(btnOK, &QPushButton::clicked, this, [this] { PressOk(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool dlgAdjustVariable::PressOk()
{
    // PressOk may be called more than once on one dialog, and the labels are appended, so the
    // former ones must go first.
    m_labels.Clear();
    for (size_t i = 0; i < vStart.size(); ++i) {
        m_labels.PushBackStartGroupLabel(Bm(vStart[i]->text()));
        m_labels.PushBackEndGroupLabel(Bm(vEnd[i]->text()));
    }
    m_labels.SetSuffixLabel(Bm(edtSuffix->text()));
    // Set nowhere else in the dialog, so the flag tells the caller that OK was pressed.
    m_labels.SetHasAdjustGroupLabels(true);
    accept();
    return true;
}
