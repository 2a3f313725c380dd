// dlgGroupCompression: overall regrouping of the adjustment variable's values and the per-cohort results of the count compression.
#include "ui/session/dlgGroupCompression.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmNumberEntry.h"
#include "datainput/bmClusterCompression.h"
#include "foundation/BmException.h"
#include "foundation/BmFormat.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "session/bmTools.h"
#include "session/bmVariable.h"
#include "ui/run/frmReadData.h"
#include "ui/session/bmEditorDialog.h"
#include "ui/session/detail/DialogButtons.h"
#include "ui/session/dlgAdjustVariable.h"
#include "ui/session/dlgRenameVarGroup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
constexpr const char* kClass = "dlgGroupCompression";
constexpr int kBetaHelpTopic = 50;
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
// The byte array made by toUtf8() lives until the end of the full expression, long enough for
// BmString to be built from its data.
BmString Bm(const QString& s) { return BmString(s.toUtf8().constData()); }

// "80" to "+" reads "80+ years", and a range of whole decades "00-00" loses its "-00".
QString RangeText(const QString& sStart, const QString& sEnd, const QString& sSuffix)
{
    QString s = sStart + QLatin1Char('-') + sEnd + sSuffix;
    // "80" and "+" with the suffix " years" first give "80-+ years"; dropping the first hyphen
    // leaves "80+ years".
    if (s.contains(QLatin1String("-+"))) s.remove(s.indexOf(QLatin1Char('-')), 1);
    if (s.contains(QLatin1String("00-00"))) s.replace(QLatin1String("-00"), QLatin1String(" "));
    return s;
}

// Makes a read-only grid without rows, owned by its parent. Whole rows are selected, which lets
// selectedRows() test only the first column. Grids without bMulti only display and cannot be
// selected at all.
QTableWidget* Grid(QWidget* parent, const QStringList& heads, bool bMulti)
{
    auto* g = new QTableWidget(0, heads.size(), parent);
    g->setHorizontalHeaderLabels(heads);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(bMulti ? QAbstractItemView::ExtendedSelection : QAbstractItemView::NoSelection);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setMinimumSize(200, 260);
    return g;
}
} // namespace

// Starts from the groups passed in or, if there are none, from one group per value of the
// variable. The compressor given is kept as a plain pointer and not owned, so it must outlive its
// use here. Labels are derived before showGroups(), which reads them from the session.
dlgGroupCompression::dlgGroupCompression(const bmVariable& adjustmentVariable, const BmVector<bmAdjustVarFormat>& vGroups,
                                         const QString&, bmSession& session, bmClusterCompression* pCompressor,
                                         int iThreshold, bool bShowCluster, QWidget* parent)
try : QDialog(parent), m_variable(adjustmentVariable), m_session(session), m_pGiven(pCompressor) {
    setWindowTitle(QStringLiteral("Customize Groupings"));
    const BmFormat* pFormat = m_variable.GetFormat();
    // Without a format the number of values is 0, so the loops below that use pFormat do not run.
    m_iNumValues = pFormat ? pFormat->GetNumLines() : 0;
    buildControls(bShowCluster);
    edtThreshold->setText(QString::number(iThreshold));
    deriveGroupLabels();
    for (const bmAdjustVarFormat& g : vGroups) m_vGroups.push_back(g);
    if (m_vGroups.empty())
        for (int i = 0; i < m_iNumValues; ++i) {
            // A group of a single value: first and last index are equal and all three labels are
            // the value's own.
            bmAdjustVarFormat g;
            g.sLabel = g.sStartLabel = g.sEndLabel = pFormat->GetLabel(i);
            g.iFirstGroup = g.iLastGroup = i;
            g.vGroupIndices.AddElement(i);
            g.vGroupLabels.AddElement(pFormat->GetLabel(i));
            m_vGroups.push_back(g);
        }
    dgvOriginalFormat->setRowCount(m_iNumValues);
    for (int i = 0; i < m_iNumValues; ++i) dgvOriginalFormat->setItem(i, 0, new QTableWidgetItem(Text(pFormat->GetLabel(i))));
    showGroups();
} catch (BmException& e) {
    e.AddCallpath("dlgGroupCompression()", kClass);
    throw;
}

// Defined here because destroying the owned compressor needs its complete type, which this file
// includes.
dlgGroupCompression::~dlgGroupCompression() = default;

// Passes ownership to the caller. Afterwards m_pOwn is empty and CurrentCompressor() falls back to
// the one given to the constructor.
std::unique_ptr<bmClusterCompression> dlgGroupCompression::TakeCompressor() { return std::move(m_pOwn); }
// The compressor made by the latest Apply() takes precedence over the one passed in. The result is
// null when there is neither, so callers check it.
bmClusterCompression* dlgGroupCompression::CurrentCompressor() const { return m_pOwn ? m_pOwn.get() : m_pGiven; }

