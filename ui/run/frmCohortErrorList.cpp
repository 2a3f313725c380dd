// The cohort error list of a run's verification.
#include "ui/run/frmCohortErrorList.h"

#include "ui/run/detail/ErrorGrid.h"

#include "app/bmHelpLinks.h"
#include "app/bmScreenFit.h"
#include "platform/Prompter.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <cmath>

using namespace bm_ui_run_detail;

namespace {

const char* const kClass = "frmCohortErrorList";
constexpr int kLabelHeight = 16;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;

int scaled(double v) { return static_cast<int>(std::lround(v)); }

QString text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }

// The messages of an entry, one a line; a line that starts with a blank goes on the message before it.
QStringList messages(const QString& sText)
{
    QStringList v;
    for (QString line : sText.split(QChar('\n'))) {
        line.remove(QChar('\r'));
        if (line.trimmed().isEmpty()) continue;
        if (!v.isEmpty() && line.front().isSpace()) v.back() += QStringLiteral("\n") + line;
        else v << line.trimmed();
    }
    if (v.isEmpty()) v << QString();
    return v;
}

// One row per entry: its first two texts. In the cohort grid one row per message, each with its
// cohort: a cohort's many messages in one tall row hid the cohort and every message past the
// rows' height.
void addRows(QStandardItemModel* model, const bmReadData::bmCohortErrorList& table, bool bRowPerMessage)
{
    for (const BmVector<BmString>& entry : table) {
        const QString first = entry.GetNumElements() > 0 ? text(entry.GetElement(0)) : QString();
        const QString second = entry.GetNumElements() > 1 ? text(entry.GetElement(1)) : QString();
        for (const QString& m : bRowPerMessage ? messages(second) : QStringList{second}) AddTextRow(model, first, m);
    }
    // A long wrapped message keeps its cohort beside its first line.
    for (int r = 0; r < model->rowCount(); ++r)
        if (QStandardItem* item = model->item(r, 0)) item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
}

} // namespace

frmCohortErrorList::Layout frmCohortErrorList::ComputeLayout(bool bGeneralRows, int iGeneralHeight, bool bCohortRows,
                                                             int iCohortHeight, int iGridTop, int iWidth,
                                                             double dFontFactor)
{
    Layout l;
    double y = iGridTop;
    if (bGeneralRows) {
        l.bGeneral = true;
        l.iGeneralY = scaled(y);
        y += iGeneralHeight + 6 * dFontFactor;
    }
    if (bCohortRows) {
        l.bCohort = true;
        l.iCohortY = scaled(y);
        y += iCohortHeight + 6 * dFontFactor;
    }
    // (With both grids the window is first made 493 high; the height set below replaces it.)
    l.iCountY = scaled(y * dFontFactor);
    l.iErrorCountY = l.iCountY + 19;
    // The buttons sit 6 x factor below the count labels (the second ends a label height
    // below its top), so that the labels stay readable.
    l.iButtonY = l.iErrorCountY + kLabelHeight + scaled(6 * dFontFactor);
    l.iHeight = l.iButtonY + scaled(71 * dFontFactor);
    l.iWidth = scaled(iWidth * dFontFactor);
    return l;
}

