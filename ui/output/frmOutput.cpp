// frmOutput: opening an output file, the window's controls and their registration on the presentation classes, closing.
#include "ui/output/frmOutput.h"

#include "app/bmErrorDisplay.h"
#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "app/bmWheelGuard.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "results/bmCalcData.h"
#include "results/bmCalcHandler.h"
#include "results/bmDisplayOptions.h"
#include "session/bmSession.h"
#include "ui/output/bmChartView.h"
#include "ui/output/bmDisplayFilterPanel.h"
#include "ui/output/bmSlotAdapters.h"
#include "ui/output/detail/bmEventWatcher.h"
#include "ui/output/detail/bmTreeDelegate.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

// Opens a run's output file in a window with the cohort tree on the left and six tabs of grids,
// labels and a chart on the right. The constructor builds the widgets, registers them by slot
// number with m_DisplayManager, then opens the file and creates gpHandler, through which session,
// tree, footnotes and options are read. Slot numbers tie the name tables, m_vGrids, m_vLabels and
// the panel lists together, so their orders must agree. SetupCohortTree fills the tree from the
// filter prepared on opening, and FormReadyToShow then selects a node. The destructor silences the
// child widgets before it frees the handler and deletes a temporary output.
int frmOutput::mgiNumOutputWindows = 0;

namespace {

constexpr const char* kClass = "frmOutput";
using M = bmOutputDisplayManager;

// A tab button whose caption goes onto two lines where the row is too narrow for it on one (a
// small screen, a large scale), so that "Model Estimates" is never cut to "del Estima". Its
// text stays the caption.
class bmTabButton : public QPushButton {
public:
    bmTabButton(const QString& sCaption, QWidget* pParent) : QPushButton(sCaption, pParent)
    {
        // Its longest word always fits: a word is never cut.
        int iWidest = 0;
        // For "Model Estimates" the words are measured apart, so the minimum width follows
        // "Estimates" alone and the layout may shrink the button below its full caption.
        for (const QString& w : sCaption.split(QChar(' ')))
            iWidest = std::max(iWidest, fontMetrics().horizontalAdvance(w));
        // The 12 pixels of margin are the same as in wrapped(); change both together, or a caption
        // could count as fitting at a width where it does not.
        setMinimumWidth(iWidest + 12);
    }

protected:
    // The height follows from the width: with a font 16 pixels high the minimum is 16 + 8 = 24 on
    // one line and 2 * 16 + 8 = 40 on two. A new minimum height can bring another resize event,
    // but wrapped() depends on the width alone, so the second pass finds the same height and
    // stops.
    void resizeEvent(QResizeEvent* pEvent) override
    {
        QPushButton::resizeEvent(pEvent);
        const int iLines = wrapped() ? 2 : 1;
        const int iHeight = fontMetrics().height() * iLines + 8;
        if (minimumHeight() != iHeight) setMinimumHeight(iHeight);
    }
    // Lets the style draw the whole button from an option whose text has a line break in place of
    // each space. text() returns a copy, so the replacement does not reach the stored caption,
    // which wrapped() needs with its spaces.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        if (wrapped()) option.text = text().replace(QChar(' '), QChar('\n'));
        painter.drawControl(QStyle::CE_PushButton, option);
    }

private:
    // True when the caption has a space to break at and does not fit on one line. A caption 100
    // pixels wide wraps at a width of 111 but not at 112, as 100 + 12 > 112 is false. A one-word
    // caption stays on one line at any width.
    bool wrapped() const
    {
        return text().contains(QChar(' ')) && fontMetrics().horizontalAdvance(text()) + 12 > width();
    }
};

// Read by position: buildControls gives kGridNames[g] to the grid of slot g. A name added or moved
// here without the same change in the enumeration would name the wrong grids, and the compiler
// would not notice a swap.
const char* const kGridNames[M::enNumGridControls] = {
    "dgvDataGrid", "dgvPermTestGrid", "dgvBICGrid", "dgvComparisonTestGrid", "dgvMEModelStatGrid",
    "dgvMEEstimatedBendmarksGrid", "dgvMEJumpGrid", "dgvMECompRatioGrid", "dgvMECoeffsStdParamsGrid",
    "dgvMECoeffsGenParamsGrid", "dgvMECorrGrid", "dgvMECovarGrid", "dgvTrdEstimatedBendmarksGrid", "dgvTrdAPCGrid",
    "dgvTrdAAPCGrid", "dgvTrdAAPCCompGrid", "dgvModelSelectedGrid", "dgvSelectionResultsGrid",
    "dgvVarianceCovarianceMatrix", "dgvMADWDGrid", "dgvInitialCompressionGrid", "dgvClusters1", "dgvClusters2",
    "dgvClusterMADWD1", "dgbBestClusters", "dgvClusterMADWD2", "dgvClusterSummary"};

// Read by position like kGridNames. The entries for lblBestFitHelp and lblNoPerms must stay
// although registerControls skips those two slots, because removing them would shift the names
// that follow.
const char* const kLabelNames[M::enNumLabelControls] = {
    "lblDataTabBadCohortFootnote", "lblDataTabFootnote", "lblGroup1Label", "lblGroup2Label", "lblGroup3Label",
    "lblMEModelStatGridTitle", "lblMEEstimatedBendmarksTitle", "lblMEJumpGridTitle", "lblMECompRatioTitle",
    "lblMECoeffsTitle", "lblMECoeffsStdParamsTitle", "lblMECoeffsGenParamsTitle", "lblMECorrTitle", "lblMECovarTitle",
    "lblModelEstimatesNote", "lblTrdAPCFootnote", "lblTrdEstimatedBendmarksTitle", "lblTrdAPCTitle", "lblTrdAAPCTitle",
    "lblTrdAAPCFootnote", "lblTrdAAPCCompFootnote", "lblAAPCFootnoteHelp", "lblTrdAAPCCompTitle", "lblTrendsTabNote",
    "lblBestFitFootnote1", "lblBestFitFootnote2", "lblPermTestTitle", "lblBICTitle", "lblPermTabFinalSelectedModel",
    "lblPermutationTabNote", "lblBestFitHelp", "lblNoPerms", "lblComparisonTestGrid", "lblComparisonTestGridFootnote",
    "lblComparisonTabNote", "lblMeasurementLabel", "lblMEJumpModelFootnote1", "lblMECompRatioFootnote1",
    "lblMECompRatioFootnote2", "lblMECompRatioFootnote3", "lblMECompRatioFootnote4", "lblCohortWarningFootnote",
    "lblMECoeffsGenFooter1", "lblModelSelectionMethodTitle", "lblSelectionResultsTitle", "lblAPCFootnoteHelp",
    "lblVarianceCovarianceMatrix", "lblDataGrid", "lblMADWDTitle", "lblInitialCompressionTitle", "lblFSMClusters",
    "lblClusterMADWDTitle", "lblBestClusters", "lblClusterSummary", "lblBestClusterFootnote",
    "lblCovidExclusionFootnote"};

// One entry of a panel's column of controls: a grid, a label, or a footer panel holding labels.
struct Item {
    enum Kind { Grid, Label, Footer } eKind;
    // The meaning depends on eKind: an index into m_vGrids for Grid, into m_vLabels for Label and
    // into m_vPanelAdapters for Footer. The same number therefore stands for different controls.
    int iSlot;
    // Read for a Footer alone. The default lets G and L build an Item from two values.
    std::vector<int> vLabels = {};
};
Item G(int s) { return {Item::Grid, s}; }
Item L(int s) { return {Item::Label, s}; }
// The list may be empty: pnlSelectionResultsFooter is made without labels and gets its help link
// later in buildControls.
Item F(int s, std::vector<int> v) { return {Item::Footer, s, std::move(v)}; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The window's reporter of the faults a table refresh caught: the error display shows them,
// the tab stays as far as it was filled.
class bmDisplayingErrorReporter : public bmErrorReporter {
public:
    // Wraps the bare message in a BmException that carries the reporter's call path, so both kinds
    // of report end in the same dialog. Nothing is thrown on from here, and the refresh that
    // reported the fault can go on.
    void ReportError(const char* sMessage, const char* sCallpath) override
    {
        BmException e(sMessage, kClass);
        e.SetCallpath(sCallpath);
        DisplayBasisException(e);
    }
    void ReportException(const BmException& e) override { DisplayBasisException(e); }
};

}  // namespace