// Lays out the overall groups on the left and the count compression on the right, then connects
// the handlers. The result grids stay empty until Apply() has produced cohorts to show.
void dlgGroupCompression::buildControls(bool bShowCluster)
{
    const QString sName = QString::fromUtf8(m_variable.GetName());
    auto* top = new QVBoxLayout(this);
    auto* halves = new QHBoxLayout;
    auto* overall = new QGroupBox(QStringLiteral("Create Custom Groupings For All Cohorts*"), this);
    auto* ol = new QGridLayout(overall);
    dgvOriginalFormat = Grid(overall, {sName}, false);
    dgvNewFormat = Grid(overall, {sName}, true);
    ol->addWidget(dgvOriginalFormat, 0, 0, 5, 1);
    ol->addWidget(dgvNewFormat, 0, 2, 5, 1);
    btnCombine = new QPushButton(QStringLiteral("Combine Groups"), overall);
    btnUncombine = new QPushButton(QStringLiteral("Uncombine Groups"), overall);
    btnRenameGroup = new QPushButton(QStringLiteral("&Rename Group"), overall);
    btnDefineLabels = new QPushButton(QStringLiteral("Define Group Labels"), overall);
    ol->addWidget(btnCombine, 0, 1);
    ol->addWidget(btnUncombine, 1, 1);
    ol->addWidget(btnRenameGroup, 2, 1);
    ol->addWidget(btnDefineLabels, 3, 1);
    auto* beta = new QLabel(QStringLiteral("<a href=\"#\">*Beta feature</a>"), overall);
    ol->addWidget(beta, 5, 0, 1, 3);
    connect(beta, &QLabel::linkActivated, this,
            Guarded("beta linkActivated", kClass, [] { LoadHelpPage(kBetaHelpTopic); }));
    halves->addWidget(overall);

    auto* cohort = new QGroupBox(QStringLiteral("Count Compression"), this);
    auto* cl = new QVBoxLayout(cohort);
    auto* threshold = new QHBoxLayout;
    threshold->addWidget(new QLabel(QStringLiteral("Auto-compress groups with minimum counts less than or equal to:"), cohort));
    edtThreshold = new QLineEdit(cohort);
    edtThreshold->setFixedWidth(70);
    bmNumberEntry::Install(edtThreshold, NumberEntry::Whole);
    threshold->addWidget(edtThreshold);
    cl->addLayout(threshold);
    auto* direction = new QHBoxLayout;
    rdoForward = new QRadioButton(QStringLiteral("Forward Compression"), cohort);
    rdoBackward = new QRadioButton(QStringLiteral("Backward Compression"), cohort);
    rdoForward->setChecked(true);
    direction->addWidget(rdoForward);
    direction->addWidget(rdoBackward);
    direction->addStretch();
    cl->addLayout(direction);
    btnApply = new QPushButton(QStringLiteral("Apply Custom Groupings to All Cohorts"), cohort);
    btnApplyAuto = new QPushButton(QStringLiteral("Apply Custom Groupings to All Cohorts and Auto-Compress"), cohort);
    cl->addWidget(btnApply);
    cl->addWidget(btnApplyAuto);
    auto* strip = new QHBoxLayout;
    btnFirst = new QPushButton(QStringLiteral("|<"), cohort);
    btnPrevious = new QPushButton(QStringLiteral("<"), cohort);
    cmbCohort = new QComboBox(cohort);
    cmbCohort->setMinimumWidth(200);
    btnNext = new QPushButton(QStringLiteral(">"), cohort);
    btnLast = new QPushButton(QStringLiteral(">|"), cohort);
    strip->addWidget(btnFirst);
    strip->addWidget(btnPrevious);
    strip->addWidget(new QLabel(QStringLiteral("Cohort"), cohort));
    strip->addWidget(cmbCohort, 1);
    strip->addWidget(btnNext);
    strip->addWidget(btnLast);
    cl->addLayout(strip);
    auto* results = new QGridLayout;
    results->addWidget(new QLabel(QStringLiteral("Compression Results"), cohort), 0, 0);
    results->addWidget(new QLabel(QStringLiteral("User-Defined Compression"), cohort), 0, 1);
    dgvAuto = Grid(cohort, {sName, QStringLiteral("Minimum Count")}, false);
    dgvUser = Grid(cohort, {sName, QStringLiteral("Minimum Count")}, true);
    dgvAuto->setVisible(false);
    results->addWidget(dgvAuto, 1, 0);
    results->addWidget(dgvUser, 1, 1);
    cl->addLayout(results);
    auto* edits = new QHBoxLayout;
    btnCompress = new QPushButton(QStringLiteral("&Compress"), cohort);
    btnUncompress = new QPushButton(QStringLiteral("&Uncompress"), cohort);
    btnRename = new QPushButton(QStringLiteral("&Rename"), cohort);
    edits->addStretch();
    for (QPushButton* b : {btnCompress, btnUncompress, btnRename}) edits->addWidget(b);
    cl->addLayout(edits);
    lblError = new QLabel(cohort);
    lblError->setWordWrap(true);
    lblError->setStyleSheet(QStringLiteral("color: #b00000;"));
    lblError->setVisible(false);
    cl->addWidget(lblError);
    halves->addWidget(cohort, 1);
    // The right half is built even when it is hidden, so its control pointers are valid for the
    // other methods in either case.
    cohort->setVisible(bShowCluster);
    top->addLayout(halves, 1);

    // Fills btnOK and btnCancel through the pointers passed in, so it has to come before they are
    // connected.
    bm_ui_session_detail::AddButtonRow(top, this, {{&btnOK, "OK"}, {&btnCancel, "Cancel"}});

    connect(dgvNewFormat, &QTableWidget::itemSelectionChanged, this,
            Guarded("dgvNewFormat itemSelectionChanged", kClass, [this] { followSelection(); }));
    connect(btnCombine, &QPushButton::clicked, this,
            Guarded("btnCombine clicked", kClass, [this] { CombineGroups(); }));
    connect(btnUncombine, &QPushButton::clicked, this,
            Guarded("btnUncombine clicked", kClass, [this] { UncombineGroups(); }));
    connect(btnDefineLabels, &QPushButton::clicked, this,
            Guarded("btnDefineLabels clicked", kClass, [this] { DefineGroupLabels(); }));
    connect(btnApply, &QPushButton::clicked, this, Guarded("btnApply clicked", kClass, [this] { Apply(false); }));
    connect(btnApplyAuto, &QPushButton::clicked, this,
            Guarded("btnApplyAuto clicked", kClass, [this] { Apply(true); }));
    // activated is emitted only for a user's choice, so the setCurrentIndex() call inside
    // ShowCohort() does not lead back here.
    connect(cmbCohort, &QComboBox::activated, this,
            Guarded("cmbCohort activated", kClass, [this](int i) { ShowCohort(i); }));
    connect(btnFirst, &QPushButton::clicked, this, Guarded("btnFirst clicked", kClass, [this] { ShowCohort(0); }));
    connect(btnPrevious, &QPushButton::clicked, this,
            Guarded("btnPrevious clicked", kClass, [this] { ShowCohort(std::max(0, m_iCohort - 1)); }));
    // Clamped to the last entry. With an empty list count() - 1 is -1, which ShowCohort() refuses.
    connect(btnNext, &QPushButton::clicked, this, Guarded("btnNext clicked", kClass, [this] {
                ShowCohort(std::min(cmbCohort->count() - 1, m_iCohort + 1));
            }));
    connect(btnLast, &QPushButton::clicked, this,
            Guarded("btnLast clicked", kClass, [this] { ShowCohort(cmbCohort->count() - 1); }));
    connect(btnCompress, &QPushButton::clicked, this, Guarded("btnCompress clicked", kClass, [this] { Compress(); }));
    connect(btnUncompress, &QPushButton::clicked, this,
            Guarded("btnUncompress clicked", kClass, [this] { Uncompress(); }));
    connect(btnRename, &QPushButton::clicked, this,
            Guarded("btnRename clicked", kClass, [this] { RenameUserGroup(); }));
    connect(btnOK, &QPushButton::clicked, this, Guarded("btnOK clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Off until ShowCohort() displays a cohort that has results and no error message.
    for (QPushButton* b : {btnCompress, btnUncompress, btnRename}) b->setEnabled(false);
}

// Gives the session start and end labels parsed from the format's labels, unless it already has
// some. It is all or nothing: the labels are gathered locally and reach the session only when
// every value has parsed, because start and end labels are looked up by value index and a gap
// would shift them.
void dlgGroupCompression::deriveGroupLabels()
{
    if (m_session.GetAdjGroupLabels().GetHasAdjustGroupLabels() || m_iNumValues == 0) return;
    const BmFormat* pFormat = m_variable.GetFormat();
    bmAdjGroupLabels labels;
    BmString sSuffix;
    for (int i = 0; i < m_iNumValues; ++i) {
        BmString sStart, sEnd;
        if (!ParseRatedeskAgeLabel(pFormat->GetLabel(i), sStart, sEnd, sSuffix)) return; // one label that does not parse: none
        labels.PushBackStartGroupLabel(sStart);
        labels.PushBackEndGroupLabel(sEnd);
    }
    // One suffix serves all the groups; it is the one left by the last label parsed.
    labels.SetSuffixLabel(sSuffix);
    labels.SetHasAdjustGroupLabels(true);
    m_session.SetAdjustmentGroupLabels(&labels);
}

// Redraws both overall grids from m_vGroups. Row r of the new grid is m_vGroups[r], which the
// selection and edit methods rely on, so m_vGroups has to be changed before this is called.
void dlgGroupCompression::showGroups()
{
    const bmAdjGroupLabels labels = m_session.GetAdjGroupLabels();
    const bool bLabels = labels.GetHasAdjustGroupLabels();
    dgvNewFormat->setRowCount(static_cast<int>(m_vGroups.size()));
    for (size_t r = 0; r < m_vGroups.size(); ++r) {
        // A reference, not a copy: the label worked out below is stored in the group, so
        // CombineGroups() and PressOk() use the text that is shown.
        bmAdjustVarFormat& g = m_vGroups[r];
        if (bLabels && g.vGroupIndices.GetNumElements() > 0) {
            BmString sStart, sEnd;
            const int iFirst = g.vGroupIndices.GetElement(0);
            const int iLast = g.vGroupIndices.GetElement(g.vGroupIndices.GetNumElements() - 1);
            // A group takes the start label of its first value and the end label of its last.
            // Values 3 to 5 labelled 15-19, 20-24 and 25-29 thus read 15-29 plus the suffix. A
            // group beyond the known labels keeps the label it had.
            if (iFirst < labels.GetNumStartGroupLabels() && iLast < labels.GetNumEndGroupLabels()) {
                labels.GetStartGroupLabel(&sStart, iFirst);
                labels.GetEndGroupLabel(&sEnd, iLast);
                g.sLabel = Bm(RangeText(Text(sStart), Text(sEnd), Text(labels.GetSuffixLabel())));
            }
        }
        dgvNewFormat->setItem(static_cast<int>(r), 0, new QTableWidgetItem(Text(g.sLabel)));
    }
    // Values inside a group are greyed: silver (#C0C0C0) text on grey (#808080); on Qt's
    // lighter gray (#A0A0A4) the silver text is hard to read.
    static const QColor kSilver(0xC0, 0xC0, 0xC0);
    static const QColor kGrey(0x80, 0x80, 0x80);
    for (int i = 0; i < dgvOriginalFormat->rowCount(); ++i) {
        bool bMember = false;
        for (const bmAdjustVarFormat& g : m_vGroups)
            for (uint32_t k = 0; k < g.vGroupIndices.GetNumElements(); ++k) bMember = bMember || g.vGroupIndices.GetElement(k) == i;
        QTableWidgetItem* item = dgvOriginalFormat->item(i, 0);
        item->setForeground(bMember ? kSilver : palette().color(QPalette::Text));
        item->setBackground(bMember ? kGrey : palette().color(QPalette::Base));
    }
    // The rows may now stand for other groups, so the buttons are checked again.
    followSelection();
}

// Returns the rows in ascending order. Callers take front() and back() as the top and bottom row,
// test neighbours for gaps, and remove from the end backwards on the strength of that order.
std::vector<int> dlgGroupCompression::selectedRows(const QTableWidget* grid) const
{
    std::vector<int> rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->isSelected()) rows.push_back(r);
    return rows;
}

// Uncombining needs exactly one selected group with more than one value; combining needs at least
// two groups.
void dlgGroupCompression::followSelection()
{
    const std::vector<int> rows = selectedRows(dgvNewFormat);
    btnUncombine->setEnabled(rows.size() == 1 && m_vGroups[static_cast<size_t>(rows[0])].vGroupIndices.GetNumElements() > 1);
    btnCombine->setEnabled(rows.size() > 1);
}

// Replaces the selection. Rows outside the grid are skipped, and an empty list just clears it.
void dlgGroupCompression::SelectGroups(const std::vector<int>& viRows)
{
    dgvNewFormat->clearSelection();
    for (int r : viRows)
        if (r >= 0 && r < dgvNewFormat->rowCount()) dgvNewFormat->item(r, 0)->setSelected(true);
    followSelection();
}

// Merges the selected overall groups into one that takes the place of the first. Members are
// joined in row order, so the first and last index, and the label showGroups() builds from them,
// describe the whole span.
void dlgGroupCompression::CombineGroups()
try {
    const std::vector<int> rows = selectedRows(dgvNewFormat);
    if (rows.size() < 2) return;
    // A group is described by its start and end, so it cannot have holes: rows 2, 3, 4 are
    // accepted, rows 2 and 4 are refused.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i] != rows[i - 1] + 1) {
            Prompter::Current().Message(QStringLiteral("Warning"), QStringLiteral("Selected Groups Must Be Sequential"),
                                        PromptIcon::Warning);
            return;
        }
    // These references point into m_vGroups and become invalid with the erase below; they may be
    // used only before it.
    const bmAdjustVarFormat& topGroup = m_vGroups[static_cast<size_t>(rows.front())];
    const bmAdjustVarFormat& bottomGroup = m_vGroups[static_cast<size_t>(rows.back())];
    bmAdjustVarFormat g;
    g.sStartLabel = topGroup.sLabel;
    g.sEndLabel = bottomGroup.sLabel;
    // This text remains only where showGroups() has no start and end labels to build a better one
    // from.
    g.sLabel = g.sStartLabel == g.sEndLabel ? g.sStartLabel : Bm(Text(g.sStartLabel) + QStringLiteral(" - ") + Text(g.sEndLabel));
    for (int r : rows) {
        const bmAdjustVarFormat& part = m_vGroups[static_cast<size_t>(r)];
        for (uint32_t k = 0; k < part.vGroupIndices.GetNumElements(); ++k) {
            // Indices and labels are added in pairs, since UncombineGroups() reads entry k of both
            // for the same value.
            g.vGroupIndices.AddElement(part.vGroupIndices.GetElement(k));
            g.vGroupLabels.AddElement(part.vGroupLabels.GetElement(k));
        }
    }
    g.iFirstGroup = g.vGroupIndices.GetElement(0);
    g.iLastGroup = g.vGroupIndices.GetElement(g.vGroupIndices.GetNumElements() - 1);
    g.bUserDefined = true;
    // The end of the erased span is exclusive, hence the + 1. Combining rows 2 to 4 of six groups
    // erases three, inserts one at position 2 and leaves four.
    m_vGroups.erase(m_vGroups.begin() + rows.front(), m_vGroups.begin() + rows.back() + 1);
    m_vGroups.insert(m_vGroups.begin() + rows.front(), g);
    showGroups();
    // Selects the merged group, which also makes Uncombine Groups available for it at once.
    SelectGroups({rows.front()});
} catch (BmException& e) {
    e.AddCallpath("CombineGroups()", kClass);
    throw;
}