frmCohortErrorList::frmCohortErrorList(double dFontFactor, QWidget* parent)
    : QDialog(parent), m_dFontFactor(dFontFactor)
{
    setWindowTitle(QStringLiteral("Warning!"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    // Everything above the buttons lies on a body that scrolls where the screen is smaller than
    // the dialog; the buttons stay below it, in reach. Where the screen has room nothing scrolls.
    m_body = new QWidget;
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_body);

    auto* title = new QLabel(QStringLiteral("Issues Found in Cohort Data"), m_body);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    title->setGeometry(12, 8, kWidth - 24, 22);

    auto* msg1 = new QLabel(QStringLiteral("The following issues were found in the cohort data.  Bendmark will ignore "
                                           "all cohorts with one or more issues.  If you want to"),
                            m_body);
    msg1->setGeometry(12, 36, kWidth - 24, kLabelHeight + 2);
    m_msg2 = new QLabel(QStringLiteral("continue the analysis, please press the Ok button.  If you wish to cancel the "
                                       "analysis, please press the Cancel button."),
                        m_body);
    m_msg2->setObjectName(QStringLiteral("lblMsg2"));
    m_msg2->setGeometry(12, 54, kWidth - 24, kLabelHeight + 2);

    m_general = MakeTextGrid(m_body, m_generalModel, {QStringLiteral("Type"), QStringLiteral("Description")},
                             {scaled(220 * dFontFactor), scaled(540 * dFontFactor)});
    m_general->setObjectName(QStringLiteral("dgvGeneralErrorList"));
    m_cohorts = MakeTextGrid(m_body, m_cohortModel, {QStringLiteral("Cohort"), QStringLiteral("Description")},
                             {scaled(220 * dFontFactor), scaled(540 * dFontFactor)});
    m_cohorts->setObjectName(QStringLiteral("dgvCohortErrorList"));
    // Scrolled by pixels, so that a row taller than the grid can be read to its end.
    m_cohorts->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_general->setGeometry(12, kGridTop, kWidth - 24, kGridHeight);
    m_cohorts->setGeometry(12, kGridTop + kGridHeight + 6, kWidth - 24, kGridHeight);

    m_numCohorts = new QLabel(m_body);
    m_numCohorts->setObjectName(QStringLiteral("lblNumberOfCohorts"));
    m_numErrors = new QLabel(m_body);
    m_numErrors->setObjectName(QStringLiteral("lblNumCohortErrors"));

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_help = new QPushButton(QStringLiteral("&Help"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [] { LoadHelpPage(kHelpTopic); });
    m_general->hide();
    m_cohorts->hide();
    applyLayout();
}

void frmCohortErrorList::SetData(bmReadData::bmCohortErrorList& table, int iNumCohorts)
{
    m_cohortModel->removeRows(0, m_cohortModel->rowCount());
    addRows(m_cohortModel, table, true);
    FitRows(m_cohorts, m_dFontFactor);
    m_numCohorts->setText(QStringLiteral("Total number of cohorts:  ") + QString::number(iNumCohorts));
    m_numErrors->setText(QStringLiteral("Number of cohorts with one or more issues:  ") +
                         QString::number(table.GetNumElements()));
    table.RemoveAllElements();
    applyLayout();
}

void frmCohortErrorList::SetGeneralError(const bmReadData::bmCohortErrorList& table)
{
    m_generalModel->removeRows(0, m_generalModel->rowCount());
    addRows(m_generalModel, table, false);
    FitRows(m_general, m_dFontFactor);
    applyLayout();
}

void frmCohortErrorList::SetSessionRunInfo(const QString& label, int iRunNumber)
{
    setWindowTitle(QStringLiteral("Warning!!  ") + label + QStringLiteral(" Job-") + QString::number(iRunNumber));
}

void frmCohortErrorList::SetVerifyMessage()
{
    m_msg2->setText(
        QStringLiteral("execute the session, please press the Ok button.  Otherwise, please press the Cancel button."));
}

int frmCohortErrorList::GetButtonTop() const { return m_ok->y(); }

void frmCohortErrorList::applyLayout()
{
    const Layout l = ComputeLayout(m_generalModel->rowCount() > 0, kGridHeight, m_cohortModel->rowCount() > 0,
                                   kGridHeight, kGridTop, kWidth, m_dFontFactor);
    m_general->setVisible(l.bGeneral);
    m_cohorts->setVisible(l.bCohort);
    if (l.bGeneral) m_general->move(12, l.iGeneralY);
    if (l.bCohort) m_cohorts->move(12, l.iCohortY);
    m_numCohorts->setGeometry(12, l.iCountY, kWidth - 24, kLabelHeight);
    m_numErrors->setGeometry(12, l.iErrorCountY, kWidth - 24, kLabelHeight);
    // The body at the design's size; what the screen shows of it, less room for the window's frame.
    m_body->setFixedSize(l.iWidth, l.iButtonY);
    const QSize room = bmScreenFit::AvailableArea(this).size() - QSize(16, 48);
    const int width = std::min(l.iWidth, room.width());
    const int below = l.iHeight - l.iButtonY;
    const int top = std::min(l.iButtonY, std::max(kButtonHeight * 3, room.height() - below));
    m_scroll->setGeometry(0, 0, width, top);
    const int right = width - 12;
    m_help->setGeometry(right - kButtonWidth, top, kButtonWidth, kButtonHeight);
    m_cancel->setGeometry(right - 2 * kButtonWidth - 8, top, kButtonWidth, kButtonHeight);
    m_ok->setGeometry(right - 3 * kButtonWidth - 16, top, kButtonWidth, kButtonHeight);
    setFixedSize(width, top + below);
}

void frmCohortErrorList::showEvent(QShowEvent* event)
{
    applyLayout();
    // Centred on the parent (on the screen without one), within the screen's available area.
    const QRect area = bmScreenFit::AvailableArea(this);
    move((parentWidget() ? parentWidget()->geometry().center() : area.center()) - rect().center());
    move(std::max(area.left(), std::min(x(), area.right() + 1 - width())),
         std::max(area.top(), std::min(y(), area.bottom() + 1 - height())));
    QDialog::showEvent(event);
}

void frmCohortErrorList::paintEvent(QPaintEvent* event)
{
    m_dFontFactor = std::max(1.0, logicalDpiX() / 96.0);
    QDialog::paintEvent(event);
}

bool frmCohortErrorList::Ask(bmReadData::bmCohortErrorList cohortErrors, int iNumCohorts,
                             const bmReadData::bmCohortErrorList& generalErrors, const QString& label, int iRunNumber,
                             bool bVerifyMessage, double dFontFactor)
{
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = QString::fromLatin1(kClass);
    request.title = QStringLiteral("Warning!!  ") + label + QStringLiteral(" Job-") + QString::number(iRunNumber);
    request.text =
        QStringLiteral("Number of cohorts with one or more issues:  ") + QString::number(cohortErrors.GetNumElements());
    request.buttons = PromptOk | PromptCancel;
    request.defaultButton = PromptOk;
    request.helpLink = kHelpTopic;
    const int answer = Prompter::Current().RunDialog(request, [&] {
        frmCohortErrorList dialog(dFontFactor);
        dialog.SetData(cohortErrors, iNumCohorts);
        dialog.SetGeneralError(generalErrors);
        dialog.SetSessionRunInfo(label, iRunNumber);
        if (bVerifyMessage) dialog.SetVerifyMessage();
        return dialog.exec() == QDialog::Accepted ? static_cast<int>(PromptOk) : static_cast<int>(PromptCancel);
    });
    return answer == PromptOk;
}