frmOutput::frmOutput(const QString& sOutputFileName, bool bSavedFile, const QString& sSessionFileName,
                     double dFontFactor, bmRegistry& registry, int iOpenFileIndex, QWidget* pParent)
try : QWidget(pParent), m_Registry(registry) {
    // The option panels scroll: the wheel over one of their lists scrolls the panel unless the list has focus.
    bmWheelGuard::Install();
    // A factor below 1.0 is raised to 1.0, so 0.8 becomes 1.0 while 1.25 stays. registerControls
    // passes the result to the display manager, so it must be set before that call.
    gdFontFactor = dFontFactor < 1.0 ? 1.0 : dFontFactor;
    giOpenFileIndex = iOpenFileIndex;
    // An unsaved run marks its file as temporary. That has two effects later: OnCloseAttempt asks
    // whether to save, and the destructor deletes the file named in gsTempOutputFileName. For a
    // saved file that name is not set here, so the user's own file is not removed.
    if (!bSavedFile) {
        gsTempOutputFileName = sOutputFileName;
        gbIsBMOTempFile = true;
    }
    gbSavedFile = bSavedFile;
    gsOutputFileName = sOutputFileName;
    gsSessionSavedName = sSessionFileName;
    // The order matters: registerControls hands over the grids, labels and panel adapters that
    // buildControls made, and setup writes captions into those labels and fills managers that must
    // already know their controls.
    buildControls();
    registerControls();
    connectColumnFamilies();
    // No chart image is put on the clipboard here: it would only wipe the user's clipboard.
    setup(nullptr);
    // Needs the handler that setup has just created. The flag is true when the session holds at
    // least one element in its vector of last Y values.
    gbCovidExclusion = gpHandler->GetSession()->GetLastYValueVector().GetNumElements() > 0;
} catch (BmException& e) {
    // By the time a constructor's function-level handler runs, the members and the QWidget base
    // are already destroyed, so it may touch nothing but the exception and static data such as
    // kClass.
    e.AddCallpath("frmOutput()", kClass);
    throw;
}

frmOutput::~frmOutput()
{
    // The child widgets go in ~QWidget, after this window's members and its own type: the
    // signals and events they send on their way (a header resized, a label hidden) must reach
    // nothing of this window by then.
    const QObjectList vChildren = children();
    // vChildren is a copy because deleting a child changes the list children() returns. The
    // watchers have to be deleted, since an event filter is a direct call that disconnecting
    // signals does not stop. Looking at direct children is enough: buildControls gives its
    // watchers this window as parent.
    for (QObject* p : vChildren)
        if (dynamic_cast<bmEventWatcher*>(p) != nullptr) delete p;
    // Cuts the connections from any descendant to this window, whatever the signal. The lambdas
    // connected with this as their context object count as such connections, so they are cut too.
    for (QObject* p : findChildren<QObject*>()) disconnect(p, nullptr, this, nullptr);
    // The display manager is freed while the handler still exists, and the handler goes before the
    // file is removed below: it was opened on that file, and Windows does not delete a file that
    // is still open.
    m_DisplayManager.Free();
    gpHandler.reset();
    // The run's temporary output goes by the exact name it was written under.
    if (!gsTempOutputFileName.isEmpty() && QFileInfo::exists(gsTempOutputFileName)) {
        // A failed removal is shown and not thrown, because an exception leaving a destructor ends
        // the program.
        if (!QFile::remove(gsTempOutputFileName)) {
            BmException e(("Could not delete the temporary output file " + gsTempOutputFileName.toStdString() + ".").c_str(),
                          kClass, BmException::LevelError);
            e.AddCallpath("Destructor()", kClass);
            DisplayBasisException(e);
        }
    }
}

// Null before setup has opened the file and after the destructor has reset the handler, so a
// caller that may run at those times has to test the result.
bmSession* frmOutput::GetSession() const { return gpHandler ? gpHandler->GetSession() : nullptr; }

QString frmOutput::GetSessionFileName() const { return QFileInfo(gsSessionSavedName).fileName(); }

// The open-file index counts from zero and the name from one: index 0 gives "Bendmark -
// Session-1".
QString frmOutput::GetOrigBMOFilename() const
{
    return QStringLiteral("Bendmark - Session-") + QString::number(giOpenFileIndex + 1);
}

// When this widget is embedded, the title belongs to the window around it, and one trailing '*' is
// taken off: "Run 1*" gives "Run 1". A title of this widget's own is returned as it stands.
// OnCloseAttempt quotes the result in its question.
QString frmOutput::GetTitle() const
{
    const QWidget* pTop = window();
    if (pTop == this) return windowTitle();
    QString sTitle = pTop->windowTitle();
    if (sTitle.endsWith('*')) sTitle.chop(1);
    return sTitle;
}

// Lays each group label over the span of its visible columns, reading the header anew on each
// call. It keeps no state between calls, so the header signals and event watchers connected in
// buildControls may call it as often as they like.
void frmOutput::UpdateGridLabelPositions()
{
    // The label row is made late in buildControls, after the grids, so a call may come before
    // there is a row to lay out.
    if (m_pDataGroupLabels == nullptr) return;
    const bmGridView* g = m_vGrids[M::dgvDataGrid];
    const QHeaderView* h = g->horizontalHeader();
    // The header's sections in the row's coordinates: the row and the grid stand in one
    // column of the panel; the header lies inside the grid's frame. Section positions follow
    // the columns' widths, their order and the grid's own horizontal scroll.
    const int iOffset = g->x() - m_pDataGroupLabels->x() + h->x();
    // Starts from the right edge of the grid in the row's coordinates, so the row is at least as
    // wide as the grid; labels that reach further widen it in the loop.
    int iRowWidth = g->width() + std::max(0, g->x() - m_pDataGroupLabels->x());
    int iRowHeight = 0;
    const int labels[3] = {M::lblGroup1Label, M::lblGroup2Label, M::lblGroup3Label};
    for (int k = 0; k < 3; ++k) {
        bmLabelAdapter* pLabel = m_vLabels[static_cast<size_t>(labels[k])];
        int iLeft = -1, iRight = -1;
        // Column 0 belongs to no group; after it come three groups of five: columns 1 to 5, 6 to
        // 10 and 11 to 15. A grid with 8 columns gives the second group columns 6 and 7 and the
        // third none.
        for (int c = 1 + 5 * k; c <= 5 + 5 * k && c < g->GetColumnCount(); ++c) {
            if (g->isColumnHidden(c)) continue;
            const int x = h->sectionViewportPosition(c);
            iLeft = iLeft < 0 ? x : std::min(iLeft, x);
            iRight = std::max(iRight, x + h->sectionSize(c));
        }
        if (iLeft < 0) {
            // A group without columns has no place: its label (if any) stands at the left.
            iLeft = 0;
            iRight = pLabel->sizeHint().width();
        }
        const int iHeight = pLabel->sizeHint().height();
        // The labels are in no layout, so their place is set by hand. Visible columns at 100 and
        // 160, each 60 wide, give a left edge of 100 and a width of 220 - 100 = 120. An empty span
        // still gets one pixel.
        pLabel->setGeometry(iOffset + iLeft, 0, std::max(1, iRight - iLeft), iHeight);
        // Asks for the label's own hidden flag and not for its visibility, which would be false
        // for a shown label while another tab is in front. With all three labels hidden the row
        // height stays 0 and the row takes up no height.
        if (!pLabel->isHidden()) {
            iRowHeight = std::max(iRowHeight, iHeight);
            iRowWidth = std::max(iRowWidth, iOffset + iRight);
        }
    }
    // A new row height moves the grid below it, and the grid's Move event calls this method again.
    // That pass works out the same numbers, and setting an unchanged size does nothing, so the
    // chain ends.
    m_pDataGroupLabels->setFixedSize(std::max(1, iRowWidth), iRowHeight);
}