// Splits one group right down to single values, not into the groups it was made from: values 0 and
// 1 combined first and then joined with 2 come back as three groups.
void dlgGroupCompression::UncombineGroups()
try {
    const std::vector<int> rows = selectedRows(dgvNewFormat);
    if (rows.size() != 1) return;
    // A copy, because the erase below would leave a reference dangling while its members are still
    // needed.
    const bmAdjustVarFormat g = m_vGroups[static_cast<size_t>(rows[0])];
    if (g.vGroupIndices.GetNumElements() < 2) return;
    std::vector<bmAdjustVarFormat> parts;
    for (uint32_t k = 0; k < g.vGroupIndices.GetNumElements(); ++k) {
        bmAdjustVarFormat p;
        p.sLabel = p.sStartLabel = p.sEndLabel = g.vGroupLabels.GetElement(k);
        p.iFirstGroup = p.iLastGroup = g.vGroupIndices.GetElement(k);
        p.vGroupIndices.AddElement(g.vGroupIndices.GetElement(k));
        p.vGroupLabels.AddElement(g.vGroupLabels.GetElement(k));
        parts.push_back(p);
    }
    m_vGroups.erase(m_vGroups.begin() + rows[0]);
    m_vGroups.insert(m_vGroups.begin() + rows[0], parts.begin(), parts.end());
    showGroups();
    SelectGroups({});
} catch (BmException& e) {
    e.AddCallpath("UncombineGroups()", kClass);
    throw;
}