QWidget* frmOutput::TabPanel(int iTab) const { return m_vPanels[static_cast<size_t>(iTab)]; }

// ---------------------------------------------------------------- controls

void frmOutput::buildControls()
{
    setObjectName(QStringLiteral("frmOutput"));
    auto* pRoot = new QHBoxLayout(this);
    pRoot->setContentsMargins(2, 2, 2, 2);
    auto* pSplit = new QSplitter(Qt::Horizontal, this);
    pRoot->addWidget(pSplit);

    // Left: the tool strip over the tree.
    auto* pLeft = new QWidget(pSplit);
    auto* pLeftLayout = new QVBoxLayout(pLeft);
    pLeftLayout->setContentsMargins(0, 0, 0, 0);
    auto* pStrip = new QHBoxLayout;
    tsbtnPrevious = new QToolButton(pLeft);
    tsbtnPrevious->setText(QStringLiteral("<"));
    tsbtnPrevious->setToolTip(QStringLiteral("Previous Model"));
    tsbtnNext = new QToolButton(pLeft);
    tsbtnNext->setText(QStringLiteral(">"));
    tsbtnNext->setToolTip(QStringLiteral("Next Model"));
    tslCohortsShown = new QLabel(pLeft);
    tslCohortsShown->setObjectName(QStringLiteral("tslCohortsShown"));
    pStrip->addWidget(tsbtnPrevious);
    pStrip->addWidget(tsbtnNext);
    pStrip->addWidget(tslCohortsShown, 1);
    pLeftLayout->addLayout(pStrip);
    tvCohorts = new QTreeWidget(pLeft);
    tvCohorts->setObjectName(QStringLiteral("tvCohorts"));
    tvCohorts->setHeaderHidden(true);
    tvCohorts->setColumnCount(1);
    tvCohorts->setUniformRowHeights(true);
    // The delegate marks the current node itself; the branch area stays plain.
    tvCohorts->setStyleSheet(QStringLiteral("QTreeView::branch:selected { background: palette(base); }"));
    // A view does not take ownership of the delegate set on it; the parent argument is what frees
    // it. The delegate works on m_Tree through a pointer, so m_Tree must stay the same object as
    // long as the tree is painted.
    tvCohorts->setItemDelegate(new bmTreeDelegate(&m_Tree, tvCohorts));
    tvCohorts->setToolTip(QStringLiteral("Final Selected Model"));
    tvCohorts->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both filters are needed: in an item view mouse events go to the viewport, while key events
    // go to the view itself.
    tvCohorts->viewport()->installEventFilter(this);
    tvCohorts->installEventFilter(this);
    pLeftLayout->addWidget(tvCohorts, 1);
    connect(tsbtnPrevious, &QToolButton::clicked, this, [this] { TreeSearchPrevious(); });
    connect(tsbtnNext, &QToolButton::clicked, this, [this] { TreeSearchNext(); });
    connect(tvCohorts, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) { showTreeContextMenu(p); });

    // Right: the tab buttons, the panels, the footnotes.
    auto* pRight = new QWidget(pSplit);
    auto* pRightLayout = new QVBoxLayout(pRight);
    pRightLayout->setContentsMargins(0, 0, 0, 0);
    auto* pTabs = new QHBoxLayout;
    pTabs->setSpacing(0);
    const char* captions[6] = {"Graph", "Data", "Model Estimates", "Trends", "Model Selection", "Comparison"};
    const char* buttonNames[6] = {"btnTabGraph", "btnTabData", "btnTabModelEstimates", "btnTabTrends",
                                  "btnTabModelSelection", "btnTabAdvancedAnalysis"};
    // One index t joins caption, object name, button, the argument of OnTabButtonClick and,
    // through m_vPanels, the page of the stack. A new tab has to be put at the same place in all
    // of them.
    for (int t = 0; t < 6; ++t) {
        auto* b = new bmTabButton(QString::fromLatin1(captions[t]), pRight);
        b->setObjectName(QString::fromLatin1(buttonNames[t]));
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, [this, t] { OnTabButtonClick(t); });
        m_vTabButtons[static_cast<size_t>(t)] = b;
        pTabs->addWidget(b, 1);
    }
    // Stays disabled until setup finds an advanced analysis of type 1 to 3 in the session; setup
    // then also gives the button its caption.
    m_vTabButtons[TabAdvanced]->setEnabled(false);
    pRightLayout->addLayout(pTabs);
    m_pStack = new QStackedWidget(pRight);
    pRightLayout->addWidget(m_pStack, 1);

    // The grids and labels, created once, placed on their panels below.
    for (int g = 0; g < M::enNumGridControls; ++g) {
        auto* v = new bmGridView(QString::fromLatin1(kGridNames[g]), this);
        // An explicit hide outlasts the showing of a parent, so the grid stays out of its panel,
        // tab in front or not, until something shows the grid itself.
        v->hide();
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& p) { showGridContextMenu(v, p); });
        connect(v, &QAbstractItemView::pressed, this, [this, v] {
            // Pressing into one grid clears the selection in the others, so two grids do not show
            // a selection side by side after a press.
            for (bmGridView* o : m_vGrids)
                if (o != v) o->clearSelection();
            HideDisplayFilterControls();
            gbWidthAdjustedByUser = true;
        });
        // Appended in slot order, which is what makes m_vGrids[M::dgvDataGrid] and the like find
        // the right grid. The vector of labels is filled the same way below.
        m_vGrids.push_back(v);
    }
    for (int l = 0; l < M::enNumLabelControls; ++l) {
        auto* lab = new bmLabelAdapter(QString::fromLatin1(kLabelNames[l]), this);
        m_vLabels.push_back(lab);
    }
    // Captions of the grids that the tables show, hide and clear but never fill.
    const std::pair<int, const char*> gridCaptions[] = {
        {M::lblMEModelStatGridTitle, "Model Statistics"},
        {M::lblMEEstimatedBendmarksTitle, "Estimated Bendmarks"},
        {M::lblMECoeffsTitle, "Parameter Estimates"},
        {M::lblMECoeffsStdParamsTitle, "Standard Parameterization"},
        {M::lblMECoeffsGenParamsTitle, "General Parameterization"},
        {M::lblMECovarTitle, "Covariance Matrix"},
        {M::lblMECorrTitle, "Correlation Matrix"},
        {M::lblTrdEstimatedBendmarksTitle, "Estimated Bendmarks"},
        {M::lblMEJumpGridTitle, "Jump Model"},
        {M::lblMECompRatioTitle, "Comparability Ratio"},
        {M::lblPermTestTitle, "Permutation Tests"},
        {M::lblBICTitle, "Information Criteria"},
        {M::lblSelectionResultsTitle, "Selection Results"},
        {M::lblMADWDTitle, "Minimum APC Difference Worth Detecting (MADWD)"},
        {M::lblClusterSummary, "Cluster Summary"},
        {M::lblFSMClusters, "Clusters"},
        {M::lblBestClusters, "Best Clusters"},
        {M::lblClusterMADWDTitle, "Cluster MADWD"},
        {M::lblVarianceCovarianceMatrix, "Variance-Covariance Matrix"},
    };
    for (const auto& [l, sText] : gridCaptions) {
        // These are starting captions. setup replaces the one for MADWD when the file qualifies
        // for the abbreviation the graph manager supplies.
        m_vLabels[static_cast<size_t>(l)]->SetCaption(sText);
        m_vLabels[static_cast<size_t>(l)]->SetBold(true);
    }
    // Following a footnote's link opens its help topic.
    const auto openHelp = [this](QLabel* pLink, const std::function<int()>& topic) {
        // The topic is worked out when the link is followed and not when it is connected: no
        // session is open yet at this point, and the interval method read for the APC and AAPC
        // links comes from it. The inner lambda holds its own copy of topic, since the reference
        // ends with the call to openHelp. Faults are caught here because Qt does not support
        // exceptions passing through its signal delivery.
        connect(pLink, &QLabel::linkActivated, this, [topic] {
            try {
                LoadHelpPage(topic());
            } catch (BmException& e) {
                e.AddCallpath("OnFootnoteHelpClick()", kClass);
                DisplayBasisException(e);
            }
        });
    };
    // The help links under the APC and AAPC tables: the empirical-quantile topic for
    // empirical intervals, else the APC (44) or the AAPC (0) topic.
    const std::pair<int, int> helpLinks[] = {{M::lblAPCFootnoteHelp, 44}, {M::lblAAPCFootnoteHelp, 0}};
    for (const auto& link : helpLinks) {
        // A plain copy: clang 14 cannot capture a structured binding in a lambda.
        const int iTopic = link.second;
        bmLabelAdapter* pLink = m_vLabels[static_cast<size_t>(link.first)];
        pLink->SetLinkCaption("See Help to Learn More");
        openHelp(pLink, [this, iTopic] {
            const bool bEmpirical =
                gpHandler && gpHandler->GetSession()->GetInt(bmSession::AAPC_CI_METHOD) == bmSession::CI_EMPIRICAL_QUANTILE;
            return bEmpirical ? 40 : iTopic;
        });
    }
    // The note of a statistic that could not be calculated is a link to the coefficients'
    // topic; the same labels' other notes (an unusable cohort's description) stay plain.
    for (int l : {M::lblModelEstimatesNote, M::lblTrendsTabNote}) {
        m_vLabels[static_cast<size_t>(l)]->SetLinkText(kStatisticNotCalculated);
        openHelp(m_vLabels[static_cast<size_t>(l)], [] { return 14; });
    }
    // The links of their own: data-dependent selection under its results, the pairwise
    // comparison under its test, and the alpha state of the variance-covariance errors.
    const auto makeLink = [this, &openHelp](const char* sName, const QString& sHtml, int iTopic) {
        auto* pLink = new QLabel(this);
        pLink->setObjectName(QString::fromLatin1(sName));
        pLink->setTextFormat(Qt::RichText);
        pLink->setText(sHtml);
        pLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // With this on, QLabel would open the target itself and not emit linkActivated. The target
        // "help" is no address, just something to follow, so the signal has to reach openHelp.
        pLink->setOpenExternalLinks(false);
        pLink->setFocusPolicy(Qt::TabFocus);
        openHelp(pLink, [iTopic] { return iTopic; });
        return pLink;
    };
    lblSelectionResultsHelp = makeLink(
        "lblSelectionResultsHelp", QStringLiteral("How data-dependent selection chooses is explained <a href=\"help\">here.</a>"),
        43);
    lblComparisonHelp = makeLink("lblComparisonHelp", QStringLiteral("<a href=\"help\">Learn More</a>"), 32);
    lblAlphaLink = makeLink("lblAlphaLink", QStringLiteral("<a href=\"help\">~ Alpha</a>"), 50);
    lblAlphaLink->hide();
    btnViewClusterGraph = new QPushButton(QStringLiteral("View Cluster Graphs"), this);
    btnViewClusterGraph->setObjectName(QStringLiteral("btnViewClusterGraph"));
    btnViewClusterGraph->hide();
    connect(btnViewClusterGraph, &QPushButton::clicked, this, [this] { OnViewClusterGraphClick(); });
    lblSelectedModelFootnote = new QLabel(this);
    lblSelectedModelFootnote->setObjectName(QStringLiteral("lblSelectedModelFootnote"));
    lblComparisonMarkersFootnote = new QLabel(this);
    lblComparisonMarkersFootnote->setObjectName(QStringLiteral("lblComparisonMarkersFootnote"));

    // A scrolled column of controls per panel, in reading order.
    auto makePanel = [this](const char* sName, const std::vector<Item>& items, QWidget* pExtra = nullptr) {
        auto* pScroll = new QScrollArea;
        pScroll->setObjectName(QString::fromLatin1(sName));
        pScroll->setWidgetResizable(true);
        auto* pBody = new QWidget;
        pBody->setBackgroundRole(QPalette::Base);
        pBody->setAutoFillBackground(true);
        auto* pCol = new QVBoxLayout(pBody);
        pCol->setContentsMargins(8, 6, 8, 6);
        pCol->setSpacing(4);
        for (const Item& it : items) {
            if (it.eKind == Item::Grid) {
                // Adding the grid to the layout moves it from this window to the panel's body. The
                // left alignment lets it keep its own width where it would otherwise be stretched
                // across the column.
                pCol->addWidget(m_vGrids[static_cast<size_t>(it.iSlot)], 0, Qt::AlignLeft);
            } else if (it.eKind == Item::Label) {
                pCol->addWidget(m_vLabels[static_cast<size_t>(it.iSlot)], 0, Qt::AlignLeft);
            } else {
                auto* pFooter = new QWidget(pBody);
                pFooter->setObjectName(QStringLiteral("footer%1").arg(it.iSlot));
                auto* pF = new QVBoxLayout(pFooter);
                pF->setContentsMargins(0, 0, 0, 0);
                for (int l : it.vLabels) pF->addWidget(m_vLabels[static_cast<size_t>(l)], 0, Qt::AlignLeft);
                // Footers start hidden, and their labels with them. The panel adapter stored below
                // is the handle through which the display manager can show one.
                pFooter->hide();
                pCol->addWidget(pFooter, 0, Qt::AlignLeft);
                m_vPanelAdapters[static_cast<size_t>(it.iSlot)] = std::make_unique<bmPanelAdapter>(pFooter);
            }
        }
        if (pExtra != nullptr) pCol->addWidget(pExtra, 0, Qt::AlignLeft);
        // The stretch takes the height left over, so the controls stay together at the top of a
        // tall panel.
        pCol->addStretch(1);
        pScroll->setWidget(pBody);
        return pScroll;
    };
    // Must come before the first makePanel call, which stores footer adapters by index. Slots that
    // no panel names keep a null pointer, and registerControls passes over them.
    m_vPanelAdapters.resize(M::enNumPanelControls);

    auto* pnlGraph = new QWidget;
    pnlGraph->setObjectName(QStringLiteral("pnlGraph"));
    auto* pGraphLayout = new QVBoxLayout(pnlGraph);
    pGraphLayout->setContentsMargins(0, 0, 0, 0);
    bmGraph = new bmChartView(pnlGraph);
    bmGraph->setObjectName(QStringLiteral("bmGraph"));
    // The view and the graph manager share this one chart: setup gives the manager the same
    // address, so what the manager puts into m_Chart is what the view shows.
    bmGraph->SetChart(&m_Chart);
    bmGraph->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bmGraph, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { showChartContextMenu(p); });
    pGraphLayout->addWidget(bmGraph);
    m_vPanels[TabGraph] = pnlGraph;
    m_vPanels[TabData] = makePanel(
        "pnlData", {L(M::lblDataGrid), G(M::dgvDataGrid),
                    L(M::lblDataTabFootnote), L(M::lblDataTabBadCohortFootnote),
                    F(M::pnlCohortWarningFootnote, {M::lblCohortWarningFootnote}), L(M::lblCovidExclusionFootnote),
                    L(M::lblVarianceCovarianceMatrix), G(M::dgvVarianceCovarianceMatrix)},
        lblAlphaLink);
    // The group labels of the Data grid stand in a row of their own right above it, each
    // over its group of columns (UpdateGridLabelPositions).
    {
        bmGridView* pDataGrid = m_vGrids[M::dgvDataGrid];
        m_pDataGroupLabels = new QWidget;
        m_pDataGroupLabels->setObjectName(QStringLiteral("pnlDataGroupLabels"));
        for (int l : {M::lblGroup1Label, M::lblGroup2Label, M::lblGroup3Label}) {
            m_vLabels[static_cast<size_t>(l)]->setParent(m_pDataGroupLabels);
            m_vLabels[static_cast<size_t>(l)]->hide();
        }
        // The cast holds because makePanel gives its body a QVBoxLayout, and the grid has that
        // body as parent only after pnlData was made. This block must therefore stay below that
        // call.
        auto* pCol = static_cast<QBoxLayout*>(pDataGrid->parentWidget()->layout());
        // Inserting at the grid's own index pushes the grid down by one, which leaves the label
        // row directly above it.
        pCol->insertWidget(pCol->indexOf(pDataGrid), m_pDataGroupLabels, 0, Qt::AlignLeft);
        const auto place = [this] { UpdateGridLabelPositions(); };
        QHeaderView* pHeader = pDataGrid->horizontalHeader();
        connect(pHeader, &QHeaderView::sectionResized, this, place);
        connect(pHeader, &QHeaderView::sectionMoved, this, place);
        connect(pHeader, &QHeaderView::geometriesChanged, this, place);
        connect(pDataGrid->horizontalScrollBar(), &QScrollBar::valueChanged, this, place);
        // The grid moves and sizes itself once a refresh is over; a label shown or hidden
        // by a refresh changes the row's height.
        pDataGrid->installEventFilter(
            new bmEventWatcher({QEvent::Move, QEvent::Resize, QEvent::Show, QEvent::LayoutRequest}, place, this));
        auto* pLabelWatcher = new bmEventWatcher({QEvent::ShowToParent, QEvent::HideToParent}, place, this);
        for (int l : {M::lblGroup1Label, M::lblGroup2Label, M::lblGroup3Label})
            m_vLabels[static_cast<size_t>(l)]->installEventFilter(pLabelWatcher);
        // All three labels are hidden at this point, so this first pass gives the row a height of
        // 0.
        UpdateGridLabelPositions();
    }
    m_vPanels[TabModelEstimates] = makePanel(
        "pnlModelEstimates",
        {L(M::lblModelEstimatesNote), L(M::lblMEModelStatGridTitle), G(M::dgvMEModelStatGrid),
         L(M::lblMEEstimatedBendmarksTitle), G(M::dgvMEEstimatedBendmarksGrid), L(M::lblMECoeffsTitle),
         L(M::lblMECoeffsStdParamsTitle), G(M::dgvMECoeffsStdParamsGrid), L(M::lblMECoeffsGenParamsTitle),
         G(M::dgvMECoeffsGenParamsGrid), F(M::pnlMECoeffsGenFooter, {M::lblMECoeffsGenFooter1}), L(M::lblMECovarTitle),
         G(M::dgvMECovarGrid), L(M::lblMECorrTitle), G(M::dgvMECorrGrid)});
    m_vPanels[TabTrends] = makePanel(
        "pnlTrends", {L(M::lblTrendsTabNote), L(M::lblTrdEstimatedBendmarksTitle), G(M::dgvTrdEstimatedBendmarksGrid),
                      L(M::lblTrdAPCTitle), G(M::dgvTrdAPCGrid), L(M::lblTrdAPCFootnote), L(M::lblAPCFootnoteHelp),
                      L(M::lblTrdAAPCTitle), G(M::dgvTrdAAPCGrid), L(M::lblTrdAAPCFootnote), L(M::lblAAPCFootnoteHelp),
                      L(M::lblTrdAAPCCompTitle), G(M::dgvTrdAAPCCompGrid), L(M::lblTrdAAPCCompFootnote)});
    m_vPanels[TabModelSelection] = makePanel(
        "pnlModelSelection",
        {L(M::lblModelSelectionMethodTitle), L(M::lblPermTabFinalSelectedModel), G(M::dgvModelSelectedGrid),
         L(M::lblPermutationTabNote), L(M::lblPermTestTitle), G(M::dgvPermTestGrid), L(M::lblBICTitle), G(M::dgvBICGrid),
         F(M::pnlBestFitFooter, {M::lblBestFitFootnote1, M::lblBestFitFootnote2}), L(M::lblSelectionResultsTitle),
         G(M::dgvSelectionResultsGrid), F(M::pnlSelectionResultsFooter, {}), L(M::lblMADWDTitle), G(M::dgvMADWDGrid)},
        lblSelectedModelFootnote);
    {
        // The information criteria's footer names the selected model under its grid (with
        // the weighted-BIC line): the window's own "^" line then is not said twice.
        QWidget* pFooter = m_vPanelAdapters[M::pnlBestFitFooter]->Widget();
        QWidget* pSelected = m_vLabels[M::lblBestFitFootnote1];
        // The window's own footnote is shown when either the footer or its first label is hidden,
        // and hidden when both are shown. The hidden flags are used because visibility would also
        // depend on which tab is in front. The QPointer copies turn null when a widget is deleted,
        // so a late event finds nothing to work on.
        const auto follow = [pOwn = QPointer<QLabel>(lblSelectedModelFootnote), pFooter = QPointer<QWidget>(pFooter),
                             pSelected = QPointer<QWidget>(pSelected)] {
            // Widgets going with the window are left alone.
            if (pOwn && pFooter && pSelected) pOwn->setVisible(pFooter->isHidden() || pSelected->isHidden());
        };
        // ShowToParent and HideToParent report a widget's own explicit change of state, even while
        // the tab around it is not on screen. Plain Show and Hide events would miss changes made
        // behind another tab.
        auto* pWatcher = new bmEventWatcher({QEvent::ShowToParent, QEvent::HideToParent}, follow, this);
        pFooter->installEventFilter(pWatcher);
        pSelected->installEventFilter(pWatcher);
    }
    // The advanced tab: one of three panels by the session's advanced analysis type.
    auto* pnlComparison = new QStackedWidget;
    pnlComparison->setObjectName(QStringLiteral("pnlComparison"));
    pnlPairwiseComparison = makePanel(
        "pnlPairwiseComparison", {L(M::lblComparisonTabNote), L(M::lblComparisonTestGrid), G(M::dgvComparisonTestGrid),
                                  F(M::pnlComparisonFooter, {M::lblComparisonTestGridFootnote, M::lblMeasurementLabel})},
        lblComparisonMarkersFootnote);
    pnlJump = makePanel("pnlJump", {L(M::lblMEJumpGridTitle), G(M::dgvMEJumpGrid),
                                    F(M::pnlMEJumpModelFootnotes, {M::lblMEJumpModelFootnote1}), L(M::lblMECompRatioTitle),
                                    G(M::dgvMECompRatioGrid),
                                    F(M::pnlMECompRatioFootnotes, {M::lblMECompRatioFootnote1, M::lblMECompRatioFootnote2,
                                                                   M::lblMECompRatioFootnote3, M::lblMECompRatioFootnote4})});
    pnlCrossCluster = makePanel(
        "pnlCrossCluster",
        {L(M::lblInitialCompressionTitle), G(M::dgvInitialCompressionGrid), L(M::lblClusterSummary),
         G(M::dgvClusterSummary), L(M::lblFSMClusters), G(M::dgvClusters1), G(M::dgvClusters2), L(M::lblBestClusters),
         G(M::dgbBestClusters), L(M::lblBestClusterFootnote), L(M::lblClusterMADWDTitle), G(M::dgvClusterMADWD1),
         G(M::dgvClusterMADWD2)},
        btnViewClusterGraph);
    // The two links of their own stand in the footers the tables show and hide.
    const std::pair<int, QLabel*> footerLinks[] = {{M::pnlSelectionResultsFooter, lblSelectionResultsHelp},
                                                   {M::pnlComparisonFooter, lblComparisonHelp}};
    // The footers exist only after the makePanel calls above, and the links are moved into them
    // from this window. From then on a link shows and hides with its footer and needs no handling
    // of its own.
    for (const auto& [iFooter, pLink] : footerLinks) {
        QWidget* pFooter = m_vPanelAdapters[static_cast<size_t>(iFooter)]->Widget();
        pLink->setParent(pFooter);
        pFooter->layout()->addWidget(pLink);
    }
    // The page order is an agreement with setup, which selects page iAdvanced - 1: type 1 shows
    // the pairwise comparison on page 0, type 2 the jump model on page 1 and type 3 the
    // cross-cluster panel on page 2.
    pnlComparison->addWidget(pnlPairwiseComparison);
    pnlComparison->addWidget(pnlJump);
    pnlComparison->addWidget(pnlCrossCluster);
    m_vPanels[TabAdvanced] = pnlComparison;
    for (QWidget* p : m_vPanels) m_pStack->addWidget(p);

    auto* pFoot = new QHBoxLayout;
    lblOverallFootnote = new QLabel(pRight);
    lblOverallFootnote->setObjectName(QStringLiteral("lblOverallFootnote"));
    lblOverallFootnote->setWordWrap(true);
    lblSessionNote = new QLabel(pRight);
    lblSessionNote->setObjectName(QStringLiteral("lblSessionNote"));
    lblSessionNote->hide();
    pFoot->addWidget(lblOverallFootnote, 1);
    pFoot->addWidget(lblSessionNote, 0, Qt::AlignRight);
    pRightLayout->addLayout(pFoot);

    pSplit->setStretchFactor(0, 0);
    pSplit->setStretchFactor(1, 1);
    pSplit->setSizes({260, 900});
    resize(1200, 760);
    OnTabButtonClick(TabGraph);
    buildOptionStrips();
    buildFilterPanel();
    // What a screen reader says for the controls that carry no caption of their own.
    const std::pair<QWidget*, const char*> accessible[] = {
        {m_pFilterPanel->cmbDispFilterNumBMs, "Number of Bendmarks to display"},
        {m_vLabels[M::lblCohortWarningFootnote], "Cohort warning footnote"},
        {lblOverallFootnote, "Overall footnote"},
        {lblSessionNote, "Session note"},
        {m_pFilterPanel->txtTextFilter, "By-group text filter"},
    };
    // Runs after buildFilterPanel because two of the controls belong to m_pFilterPanel.
    for (const auto& [pWidget, sText] : accessible) {
        pWidget->setAccessibleName(QString::fromLatin1(sText));
        pWidget->setAccessibleDescription(QString::fromLatin1(sText));
    }
}

// The manager is given plain pointers throughout. The button adapter, the panel adapters, the
// measurer and the error reporter are owned by members of this window, which is why the destructor
// calls Free on the manager before those members go.
void frmOutput::registerControls()
{
    m_DisplayManager.SetFontFactor(gdFontFactor);
    for (int g = 0; g < M::enNumGridControls; ++g)
        m_DisplayManager.AddGridControl(static_cast<M::GridControlsInvolved>(g), m_vGrids[static_cast<size_t>(g)]);
    for (int l = 0; l < M::enNumLabelControls; ++l) {
        // Two label slots have no label in this window: the manager keeps their text.
        if (l == M::lblBestFitHelp || l == M::lblNoPerms) continue;
        m_DisplayManager.AddLabelControl(static_cast<M::LabelControlsInvolved>(l), m_vLabels[static_cast<size_t>(l)]);
    }
    // A footer slot that no makePanel list mentions has no adapter, and the manager is not told
    // about it.
    for (int p = 0; p < M::enNumPanelControls; ++p)
        if (m_vPanelAdapters[static_cast<size_t>(p)])
            m_DisplayManager.AddPanelControl(static_cast<M::PanelControlsInvolved>(p), m_vPanelAdapters[static_cast<size_t>(p)].get());
    m_pClusterButton = std::make_unique<bmButtonAdapter>(btnViewClusterGraph);
    m_DisplayManager.SetClusterGraphButton(m_pClusterButton.get());
    // The font of the first grid stands for all grids when text is measured. front() needs at
    // least one grid, so buildControls must have run.
    m_pMeasurer = std::make_unique<bmWidgetTextMeasurer>(m_vGrids.front()->font());
    m_DisplayManager.SetTextMeasurer(m_pMeasurer.get());
    m_DisplayManager.SetOutputGraphManager(&m_GraphManager);
    // A table refresh catches its own faults; they reach the user through the error display.
    m_pErrorReporter = std::make_unique<bmDisplayingErrorReporter>();
    m_DisplayManager.SetErrorReporter(m_pErrorReporter.get());
}