// Lets the user edit the start and end labels. They go to the session only if the dialog ends with
// OK, and the group labels are then rebuilt from them.
void dlgGroupCompression::DefineGroupLabels()
try {
    dlgAdjustVariable dialog(m_variable, this);
    if (!bmEditorDialog::Run(dialog, QStringLiteral("dlgAdjustVariable"), [&] { return dialog.PressOk(); })) return;
    const bmAdjGroupLabels labels = dialog.GetAdjGroupLabels();
    m_session.SetAdjustmentGroupLabels(&labels);
    showGroups();
} catch (BmException& e) {
    e.AddCallpath("DefineGroupLabels()", kClass);
    throw;
}

// Returns true only if the run ended with neither a data error nor a cancel. The waiting window
// gets pointers to the two local flags, so they are read after ShowDialog() has returned.
bool dlgGroupCompression::runCompression(bmClusterCompression& compressor)
try {
    // The compression of all cohorts over the session's data file, in the waiting window.
    bool bDataError = false, bCancelled = false;
    frmReadData wait(&m_session, &bDataError, &bCancelled, "Multi-Group Clustering", "Processing Cohort Data...", true,
                     this);
    wait.SetClusterCompression(&compressor);
    wait.ShowDialog();
    return !bDataError && !bCancelled;
} catch (BmException& e) {
    e.AddCallpath("runCompression()", kClass);
    throw;
}

// Stores the overall groups and the threshold in the session, runs a new compressor over all
// cohorts, then rebuilds the per-cohort lists and shows the first cohort.
void dlgGroupCompression::Apply(bool bAutoCompress)
try {
    // A threshold that is no whole number is refused before the session changes.
    bool bWhole = false;
    // toInt() gives 0 for text it cannot parse, so bWhole is needed to tell that from a real 0.
    // The plain Apply ignores the box and therefore accepts any text in it.
    const int iThreshold = edtThreshold->text().trimmed().toInt(&bWhole);
    if (bAutoCompress && !bWhole) {
        Prompter::Current().Message(QStringLiteral("Warning"),
                                    QStringLiteral("The compression threshold must be a whole number: ") + edtThreshold->text(),
                                    PromptIcon::Warning);
        return;
    }
    // The start groups are this dialog's overall groups: replaced, never appended twice.
    m_session.ClearClusterFormats();
    for (const bmAdjustVarFormat& g : m_vGroups) m_session.AddClusterFormat(g);
    // Without auto-compression -1 is stored, whatever the box holds.
    m_session.SetDouble(bmSession::COMPRESSION_THRESHOLD, bAutoCompress ? iThreshold : -1.0);
    auto pNew = std::make_unique<bmClusterCompression>(&m_session);
    const bool bDone = runCompression(*pNew);
    m_pOwn = std::move(pNew);
    // After an error or a cancel the result lists and the cohort list are left as they were.
    if (!bDone) return;
    bmClusterCompression& k = *m_pOwn;
    const BmVector<bmClusterFormat> results = k.GetClusterFormats();
    m_vAuto.clear();
    m_vUser.clear();
    m_vbChanged.clear();
    // Fills three lists that run in parallel, one entry per cohort: the automatic result, the
    // editable version and whether that version is user-defined. A user-defined compression from
    // the compressor is preferred; otherwise editing starts from a copy of the automatic result.
    for (uint32_t i = 0; i < results.GetNumElements(); ++i) {
        m_vAuto.push_back(results.GetElement(i));
        bmClusterFormat user;
        if (k.GetUserDefinedCompression(static_cast<int>(i), user)) {
            m_vUser.push_back(user);
            m_vbChanged.push_back(true);
        } else {
            m_vUser.push_back(results.GetElement(i));
            m_vbChanged.push_back(false);
        }
    }
    cmbCohort->clear();
    cmbCohort->addItems(CohortEntries());
    ShowCohort(0);
} catch (BmException& e) {
    e.AddCallpath("Apply()", kClass);
    throw;
}