// ---------------------------------------------------------------- open

void frmOutput::setup(BmProgressInterface* pTracker)
try {
    if (gsOutputFileName.isEmpty() || !QFileInfo::exists(gsOutputFileName))
        // A notification: the user is told in a plain message box, not the error dialog.
        throw BmException("Could not open the Bendmark output file: File does not exist.", "Error",
                          BmException::LevelNotification);
    const std::string sFile = gsOutputFileName.toStdString();
    // Replaces any earlier handler. From here on GetSession returns the file's session, and the
    // steps below depend on it.
    gpHandler = std::make_unique<bmCalcHandler>(sFile.c_str(), pTracker);
    bmSession* s = gpHandler->GetSession();
    const bmCohortTree::RunKind kind = bmCohortTree::RunKind::FromSession(*s);
    gbComparison = kind.bComparison;
    gbDelay = kind.bDelay;
    gbJCR = kind.bJCR;
    gbClusteringJob = kind.bClustering;
    giveHandlerToManagers();
    m_GraphManager.SetGraph(&m_Chart);
    // Files from before the interval type was added, or without MADWD, keep the caption
    // buildControls set.
    if (s->GetProgramVersAsDouble() >= INTERVAL_TYPE_ADDED && s->GetBool(bmSession::MADWD_ON)) {
        const std::string a = m_GraphManager.GetAPCAbbreviation().GetCString();
        m_vLabels[M::lblMADWDTitle]->SetCaption(("Minimum " + a + " Difference Worth Detecting (MADWD)").c_str());
    }
    // Read once and moved into m_Tree after its Setup call; vFacts must not be used after that
    // move.
    std::vector<bmCohortTree::ResultFacts> vFacts = bmCohortTree::LoadSessionCohortNumberOfObservations(gpHandler.get(), ReaderThreads());

    // One flag per base cohort: true when the user selected it to run.
    const int nBase = gpHandler->GetNumBaseCohorts();
    gblExcludedCohorts.assign(static_cast<size_t>(nBase), true);
    if (s->GetNumExcludedCohorts() > 0) {
        if (s->GetBool(bmSession::CUSTOM_CLUSTER_FORMATS)) {
            // With custom formats each selected cohort stands for as many base cohorts in a row as
            // there are adjustment formats. The selection {true, false} with 3 formats gives true,
            // true, true, false, false, false. The test on k keeps the writes inside the vector if
            // the two counts do not match.
            size_t k = 0;
            for (int i = 0; i < s->GetUserSelectedUseCohortSize(); ++i)
                for (int f = 0; f < s->GetNumAdjustmentFormats() && k < gblExcludedCohorts.size(); ++f)
                    gblExcludedCohorts[k++] = s->GetUserSelectedUseCohort(i);
        } else {
            // Bounded by both sizes: base cohorts beyond the end of the user's selection keep the
            // default true from above.
            for (int i = 0; i < nBase && i < s->GetUserSelectedUseCohortSize(); ++i)
                gblExcludedCohorts[static_cast<size_t>(i)] = s->GetUserSelectedUseCohort(i);
        }
    }
    m_Tree.Setup(gpHandler.get(), &m_GraphManager, kind, gblExcludedCohorts);
    m_Tree.SetResultFacts(std::move(vFacts));

    // Filter availability and the stored filter defaults.
    Cohort_Display_Filter& f = gCohortDisplayFilter;
    f.bEnableInvalidCohorts = gpHandler->GetNumBadCohorts() > 0;
    f.bEnableInvalidModels = s->GetBool(bmSession::MADWD_ON);
    f.bEnableExcludedCohorts = s->GetNumExcludedCohorts() > 0;
    // JCR, delay and comparison runs do not offer the simultaneous view of several cohorts. The
    // stored preference is combined with this flag below, so it cannot switch the view on for such
    // a run.
    f.bViewMultipleCohortsSimultaneouslyEnabled = !(gbJCR || gbDelay || gbComparison);
    const bool bValidAll = m_Registry.GetFilterOption(0);
    const bool bValidFinal = m_Registry.GetFilterOption(1);
    // Option 0 (all models) wins over option 1 (final selected model): both set gives AllModels,
    // option 1 alone gives FinalSelectedModel. With neither set the valid cohorts are not shown
    // and iValidCohortsToView keeps the value it had.
    f.bViewValidCohorts = bValidAll || bValidFinal;
    f.iValidCohortsToView = bValidAll ? Cohort_Display_Filter::AllModels
                                      : (bValidFinal ? Cohort_Display_Filter::FinalSelectedModel : f.iValidCohortsToView);
    f.bViewInvalidCohorts = m_Registry.GetFilterOption(2);
    f.bViewExcludedCohorts = m_Registry.GetFilterOption(3);
    f.bViewMultipleCohortsSimultaneously = f.bViewMultipleCohortsSimultaneouslyEnabled && m_Registry.GetFilterOption(4);
    gTempCohortDisplayFilter = f;
    m_Tree.SetMultiView(f.bViewMultipleCohortsSimultaneously);

    if (gbSavedFile) {
        setWindowTitle(gsOutputFileName);
    } else {
        // Counts unsaved outputs alone, so the first one is titled "Bendmark Output - 1" whatever
        // saved files were opened before it.
        ++mgiNumOutputWindows;
        setWindowTitle(QStringLiteral("Bendmark Output - ") + QString::number(mgiNumOutputWindows));
    }
    const int iAdvanced = s->GetAdvancedAnalysisType();
    const char* sAdvanced[4] = {"Comparison", "Pairwise Comparison", "Jump Model", "Cross Cluster"};
    // Any other type leaves the advanced tab disabled under its first caption. The test also keeps
    // the index inside sAdvanced, and the cast below is valid because buildControls puts a
    // QStackedWidget in that panel slot.
    if (iAdvanced >= 1 && iAdvanced <= 3) {
        m_vTabButtons[TabAdvanced]->setText(QString::fromLatin1(sAdvanced[iAdvanced]));
        m_vTabButtons[TabAdvanced]->setEnabled(true);
        static_cast<QStackedWidget*>(m_vPanels[TabAdvanced])->setCurrentIndex(iAdvanced - 1);
    }
    finishWindowSetup();
    // The value 6 is the same weighted BIC entry that updateOverallFootnote has last in its table
    // of methods; the two have to stay in step.
    lblSelectedModelFootnote->setText(QStringLiteral("^  Selected Model") +
                                      (s->GetInt(bmSession::MODEL_SELECTION) == 6 ? QStringLiteral(" (Minimum WBIC)") : QString()));
    lblComparisonMarkersFootnote->setText(ComparisonMarkersFootnote(*s));
} catch (BmException& e) {
    e.AddCallpath("Setup()", kClass);
    throw;
}