// Builds one entry per combination of by-variable values, in the order in which cohorts are
// numbered here, so an entry's position can serve as the cohort index.
QStringList dlgGroupCompression::CohortEntries() const
{
    QStringList entries;
    const int nByVars = m_session.GetNumByVars();
    // Without by-variables the whole data set is the single cohort 0.
    if (nByVars == 0) return {QStringLiteral("One Cohort")};
    // Odometer order: the last by-variable runs fastest.
    std::vector<int> counts, digits(static_cast<size_t>(nByVars), 0);
    int nCohorts = 1;
    for (int16_t b = 0; b < nByVars; ++b) {
        const BmFormat* f = m_session.GetByVar(b)->GetFormat();
        // A by-variable without a format counts as 0, which makes the product 0, so the loop that
        // reads the labels is not entered.
        counts.push_back(f ? f->GetNumLines() : 0);
        nCohorts *= counts.back();
    }
    const bmClusterCompression* k = CurrentCompressor();
    for (int c = 0; c < nCohorts; ++c) {
        QStringList parts;
        for (int16_t b = 0; b < nByVars; ++b) parts << Text(m_session.GetByVar(b)->GetFormat()->GetLabel(digits[static_cast<size_t>(b)]));
        QString s = parts.join(QStringLiteral("//"));
        // Two asterisks mark a cohort that has an error message; ShowCohort() displays the text
        // itself.
        if (k && c < k->GetNumCohortMessages() && !k->GetCohortErrorMessage(c).GetIsEmpty()) s += QStringLiteral("**");
        entries << s;
        // With counts of 2 and 3 the digits run 00, 01, 02, 10, 11, 12. After 02 the last digit
        // reaches 3, is reset to 0 and carries into the first; without a carry the loop stops.
        for (int b = nByVars - 1; b >= 0; --b) {
            if (++digits[static_cast<size_t>(b)] < counts[static_cast<size_t>(b)]) break;
            digits[static_cast<size_t>(b)] = 0;
        }
    }
    return entries;
}

// Sets the minimum, maximum and average count of a group in the current cohort, taken over the
// inner vectors of counts. The counts of the members are added up first and compared afterwards:
// rows {5, 1} and {1, 5} give sums of 6 and 6, so the minimum is 6 and not 1 + 1.
void dlgGroupCompression::countGroup(bmAdjustVarFormat& g) const
{
    // The values remain 0 when there is no compressor, no current cohort or no counts for it.
    g.dMinCount = g.dMaxCount = g.dAvgCount = 0;
    bmClusterCompression* k = CurrentCompressor();
    if (!k || m_iCohort < 0) return;
    const auto& all = k->GetYearAgeGroupCountsbyCohort();
    // The test for an empty cohort also protects the division at the end and keeps the extreme
    // starting values from being returned.
    if (static_cast<size_t>(m_iCohort) >= all.size() || all[static_cast<size_t>(m_iCohort)].empty()) return;
    double dMin = std::numeric_limits<double>::max(), dMax = -dMin, dSum = 0;
    for (const std::vector<double>& year : all[static_cast<size_t>(m_iCohort)]) {
        double d = 0;
        for (uint32_t m = 0; m < g.vGroupIndices.GetNumElements(); ++m) {
            const int iMember = g.vGroupIndices.GetElement(m);
            // Members without a count in this row add nothing.
            if (iMember >= 0 && static_cast<size_t>(iMember) < year.size()) d += year[static_cast<size_t>(iMember)];
        }
        dMin = std::min(dMin, d);
        dMax = std::max(dMax, d);
        dSum += d;
    }
    g.dMinCount = dMin;
    g.dMaxCount = dMax;
    g.dAvgCount = dSum / static_cast<double>(all[static_cast<size_t>(m_iCohort)].size());
}

// Builds the label from the group's first and last member if the session has labels for both;
// otherwise the group's own label is used.
QString dlgGroupCompression::userText(const bmAdjustVarFormat& g) const
{
    const bmAdjGroupLabels labels = m_session.GetAdjGroupLabels();
    if (!labels.GetHasAdjustGroupLabels() || g.vGroupIndices.GetNumElements() == 0) return Text(g.sLabel);
    const int iFirst = g.vGroupIndices.GetElement(0), iLast = g.vGroupIndices.GetElement(g.vGroupIndices.GetNumElements() - 1);
    if (iFirst < 0 || iFirst >= labels.GetNumStartGroupLabels() || iLast < 0 || iLast >= labels.GetNumEndGroupLabels())
        return Text(g.sLabel);
    BmString sStart, sEnd;
    labels.GetStartGroupLabel(&sStart, iFirst);
    labels.GetEndGroupLabel(&sEnd, iLast);
    return RangeText(Text(sStart), Text(sEnd), QStringLiteral(" years"));
}

// Shows the editable groups of the current cohort. Row i is format i, so the edit methods can use
// row numbers as format indices. It does not check m_iCohort; the callers do that before.
void dlgGroupCompression::showUserGroups()
{
    const bmClusterFormat& user = m_vUser[static_cast<size_t>(m_iCohort)];
    dgvUser->setRowCount(user.GetNumFormats());
    for (int i = 0; i < user.GetNumFormats(); ++i) {
        const bmAdjustVarFormat g = user.GetFormat(i);
        dgvUser->setItem(i, 0, new QTableWidgetItem(userText(g)));
        dgvUser->setItem(i, 1, new QTableWidgetItem(QString::number(g.dMinCount, 'g', 12)));
    }
}

// Makes a cohort current and shows either its results or its error message. An index outside the
// list is ignored, which covers the navigation buttons while the list is empty.
void dlgGroupCompression::ShowCohort(int iCohort)
try {
    if (iCohort < 0 || iCohort >= cmbCohort->count()) return;
    // Set before showUserGroups(), which takes the cohort from this member.
    m_iCohort = iCohort;
    cmbCohort->setCurrentIndex(iCohort);
    dgvAuto->setVisible(true);
    const bool bHas = static_cast<size_t>(iCohort) < m_vAuto.size();
    bmClusterCompression* k = CurrentCompressor();
    const QString sError = k && iCohort < k->GetNumCohortMessages() ? Text(k->GetCohortErrorMessage(iCohort)).trimmed() : QString();
    // Emptied first, so a cohort without results does not show the rows of the one before it.
    dgvAuto->setRowCount(0);
    dgvUser->setRowCount(0);
    if (bHas) {
        const bmClusterFormat& autoGroups = m_vAuto[static_cast<size_t>(iCohort)];
        dgvAuto->setRowCount(autoGroups.GetNumFormats());
        for (int i = 0; i < autoGroups.GetNumFormats(); ++i) {
            const bmAdjustVarFormat g = autoGroups.GetFormat(i);
            dgvAuto->setItem(i, 0, new QTableWidgetItem(Text(g.sLabel)));
            dgvAuto->setItem(i, 1, new QTableWidgetItem(QString::number(g.dMinCount, 'g', 12)));
        }
        showUserGroups();
    }
    // Editing needs results to work on and no error. With an error the message takes the place of
    // both grids.
    const bool bEditable = bHas && sError.isEmpty();
    lblError->setText(sError);
    lblError->setVisible(!sError.isEmpty());
    for (QTableWidget* g : {dgvAuto, dgvUser}) {
        g->setVisible(sError.isEmpty());
        g->setEnabled(sError.isEmpty());
    }
    for (QPushButton* b : {btnCompress, btnUncompress, btnRename}) b->setEnabled(bEditable);
} catch (BmException& e) {
    e.AddCallpath("ShowCohort()", kClass);
    throw;
}

void dlgGroupCompression::SelectUserGroups(const std::vector<int>& viRows)
{
    dgvUser->clearSelection();
    for (int r : viRows)
        if (r >= 0 && r < dgvUser->rowCount()) dgvUser->item(r, 0)->setSelected(true);
}

// Merges the selected groups of the current cohort into one. Only the entry in m_vUser changes;
// the automatic result in m_vAuto stays as the reference PressOk() compares against.
void dlgGroupCompression::Compress()
try {
    const std::vector<int> rows = selectedRows(dgvUser);
    if (rows.empty() || m_iCohort < 0 || static_cast<size_t>(m_iCohort) >= m_vUser.size()) return;
    bmClusterFormat& user = m_vUser[static_cast<size_t>(m_iCohort)];
    bmAdjustVarFormat g;
    // The label is taken from the grid text, so it follows what the user sees, and it joins the
    // first and last selected rows.
    QString sLabel = dgvUser->item(rows.front(), 0)->text();
    if (rows.size() > 1) sLabel += QStringLiteral(" - ") + dgvUser->item(rows.back(), 0)->text();
    g.sLabel = g.sStartLabel = Bm(sLabel);
    for (int r : rows) {
        const bmAdjustVarFormat part = user.GetFormat(r);
        for (uint32_t k = 0; k < part.vGroupIndices.GetNumElements(); ++k) g.vGroupIndices.AddElement(part.vGroupIndices.GetElement(k));
    }
    // Counted anew from all the members, because the minimum of a merged group cannot be derived
    // from the minimums of its parts.
    countGroup(g);
    // From the last row to the first: with rows 1 and 3, removing 1 first would move the other
    // group to index 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) user.RemoveFormat(*it);
    user.AddFormat(g);
    user.SortFormats();
    // Marks the cohort as edited; PressOk() skips cohorts without this mark.
    m_vbChanged[static_cast<size_t>(m_iCohort)] = true;
    showUserGroups();
} catch (BmException& e) {
    e.AddCallpath("Compress()", kClass);
    throw;
}