// Only explains the two markers; no Kmax is worked out here. Two session settings choose the
// wording: the pairwise type picks "Coincidence" or "Parallelism", and data-dependent selection
// drops the clause about the combined model. Being static, it needs no open window.
QString frmOutput::ComparisonMarkersFootnote(const bmSession& s)
{
    // The test is made with Kmax bendmarks: the larger of the two cohorts' final selected
    // numbers, or the combined model's own when that is larger (data-dependent selection
    // keeps the cohorts' number).
    const QString sWord = s.GetInt(bmSession::PAIRWISE_TYPE) == bmSession::PAIRWISE_COINCIDENT ? QStringLiteral("Coincidence")
                                                                                               : QStringLiteral("Parallelism");
    const bool bDataDependent = s.GetInt(bmSession::MODEL_SELECTION) == bmSession::SEL_DATA_DEPENDENT;
    return QStringLiteral("^ Kmax: the number of bendmarks the test is made with, the larger of the two cohorts' final "
                          "selected numbers of bendmarks") +
           (bDataDependent ? QStringLiteral(".") : QStringLiteral(", or the combined model's when it is larger.")) +
           QStringLiteral("\n~ Significance Level: the level at or below which the permutation test's p-value rejects ") + sWord +
           QStringLiteral(".");
}

void frmOutput::finishWindowSetup()
try {
    bmSession* s = gpHandler->GetSession();
    // The Trends tab can be opened only for a log-linear session.
    m_vTabButtons[TabTrends]->setEnabled(s->GetBool(bmSession::LOG_LINEAR));
    // Files written before 4.05 kept their AAPC ranges among the output display options.
    if (s->GetProgramVersAsDouble() < AAPC_RANGES_ADDED) {
        // Starts from the ranges the session already has, so whatever the two older options do not
        // cover survives when the object is written back.
        bmAAPCRanges r;
        s->GetAAPCRanges(r);
        OutputDisplayOptions* o = gpHandler->GetOutputDisplayOptions();
        r.SetFullRange(o->GetBool(OutputDisplayOptions::AAPC_FULL_RANGE));
        BmString sList;
        o->GetString(OutputDisplayOptions::STR_END_RANGES, sList);
        BmVector<int32_t> vLast;
        // Empty parts are skipped and parts that are no whole number are dropped without a
        // message: "5, 10,,x" gives 5 and 10.
        for (const QString& part : QString::fromUtf8(sList.GetCString()).split(',', Qt::SkipEmptyParts)) {
            bool bOk = false;
            const int v = part.trimmed().toInt(&bOk);
            if (bOk) vLast.AddElement(v);
        }
        r.SetLastObsVector(vLast);
        s->SetAAPCRanges(r);
    }
    m_GraphManager.CreateBaseGraph();
    updateOverallFootnote();
    BmString sNote;
    s->GetString(bmSession::STR_SESSION_NOTE, &sNote);
    sNote.Deblank();
    // buildControls hid this label, so it appears only for a session that has a note.
    if (sNote.GetLength() > 0) {
        lblSessionNote->setText(QStringLiteral("Session Note:  ") + QString::fromUtf8(sNote.GetCString()));
        lblSessionNote->show();
    }
    UpdateAvailableMenuOptions();
} catch (BmException& e) {
    e.AddCallpath("FinishWindowSetup()", kClass);
    throw;
}

// Changes copies of both option sets and hands them to the handler at the very end. A setting that
// cannot be read and throws thus leaves the handler with its earlier options, not a half-changed
// set.
void frmOutput::LoadDefaultsFromFile()
try {
    using GO = GraphDisplayOptions;
    GraphDisplayOptions g = *gpHandler->GetGraphDisplayOptions();
    for (GO::RegistryOption e : {GO::REG_COLOR, GO::REG_SYMBOL, GO::REG_SYMBOL_SIZE, GO::REG_LINE_WIDTH, GO::REG_LEGEND_PREC,
                                 GO::REG_LEGEND_LOCATION, GO::REG_SINGLE_COLOR, GO::REG_APC_SEGMENT_PREC,
                                 GO::REG_CR_ESTIMATE_PREC})
        g.SetRegInt(e, m_Registry.GetSingleGraphDisplayOptionInt(e));
    for (GO::RegistryOption e : {GO::REG_SHOW_GRID, GO::REG_SHOW_APC_RANGES, GO::REG_BENDMARK_LABELS})
        g.SetRegBool(e, m_Registry.GetSingleGraphDisplayOptionBool(e));
    // These two do not come from the settings file; the fixed values replace whatever the output
    // file had stored.
    g.SetRegInt(GO::REG_COMP_SYMBOL, 2);
    g.SetRegBool(GO::REG_SHOW_LEGEND, true);

    using OO = OutputDisplayOptions;
    // Options the settings file does not give (the AAPC ranges, the matrix, MADWD and cluster
    // precisions) keep the file's values, so that they stay readable.
    OutputDisplayOptions o = *gpHandler->GetOutputDisplayOptions();
    int iXPrec = m_Registry.GetSingleOutputDisplayOptionInt(OO::DATA_X_PREC);
    if (iXPrec == 0) {
        // The digits after the point of the shift value's text.
        char buf[64];
        // A stored X precision of 0 means it is derived from the data shift: 0.5 gives 1 digit,
        // 0.25 gives 4 - 1 - 1 = 2, and 0 has no point and gives 0. Fifteen significant digits
        // keep a value such as 0.1 from printing the tail of its binary form.
        std::snprintf(buf, sizeof buf, "%.15g", gpHandler->GetSession()->GetDouble(bmSession::SHIFT_DATA_POINTS));
        const std::string t(buf);
        const size_t p = t.find('.');
        iXPrec = p == std::string::npos ? 0 : static_cast<int>(t.size() - p - 1);
    }
    o.SetInt(OO::DATA_X_PREC, iXPrec);
    for (OO::OutputOption e :
         {OO::DATA_Y_PREC, OO::MODEL_SSE_PREC, OO::MODEL_JUMP_PREC, OO::MODEL_CR_PREC, OO::MODEL_BENDMARK_PREC,
          OO::MODEL_ESTIMATE_PREC, OO::MODEL_F_STAT_PREC, OO::MODEL_SEGMENT_RANGE_PREC, OO::DATA_APC_PREC,
          OO::MODEL_COVARIANCE_PREC, OO::MODEL_CORRELATION_PREC, OO::MODEL_AAPC_PREC, OO::TREND_BENDMARK_PREC,
          OO::TREND_APC_PREC, OO::TRENDS_T_PVALUE_PREC, OO::TRENDS_APC_RANGE_PREC, OO::TRENDS_PVALUE_PREC,
          OO::DATA_SE_PREC, OO::COMPARISON_PVALUE_PREC, OO::COMPARISON_SIG_LEVEL_PREC})
        o.SetInt(e, m_Registry.GetSingleOutputDisplayOptionInt(e));
    for (OO::OutputOption e : {OO::DATA_SHOW_SES, OO::MODEL_SHOW_INFO, OO::MODEL_SHOW_JUMP, OO::MODEL_SHOW_CR,
                               OO::MODEL_SHOW_BENDMARKS, OO::MODEL_SHOW_COEFFICIENTS, OO::MODEL_SHOW_APCS,
                               OO::DATA_SHOW_APCS, OO::MODEL_SHOW_COVARIANCE, OO::MODEL_SHOW_CORRELATION,
                               OO::MODEL_SHOW_AAPCS, OO::TREND_SHOW_BENDMARKS})
        o.SetBool(e, m_Registry.GetSingleOutputDisplayOptionBool(e));
    // Taken from the session and not from the user's settings.
    o.SetInt(OO::DECIMAL_SEPARATOR, gpHandler->GetSession()->GetInt(bmSession::DECIMAL_SEPARATOR));
    gpHandler->SetGraphDisplayOptions(&g);
    gpHandler->SetOutputDisplayOptions(&o);
} catch (BmException& e) {
    e.AddCallpath("LoadDefaultsFromFile()", kClass);
    throw;
}