// Splits the selected groups of the current cohort into single values, each with its own label and
// freshly computed counts.
void dlgGroupCompression::Uncompress()
try {
    const std::vector<int> rows = selectedRows(dgvUser);
    if (rows.empty() || m_iCohort < 0 || static_cast<size_t>(m_iCohort) >= m_vUser.size()) return;
    bmClusterFormat& user = m_vUser[static_cast<size_t>(m_iCohort)];
    const BmFormat* pFormat = m_variable.GetFormat();
    std::vector<bmAdjustVarFormat> parts;
    std::vector<int> removed;
    for (int r : rows) {
        const bmAdjustVarFormat g = user.GetFormat(r);
        // Single values have nothing to split, and groups flagged as combined or user-defined stay
        // whole. CombineGroups() sets the latter flag, while groups made by Compress() carry
        // neither and can be split again.
        if (g.vGroupIndices.GetNumElements() < 2 || g.bCombined || g.bUserDefined) continue;
        removed.push_back(r);
        for (uint32_t k = 0; k < g.vGroupIndices.GetNumElements(); ++k) {
            const int iMember = g.vGroupIndices.GetElement(k);
            if (iMember < 0) continue;
            bmAdjustVarFormat p;
            p.sLabel = p.sStartLabel = p.sEndLabel = pFormat && iMember < pFormat->GetNumLines() ? pFormat->GetLabel(iMember) : BmString();
            p.vGroupIndices.AddElement(iMember);
            countGroup(p);
            parts.push_back(p);
        }
    }
    // If no selected group could be split, the cohort is not marked as changed.
    if (removed.empty()) return;
    // The removal waits until all the parts are collected, since the row numbers fit only the
    // unchanged list, and it runs backwards for the same reason.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) user.RemoveFormat(*it);
    for (const bmAdjustVarFormat& p : parts) user.AddFormat(p);
    user.SortFormats();
    m_vbChanged[static_cast<size_t>(m_iCohort)] = true;
    showUserGroups();
} catch (BmException& e) {
    e.AddCallpath("Uncompress()", kClass);
    throw;
}

// Renames the first selected group; further selected rows are ignored. The new name is set on a
// copy, which then replaces the format, so after a cancel nothing has changed.
void dlgGroupCompression::RenameUserGroup()
try {
    const std::vector<int> rows = selectedRows(dgvUser);
    if (rows.empty() || m_iCohort < 0 || static_cast<size_t>(m_iCohort) >= m_vUser.size()) return;
    bmClusterFormat& user = m_vUser[static_cast<size_t>(m_iCohort)];
    bmAdjustVarFormat g = user.GetFormat(rows.front());
    dlgRenameVarGroup dialog(this);
    dialog.SetName(Text(g.sLabel));
    if (!bmEditorDialog::Run(dialog, QStringLiteral("dlgRenameVarGroup"), [&] {
            dialog.accept();
            return true;
        }))
        return;
    g.sLabel = Bm(dialog.GetName());
    user.RemoveFormat(rows.front());
    user.AddFormat(g);
    user.SortFormats();
    m_vbChanged[static_cast<size_t>(m_iCohort)] = true;
    showUserGroups();
} catch (BmException& e) {
    e.AddCallpath("RenameUserGroup()", kClass);
    throw;
}

// Writes the user's groups to the session and the overall groups to the current compressor, then
// closes the dialog.
bool dlgGroupCompression::PressOk()
try {
    // Cleared first, so pressing OK again does not add the same cohorts twice.
    m_session.ClearUserDefinedClusterFormats();
    // Both tests are needed to store a cohort: it must be marked as user-defined and still differ
    // from the automatic result. One that was edited back to the same groups is left out.
    for (size_t i = 0; i < m_vUser.size(); ++i)
        if (m_vbChanged[i] && m_vUser[i] != m_vAuto[i]) m_session.AddUserDefinedCohortClusterFormat(m_vUser[i]);
    // This may be the compressor passed to the constructor, if Apply() has not made a new one.
    // Without either, the overall groups are not handed on here.
    if (bmClusterCompression* k = CurrentCompressor()) {
        k->ClearComprAgeDefinitions();
        for (const bmAdjustVarFormat& g : m_vGroups) k->AddComprAgeDefinition(g);
    }
    // Fewer groups than values means that some were combined: 18 values in 16 groups give true, 18
    // in 18 give false.
    m_bHasCustomOverallGroups = m_iNumValues > static_cast<int>(m_vGroups.size());
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PressOk()", kClass);
    throw;
}