void frmOutput::SetupCohortTree(BmProgressInterface* pTracker)
try {
    try {
        m_Tree.Build(gCohortDisplayFilter, pTracker, false);
    } catch (BmException& e) {
        // With a tracker the fault goes on to the caller, after the outer handler has added the
        // call path. Without one it is shown here, and the steps below still run with whatever the
        // tree holds.
        if (pTracker != nullptr) throw;
        Prompter::Current().Message(QStringLiteral("Error"), QString::fromUtf8(e.GetErrorMessage()) + "\n" +
                                                                 QString::fromUtf8(e.GetCallpath()),
                                    PromptIcon::Error);
    }
    fillTreeWidget();
    tslCohortsShown->setText(Q(m_Tree.CountText()));
    // When no cohort passes the filter there is no result to show, so the whole stack of panels is
    // hidden while the tab buttons and the footnotes stay.
    m_pStack->setVisible(m_Tree.GetCohortDisplayCount() > 0);
} catch (BmException& e) {
    e.AddCallpath("SetupCohortTree()", kClass);
    throw;
}

void frmOutput::FormReadyToShow()
{
    // No exception leaves this method: each of the three handlers closes the window first and then
    // tells the user, so the message does not stand over a window that is only partly filled.
    try {
        const int iCohort = m_Tree.GetFirstValidCohortIndex();
        // A comparison run starts from a default position of its own, given as -1, -1, and the
        // others from the first valid cohort. The tree is repainted before the current node is
        // looked up and selected.
        if (gbComparison) m_Tree.SetComparisonDefaultBendmarkPosition(-1, -1);
        else m_Tree.SetCohortIndex(iCohort);
        repaintTree();
        // A negative number means that the tree has no current node; the selection is then left
        // out, but the refresh below still runs.
        const int q = m_Tree.GetCurrentTreeCheck();
        if (q >= 0) SelectNode(q);
        UpdateAfterTreeSelectionChange();
        OnTabButtonClick(TabGraph);
        RefreshTabOptionValues();
    } catch (BmException& e) {
        e.AddCallpath("frmOutput_Shown()", kClass);
        close();
        DisplayBasisException(e);
    } catch (const std::exception& e) {
        close();
        Prompter::Current().Message(QStringLiteral("Error"), QString::fromUtf8(e.what()), PromptIcon::Error);
    } catch (...) {
        close();
        Prompter::Current().Message(QStringLiteral("Error"), QStringLiteral("An internal exception was thrown."),
                                    PromptIcon::Error);
    }
}

// Returns true when the window may close. No is a consent to lose the changes, while Cancel keeps
// the window open.
bool frmOutput::OnCloseAttempt()
try {
    // A run's output not yet saved, or a saved one whose display options were changed since.
    if (!gbIsBMOTempFile && !gbHasChanged) return true;
    const QString sText = QStringLiteral("\"") + GetTitle() +
                          QStringLiteral("\" has not been saved.  Would you like to save before closing?");
    const int r = Prompter::Current().Message(QStringLiteral("Confirm"), sText, PromptIcon::Question,
                                              PromptYes | PromptNo | PromptCancel, PromptYes);
    // The result of the save decides: if it returns false, or no save function was set, the window
    // stays open and the output is not lost.
    if (r == PromptYes) return m_fnSave ? m_fnSave() : false;
    if (r == PromptNo) return true;
    if (r == PromptCancel) return false;
    BmException::Generate("MessageBox return value not accounted for.", "Error");
} catch (BmException& e) {
    e.AddCallpath("OnCloseAttempt()", kClass);
    throw;
}

// ---------------------------------------------------------------- footnote

QString frmOutput::GetOverallFootnote() const { return lblOverallFootnote->text(); }

void frmOutput::updateOverallFootnote()
{
    const bmSession* s = gpHandler->GetSession();
    BmString sVersion;
    s->GetProgramVersion(&sVersion);
    QString v = QString::fromUtf8(sVersion.GetCString()).trimmed();
    // The footnote says "Version" itself, so "V5.1" is cut to "5.1".
    if (v.startsWith('V') || v.startsWith('v')) v = v.mid(1);
    // A session that carries no version text: the version the output file records.
    if (v.isEmpty()) v = QString::number(gpHandler->GetNumericData(bmCalcHandler::PROGRAM_VERSION), 'g', 6);
    QString t = QStringLiteral("Bendmark Version %1.   ").arg(v);
    const char* methods[7] = {"Model Selection Method: Permutation Test.   ",
                              "Model Selection Method: BIC.   ",
                              "Model Selection Method: Modified BIC.   ",
                              "Model Selection Method: BIC3.   ",
                              "Model Selection Method: Data Dependent Selection.   ",
                              "Model Selection Method : Weighted BIC-Alt.   ",
                              "Model Selection Method: Weighted BIC.   "};
    const int m = s->GetInt(bmSession::MODEL_SELECTION);
    // The table is read by position with the session's model selection value. A value outside 0 to
    // 6 leaves the sentence out.
    if (m >= 0 && m <= 6) t += QString::fromLatin1(methods[m]);
    const double dPer = s->GetInt(bmSession::RATES_PER_N);
    const int iDep = s->GetInt(bmSession::DEP_VAR_TYPE);
    // A rate base is mentioned only when the dependent variable was calculated and the base is not
    // zero.
    if (s->GetBool(bmSession::DEP_VAR_CALCULATED) && dPer != 0.0 && (iDep == 1 || iDep == 4)) {
        // Grouped in threes by commas whatever the locale.
        QString n = QString::number(static_cast<long long>(dPer));
        // Works from the right, so the positions still to come are not moved by a comma already
        // put in: 1000000 becomes 1000,000 at position 4 and 1,000,000 at position 1. The lower
        // limit is 1 for a negative number, which keeps -100000 from becoming -,100,000.
        for (int i = static_cast<int>(n.size()) - 3; i > (n.startsWith('-') ? 1 : 0); i -= 3) n.insert(i, ',');
        t += QStringLiteral("Rates are per: %1.").arg(n);
    }
    lblOverallFootnote->setText(t);
}
