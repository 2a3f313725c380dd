// dlgDisplayOptions: the two pages, their enabling rules and key filter, the page checks, Apply and OK, defaults.
#include "ui/output/dlgDisplayOptions.h"

#include "app/bmHelpLinks.h"
#include "app/bmNumberEntry.h"
#include "app/bmRegistry.h"
#include "app/bmScreenFit.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "presentation/bmChartModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Class name that the catch blocks here pass to AddCallpath together with a method or handler
// name, before they rethrow the exception to the caller.
constexpr const char* kClass = "dlgDisplayOptions";
using GO = GraphDisplayOptions;
using OO = OutputDisplayOptions;

// The position in this list is the value stored for REG_SYMBOL and REG_COMP_SYMBOL: both symbol
// boxes are filled in this order and their current index is saved, so 3 is Diamond. Reordering
// would change what stored settings mean, and a new entry also needs the limit of 10 raised in
// showRecords and LoadGraphDefaults.
const char* const kSymbols[] = {"None",     "Square",       "Circle",       "Diamond",      "Triangle",
                                "Cross",    "4-point Star", "5-point Star", "6-point Star", "10-point Star"};

// Reads a whole number after trimming spaces: " 4 " gives 4, while an empty text or "3.5" gives 0.
// A plain 0 is therefore ambiguous; callers that must tell it from unreadable text pass pOk or ask
// InRange first.
int Whole(const QLineEdit* p, bool* pOk = nullptr)
{
    bool b = false;
    const int v = p->text().trimmed().toInt(&b);
    if (pOk) *pOk = b;
    return b ? v : 0;
}
// Both limits are inclusive. Unreadable text fails even where 0 lies in the range, so an empty box
// does not pass a check of 0 to 10.
bool InRange(const QLineEdit* p, int lo, int hi)
{
    bool b = false;
    const int v = Whole(p, &b);
    return b && v >= lo && v <= hi;
}
// The result of Read is dropped, so the caller gets no sign of failure; d starts at zero in case
// Read leaves it alone. The axis checks in GraphPageOK work on the numbers alone.
double Decimal(const QLineEdit* p)
{
    double d = 0.0;
    (void)bmNumberEntry::Read(p->text(), d);
    return d;
}
// Twelve significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, and 1990 stays
// 1990. QString::number writes a period whatever the locale.
QString Num(double d) { return QString::number(d, 'g', 12); }

// The layout is constructed on the group box, which thereby owns it; callers only add widgets and
// never delete it.
QGridLayout* Grid(QGroupBox* g)
{
    auto* l = new QGridLayout(g);
    l->setContentsMargins(8, 6, 8, 6);
    l->setHorizontalSpacing(8);
    l->setVerticalSpacing(3);
    return l;
}

}  // namespace

// Builds both pages, then fills them in two layers: the registry defaults first, the records of
// the context over them. A control that showRecords leaves alone, such as a list whose stored
// index is out of range, thus keeps its default. The context must carry pGraph and pOutput, which
// are used without a test; the registry, session and chart may be null here.
dlgDisplayOptions::dlgDisplayOptions(bmDisplayOptionsContext context, QWidget* pParent)
try : QDialog(pParent), m_c(std::move(context)) {
    setWindowTitle(QStringLiteral("Display Options"));
    setObjectName(QStringLiteral("dlgDisplayOptions"));
    auto* pRoot = new QVBoxLayout(this);
    tbcDisplayOptions = new QTabWidget(this);
    tbcDisplayOptions->setObjectName(QStringLiteral("tbcDisplayOptions"));
    // Each page scrolls where the screen is smaller than the dialog; the buttons stay below.
    tbcDisplayOptions->addTab(bmScreenFit::ScrollingBody(buildGraphPage(), this), QStringLiteral("Graph"));
    // The graph page must already be in the dialog at this point: buildStatisticsPage looks up two
    // of its labels by object name with findChild and also sets the text of chkShowAPCRanges.
    tbcDisplayOptions->addTab(bmScreenFit::ScrollingBody(buildStatisticsPage(), this), QStringLiteral("Statistics"));
    pRoot->addWidget(tbcDisplayOptions);
    auto* pButtons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnApply = new QPushButton(QStringLiteral("&Apply"), this);
    pButtons->addWidget(btnHelp);
    pButtons->addStretch(1);
    pButtons->addWidget(btnOk);
    pButtons->addWidget(btnCancel);
    pButtons->addWidget(btnApply);
    pRoot->addLayout(pButtons);
    btnOk->setDefault(true);
    // The result is not needed here: when a check fails, PressOk returns before accept() and the
    // dialog simply stays open.
    connect(btnOk, &QPushButton::clicked, this, [this] { PressOk(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { LoadHelpPage(5); });
    connect(btnApply, &QPushButton::clicked, this, [this] { PressApply(); });
    connect(btnGraphSetDefault, &QPushButton::clicked, this, [this] { SetGraphDefaults(); });
    connect(btnStatsSetDefault, &QPushButton::clicked, this, [this] { SetStatisticsDefaults(); });
    connect(btnGraphLoadDefaults, &QPushButton::clicked, this, [this] { LoadGraphDefaults(); });
    connect(btnStatsLoadDefaults, &QPushButton::clicked, this, [this] { LoadStatisticsDefaults(); });

    // The page of the window's tab: the Graph tab the graph page, the Data tab the statistics page.
    tbcDisplayOptions->setCurrentIndex(m_c.iCurrentTab == 1 ? 1 : 0);
    // setChecked and setCurrentIndex emit the same signals as a user's click. While this flag is
    // set, changed() returns at once, so filling the controls does not count as an edit.
    m_bLoading = true;
    if (m_c.pRegistry != nullptr) {
        LoadGraphDefaults();
        LoadStatisticsDefaults();
    }
    m_bLoading = true;
    // Runs after the defaults so that the records win wherever both hold a value.
    showRecords();
    m_bLoading = false;
    // Needed as an explicit call because changed(), which normally triggers it, was silenced
    // during the fill.
    updateEnabling();
    // The button states come after updateEnabling for a reason: with a manual Y scale it may
    // uncheck chkYZero, whose signal reaches changed(0) and enables Apply and Set As Default.
    // Setting the states earlier would let a freshly opened dialog look edited.
    btnApply->setEnabled(false);
    btnGraphSetDefault->setEnabled(false);
    btnStatsSetDefault->setEnabled(false);
    btnGraphLoadDefaults->setEnabled(true);
    btnStatsLoadDefaults->setEnabled(true);
    // Only the width follows the font factor: a hint of 800 by 600 with a factor of 1.25 asks for
    // 1000 by 600.
    bmScreenFit::Fit(this, QSize(static_cast<int>(sizeHint().width() * m_c.dFontFactor), sizeHint().height()));
} catch (BmException& e) {
    // In the handler of a constructor's function try block the members and the base are already
    // destroyed, so only the exception and constants may be used here.
    e.AddCallpath("dlgDisplayOptions()", kClass);
    throw;
}

// Makes a number box for either page. The two flags choose one of four entry filters, decimal or
// whole, each with or without a sign, and decimal boxes get more width. The filter only limits
// typing; ranges are checked later by the page checks.
QLineEdit* dlgDisplayOptions::decimalBox(QWidget* pParent, bool bDecimal, bool bNegative)
{
    auto* p = new QLineEdit(pParent);
    p->setMaximumWidth(bDecimal ? 90 : 44);
    bmNumberEntry::Install(p, bDecimal ? (bNegative ? NumberEntry::Signed : NumberEntry::Unsigned)
                                       : (bNegative ? NumberEntry::SignedWhole : NumberEntry::Whole));
    // textEdited fires for typing but not for setText, so filling a box from code never counts as
    // an edit. The box does not know its page, hence -1, which changed() resolves to the current
    // tab.
    connect(p, &QLineEdit::textEdited, this, [this] { changed(-1); });
    return p;
}

// Creates the graph page without values; showRecords and LoadGraphDefaults fill it later. The page
// has no parent until the constructor puts it in a tab. The APC captions stay blank here because
// their text depends on the session and is set by buildStatisticsPage.
QWidget* dlgDisplayOptions::buildGraphPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pageGraph"));
    auto* grid = new QGridLayout(page);
    auto onChange = [this] { changed(0); };

    auto* gTitles = new QGroupBox(QStringLiteral("Titles"), page);
    auto* lt = Grid(gTitles);
    txtTitle = new QLineEdit(gTitles);
    txtXLabel = new QLineEdit(gTitles);
    txtYLabel = new QLineEdit(gTitles);
    const char* titles[3] = {"Title:", "X-Axis Label:", "Y-Axis Label:"};
    QLineEdit* te[3] = {txtTitle, txtXLabel, txtYLabel};
    for (int i = 0; i < 3; ++i) {
        lt->addWidget(new QLabel(QString::fromLatin1(titles[i]), gTitles), i, 0);
        lt->addWidget(te[i], i, 1);
        connect(te[i], &QLineEdit::textEdited, this, onChange);
    }
    txtTitle->setMinimumWidth(280);

    auto* gLegend = new QGroupBox(QStringLiteral("Legend"), page);
    auto* ll = Grid(gLegend);
    chkShowLegend = new QCheckBox(QStringLiteral("Show Legend"), gLegend);
    cmbLegendLocation = new QComboBox(gLegend);
    // The index is the stored legend location. Index 4, Custom, is the one that opens the X and Y
    // boxes in updateEnabling and is bounds-checked in GraphPageOK.
    cmbLegendLocation->addItems({"Right", "Left", "Top", "Bottom", "Custom"});
    txtLegendX = decimalBox(gLegend);
    txtLegendY = decimalBox(gLegend);
    txtLegendPrec = decimalBox(gLegend);
    chkShowAPCRanges = new QCheckBox(gLegend);
    txtAPCSegmentPrec = decimalBox(gLegend);
    txtCRPrec = decimalBox(gLegend);
    ll->addWidget(chkShowLegend, 0, 0, 1, 2);
    ll->addWidget(new QLabel(QStringLiteral("Legend Location:"), gLegend), 1, 0);
    ll->addWidget(cmbLegendLocation, 1, 1);
    ll->addWidget(new QLabel(QStringLiteral("Legend X Location:"), gLegend), 2, 0);
    ll->addWidget(txtLegendX, 2, 1);
    ll->addWidget(new QLabel(QStringLiteral("Legend Y Location:"), gLegend), 3, 0);
    ll->addWidget(txtLegendY, 3, 1);
    auto* lblAPC = new QLabel(gLegend);
    // The object name is the only link to this label, as no member keeps it; buildStatisticsPage
    // finds it by this text and uses the result without a null test. Change both places together.
    lblAPC->setObjectName(QStringLiteral("lblLegendAPC"));
    ll->addWidget(lblAPC, 4, 0);
    ll->addWidget(txtLegendPrec, 4, 1);
    ll->addWidget(chkShowAPCRanges, 5, 0, 1, 2);
    auto* lblSeg = new QLabel(gLegend);
    lblSeg->setObjectName(QStringLiteral("lblLegendSegment"));
    ll->addWidget(lblSeg, 6, 0);
    ll->addWidget(txtAPCSegmentPrec, 6, 1);
    auto* lblCR = new QLabel(QStringLiteral("CR Estimate # of Dec. Places:"), gLegend);
    ll->addWidget(lblCR, 7, 0);
    ll->addWidget(txtCRPrec, 7, 1);
    lblCR->setVisible(m_c.iAdvancedType == 2);
    txtCRPrec->setVisible(m_c.iAdvancedType == 2);

    auto* gColors = new QGroupBox(QStringLiteral("Colors, Symbols and Fonts"), page);
    auto* lc = Grid(gColors);
    cmbColor = new QComboBox(gColors);
    // The index is the stored color option; index 2, Single Color, is what makes the Color button
    // visible in updateEnabling.
    cmbColor->addItems({"Color", "Black & White", "Single Color"});
    btnSingleColor = new QPushButton(QStringLiteral("Color..."), gColors);
    cmbSymbol = new QComboBox(gColors);
    cmbCompSymbol = new QComboBox(gColors);
    for (const char* s : kSymbols) {
        cmbSymbol->addItem(QString::fromLatin1(s));
        cmbCompSymbol->addItem(QString::fromLatin1(s));
    }
    txtSymbolSize = decimalBox(gColors);
    txtLineWidth = decimalBox(gColors);
    chkShowGrid = new QCheckBox(QStringLiteral("Show Grid Lines"), gColors);
    lc->addWidget(new QLabel(QStringLiteral("Graph Color Option:"), gColors), 0, 0);
    lc->addWidget(cmbColor, 0, 1);
    lc->addWidget(btnSingleColor, 0, 2);
    auto* lblSym = new QLabel(QStringLiteral("Observed Curve Symbol:"), gColors);
    lc->addWidget(lblSym, 1, 0);
    lc->addWidget(cmbSymbol, 1, 1);
    auto* lblComp = new QLabel(QStringLiteral("Cohort Two Symbol:"), gColors);
    lc->addWidget(lblComp, 2, 0);
    lc->addWidget(cmbCompSymbol, 2, 1);
    lc->addWidget(new QLabel(QStringLiteral("Symbol Size:"), gColors), 3, 0);
    lc->addWidget(txtSymbolSize, 3, 1);
    lc->addWidget(new QLabel(QStringLiteral("Bendmark line width:"), gColors), 4, 0);
    lc->addWidget(txtLineWidth, 4, 1);
    lc->addWidget(chkShowGrid, 5, 0, 1, 2);
    lblSym->setVisible(!m_c.bMultiView);
    cmbSymbol->setVisible(!m_c.bMultiView);
    // The second symbol is offered for advanced type 1, or when the session has a JUMP_COMP_TYPE
    // of at least 3 and a DELAY_SESSION other than 1. So type 0 with 3 and 0 shows it, while 2 and
    // 0 hides it. The null test comes first because the session is optional.
    const bool bComp = m_c.iAdvancedType == 1 ||
                       (m_c.pSession != nullptr && m_c.pSession->GetInt(bmSession::JUMP_COMP_TYPE) >= 3 &&
                        m_c.pSession->GetInt(bmSession::DELAY_SESSION) != 1);
    lblComp->setVisible(bComp);
    cmbCompSymbol->setVisible(bComp);
    connect(btnSingleColor, &QPushButton::clicked, this, [this] {
        PromptRequest r;
        r.kind = PromptKind::Dialog;
        r.dialog = QStringLiteral("QColorDialog");
        r.title = QStringLiteral("Single Color");
        r.defaultButton = PromptCancel;
        QColor chosen;
        // The picker goes through the Prompter, and the lambda turns its outcome into a button
        // code. QColorDialog returns an invalid color on cancel. It starts from the current color
        // with its alpha, so transparency survives a second visit.
        const int a = Prompter::Current().RunDialog(r, [&] {
            chosen = QColorDialog::getColor(QColor::fromRgba(m_iSingleColor), this, r.title, QColorDialog::ShowAlphaChannel);
            return chosen.isValid() ? int(PromptOk) : int(PromptCancel);
        });
        // chosen starts out invalid, so the second test also covers an answer of Ok that came
        // without the lambda having run.
        if (a == PromptOk && chosen.isValid()) {
            m_iSingleColor = chosen.rgba();
            changed(0);
        }
    });
    const char* fonts[3] = {"Titles Font:", "Footnotes Font:", "Legend Font:"};
    // The index f is 0 for titles, 1 for footnotes and 2 for the legend. The same order is used by
    // m_sFont, m_dFontSize and the key arrays in showRecords and GraphPageOK, so the four must
    // change together. The button lambda captures f by value because the loop variable is gone
    // when the click comes.
    for (int f = 0; f < 3; ++f) {
        lc->addWidget(new QLabel(QString::fromLatin1(fonts[f]), gColors), 6 + f, 0);
        auto* pRow = new QHBoxLayout;
        lblFontName[f] = new QLabel(gColors);
        lblFontName[f]->setTextFormat(Qt::PlainText);
        lblFontSize[f] = new QLabel(gColors);
        btnFont[f] = new QPushButton(QStringLiteral("Change..."), gColors);
        pRow->addWidget(lblFontName[f], 1);
        pRow->addWidget(lblFontSize[f]);
        lc->addLayout(pRow, 6 + f, 1);
        lc->addWidget(btnFont[f], 6 + f, 2);
        connect(btnFont[f], &QPushButton::clicked, this, [this, f] { ChangeFont(f); });
    }

    auto* gX = new QGroupBox(QStringLiteral("X-Axis"), page);
    auto* lx = Grid(gX);
    // Radio buttons with the same parent exclude each other. Each axis has its own group box, so
    // the choice for X leaves the one for Y alone.
    rbtnXBest = new QRadioButton(QStringLiteral("Best scale for each cohort"), gX);
    rbtnXManual = new QRadioButton(QStringLiteral("Manual scale for all cohorts"), gX);
    txtXMin = decimalBox(gX, true, true);
    txtXMax = decimalBox(gX, true, true);
    txtXStep = decimalBox(gX, true);
    txtXPrec = decimalBox(gX);
    chkBendmarkLabels = new QCheckBox(QStringLiteral("Show Bendmark Labels"), gX);
    chkCustomLabels = new QCheckBox(QStringLiteral("Use Custom Labels"), gX);
    txtLabelAngle = decimalBox(gX, false, true);
    lx->addWidget(rbtnXBest, 0, 0, 1, 2);
    lx->addWidget(rbtnXManual, 1, 0, 1, 2);
    const char* xl[4] = {"X-Axis Minimum:", "X-Axis Maximum:", "X-Axis Step Value:", "X Label # Dec. Places:"};
    QLineEdit* xe[4] = {txtXMin, txtXMax, txtXStep, txtXPrec};
    for (int i = 0; i < 4; ++i) {
        lx->addWidget(new QLabel(QString::fromLatin1(xl[i]), gX), 2 + i, 0);
        lx->addWidget(xe[i], 2 + i, 1);
    }
    lx->addWidget(chkBendmarkLabels, 6, 0, 1, 2);
    lx->addWidget(chkCustomLabels, 7, 0);
    auto* pAngle = new QHBoxLayout;
    pAngle->setSpacing(8);
    pAngle->addWidget(new QLabel(QStringLiteral("Label Angle"), gX));
    pAngle->addWidget(txtLabelAngle);
    lx->addLayout(pAngle, 7, 1);
    btnAddDataPointLabels = new QPushButton(QStringLiteral("Add Data Point Labels to Graph..."), gX);
    lx->addWidget(btnAddDataPointLabels, 8, 0, 1, 2);
    // The work is left to a callback of the context; without one, the button does nothing.
    connect(btnAddDataPointLabels, &QPushButton::clicked, this, [this] {
        if (m_c.fnAddDataPointLabels) m_c.fnAddDataPointLabels();
    });

    auto* gY = new QGroupBox(QStringLiteral("Y-Axis"), page);
    auto* ly = Grid(gY);
    rbtnYBest = new QRadioButton(QStringLiteral("Best scale for each cohort"), gY);
    rbtnYManual = new QRadioButton(QStringLiteral("Manual scale for all cohorts"), gY);
    // The Y range of a model that is not log-linear may lie below zero.
    txtYMin = decimalBox(gY, true, !m_c.bLogLinear);
    txtYMax = decimalBox(gY, true, !m_c.bLogLinear);
    txtYStep = decimalBox(gY, true);
    txtYPrec = decimalBox(gY);
    chkLogScale = new QCheckBox(QStringLiteral("Use Logarithmic Scale"), gY);
    chkYZero = new QCheckBox(QStringLiteral("Set Y-Axis Minimum to Zero"), gY);
    ly->addWidget(rbtnYBest, 0, 0, 1, 2);
    ly->addWidget(rbtnYManual, 1, 0, 1, 2);
    const char* yl[4] = {"Y-Axis Minimum:", "Y-Axis Maximum:", "Y-Axis Step Value:", "Y Label # Dec. Places:"};
    QLineEdit* ye[4] = {txtYMin, txtYMax, txtYStep, txtYPrec};
    for (int i = 0; i < 4; ++i) {
        ly->addWidget(new QLabel(QString::fromLatin1(yl[i]), gY), 2 + i, 0);
        ly->addWidget(ye[i], 2 + i, 1);
    }
    ly->addWidget(chkLogScale, 6, 0, 1, 2);
    ly->addWidget(chkYZero, 7, 0, 1, 2);
    ly->setRowStretch(8, 1);

    for (QCheckBox* c : {chkShowLegend, chkShowAPCRanges, chkShowGrid, chkBendmarkLabels, chkCustomLabels, chkLogScale,
                         chkYZero})
        connect(c, &QCheckBox::toggled, this, onChange);
    // Both buttons of a pair emit toggled when the choice moves, so changed() runs twice per
    // click. That does no harm, since it only recomputes states.
    for (QRadioButton* r : {rbtnXBest, rbtnXManual, rbtnYBest, rbtnYManual}) connect(r, &QRadioButton::toggled, this, onChange);
    // Connected after the lists were filled: adding the first item moves the index from -1 to 0
    // and emits this signal, which would otherwise reach changed() while btnApply does not exist
    // yet.
    for (QComboBox* c : {cmbLegendLocation, cmbColor, cmbSymbol, cmbCompSymbol})
        connect(c, &QComboBox::currentIndexChanged, this, onChange);

    auto* pDefaults = new QHBoxLayout;
    btnGraphLoadDefaults = new QPushButton(QStringLiteral("&Load Defaults"), page);
    btnGraphSetDefault = new QPushButton(QStringLiteral("&Set As Default"), page);
    pDefaults->addStretch(1);
    pDefaults->addWidget(btnGraphLoadDefaults);
    pDefaults->addWidget(btnGraphSetDefault);

    grid->addWidget(gTitles, 0, 0, 1, 2);
    grid->addWidget(gLegend, 1, 0);
    grid->addWidget(gColors, 1, 1);
    grid->addWidget(gX, 2, 0);
    grid->addWidget(gY, 2, 1);
    grid->addLayout(pDefaults, 3, 0, 1, 2);
    return page;
}

// Creates the statistics page and finishes the captions of the graph page, so it must run second.
// Which groups are shown or enabled is decided here once from the context; the values come later
// from showRecords and LoadStatisticsDefaults.
QWidget* dlgDisplayOptions::buildStatisticsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pageStatistics"));
    auto* grid = new QGridLayout(page);
    auto onChange = [this] { changed(1); };
    // Adds one line of show box and decimals box and records its two option keys in the Row, which
    // lets the other methods load, show and save rows in loops. With bShow false a plain label
    // takes the place of the check box and pShow is not assigned, so shared code tests pShow
    // before using it.
    auto row = [&](QGroupBox* g, QGridLayout* l, int r, const QString& sCaption, Row& out, OO::OutputOption eShow,
                   OO::OutputOption ePrec, bool bShow) {
        out.eShow = eShow;
        out.ePrec = ePrec;
        if (bShow) {
            out.pShow = new QCheckBox(sCaption, g);
            l->addWidget(out.pShow, r, 0);
            connect(out.pShow, &QCheckBox::toggled, this, onChange);
        } else {
            l->addWidget(new QLabel(sCaption, g), r, 0);
        }
        out.pPrec = decimalBox(g);
        l->addWidget(out.pPrec, r, 1);
    };
    BmString a0, a1, iv;
    if (m_c.pSession != nullptr) {
        m_c.pSession->GetIntervalAbbrev(&a0, bmSession::ABBREV_CHANGE, bmSession::INTERVAL_UPPER);
        m_c.pSession->GetIntervalAbbrev(&a1, bmSession::ABBREV_AVERAGE_CHANGE, bmSession::INTERVAL_UPPER);
        m_c.pSession->GetIntervalName(&iv, bmSession::INTERVAL_CAPITALIZED);
    }
    // The session supplies the interval wording. Without a session, or when it returns an empty
    // text, the captions fall back to the annual terms.
    const QString APC = a0.GetLength() ? QString::fromUtf8(a0.GetCString()) : QStringLiteral("APC");
    const QString AAPC = a1.GetLength() ? QString::fromUtf8(a1.GetCString()) : QStringLiteral("AAPC");
    const QString INTERVAL = iv.GetLength() ? QString::fromUtf8(iv.GetCString()) : QStringLiteral("Annual");
    // findChild searches the whole dialog, including the scrolled graph page. It would return
    // null, and this call would crash, if that page were not in place or the label had another
    // name.
    findChild<QLabel*>(QStringLiteral("lblLegendAPC"))->setText(APC + "/Slope");
    findChild<QLabel*>(QStringLiteral("lblLegendSegment"))->setText(APC + " Segment Ranges");
    chkShowAPCRanges->setText("Show " + APC + " Ranges -------");

    auto* gData = new QGroupBox(QStringLiteral("Data Tab Options"), page);
    auto* ld = Grid(gData);
    // A row without a check box has no show key; the precision key is passed twice only to fill
    // the argument, and eShow is not read for such a row.
    row(gData, ld, 0, QStringLiteral("X Values"), rowDataX, OO::DATA_X_PREC, OO::DATA_X_PREC, false);
    row(gData, ld, 1, QStringLiteral("Y Values"), rowDataY, OO::DATA_Y_PREC, OO::DATA_Y_PREC, false);
    row(gData, ld, 2, m_c.bLogLinear ? APC + " Values" : QStringLiteral("Slope Values"), rowDataAPC, OO::DATA_SHOW_APCS,
        OO::DATA_APC_PREC, true);
    row(gData, ld, 3, QStringLiteral("Standard Error"), rowDataSE, OO::DATA_SHOW_SES, OO::DATA_SE_PREC, true);
    row(gData, ld, 4, QStringLiteral("Variance-Covariance Matrix"), rowDataMatrix, OO::DATA_SHOW_MATRIX,
        OO::DATA_MATRIX_PREC, true);

    auto* gModel = new QGroupBox(QStringLiteral("Model Estimates Tab"), page);
    auto* lm = Grid(gModel);
    const char* mc[5] = {"Model Statistics", "Estimated Bendmarks", "Regression Coefficients", "Covariance Matrix",
                         "Correlation Matrix"};
    // The three arrays run in parallel: caption, show key and precision key of the same index form
    // one row. ModelEstimatesPageOK later needs no keys of its own, as it takes them from the
    // rows.
    const OO::OutputOption ms[5] = {OO::MODEL_SHOW_INFO, OO::MODEL_SHOW_BENDMARKS, OO::MODEL_SHOW_COEFFICIENTS,
                                    OO::MODEL_SHOW_COVARIANCE, OO::MODEL_SHOW_CORRELATION};
    const OO::OutputOption mp[5] = {OO::MODEL_SSE_PREC, OO::MODEL_BENDMARK_PREC, OO::MODEL_ESTIMATE_PREC,
                                    OO::MODEL_COVARIANCE_PREC, OO::MODEL_CORRELATION_PREC};
    for (int i = 0; i < 5; ++i) row(gModel, lm, i, QString::fromLatin1(mc[i]), rowModel[i], ms[i], mp[i], true);

    grpTrends = new QGroupBox(QStringLiteral("Trends Tab"), page);
    auto* lr = Grid(grpTrends);
    row(grpTrends, lr, 0, QStringLiteral("Estimated Bendmarks"), rowTrendBendmarks, OO::TREND_SHOW_BENDMARKS,
        OO::TREND_BENDMARK_PREC, true);
    chkTrendAPCs = new QCheckBox(INTERVAL + " Percent Change", grpTrends);
    chkTrendAAPCs = new QCheckBox("Average " + INTERVAL + " Percent Change", grpTrends);
    txtTrendAPCRange = decimalBox(grpTrends);
    txtTrendAPC = decimalBox(grpTrends);
    txtTrendProb = decimalBox(grpTrends);
    txtTrendAAPCRange = decimalBox(grpTrends);
    txtTrendAAPC = decimalBox(grpTrends);
    txtTrendPValue = decimalBox(grpTrends);
    lr->addWidget(chkTrendAPCs, 1, 0, 1, 2);
    const QString tl[6] = {"   " + APC + " Segment Ranges", "   " + APC + " Values", QStringLiteral("   Prob > | t|"),
                           "   " + AAPC + " Segment Ranges", "   " + AAPC + " Values", QStringLiteral("   P-Value")};
    QLineEdit* tb[6] = {txtTrendAPCRange, txtTrendAPC, txtTrendProb, txtTrendAAPCRange, txtTrendAAPC, txtTrendPValue};
    for (int i = 0; i < 3; ++i) {
        lr->addWidget(new QLabel(tl[i], grpTrends), 2 + i, 0);
        lr->addWidget(tb[i], 2 + i, 1);
    }
    lr->addWidget(chkTrendAAPCs, 5, 0, 1, 2);
    // The second half starts one grid row lower because the average check box occupies row 5:
    // indexes 0 to 2 land in rows 2 to 4, and indexes 3 to 5 in rows 6 to 8.
    for (int i = 3; i < 6; ++i) {
        lr->addWidget(new QLabel(tl[i], grpTrends), 3 + i, 0);
        lr->addWidget(tb[i], 3 + i, 1);
    }
    btnSpecifyAAPCs = new QPushButton("Specify " + AAPC + " Ranges", grpTrends);
    lr->addWidget(btnSpecifyAAPCs, 9, 0, 1, 2);
    connect(chkTrendAPCs, &QCheckBox::toggled, this, onChange);
    connect(chkTrendAAPCs, &QCheckBox::toggled, this, onChange);
    connect(btnSpecifyAAPCs, &QPushButton::clicked, this, [this] {
        if (m_c.fnSpecifyAAPCs && m_c.pSession != nullptr) m_c.fnSpecifyAAPCs(*m_c.pSession, m_c.vdXValues);
    });
    // Disabling the group also makes isEnabled() false for its children. updateEnabling and
    // LoadStatisticsDefaults rely on that when they ask the bendmark check box of this group.
    grpTrends->setEnabled(m_c.bLogLinear);

    auto* gSel = new QGroupBox(QStringLiteral("Model Selection Tab"), page);
    auto* ls = Grid(gSel);
    txtSelectionTest = decimalBox(gSel);
    txtSelectionMADWD = decimalBox(gSel);
    ls->addWidget(new QLabel(QStringLiteral("Test for Number of Bendmarks"), gSel), 0, 0);
    ls->addWidget(txtSelectionTest, 0, 1);
    auto* lblMADWD = new QLabel(APC + " Differences", gSel);
    ls->addWidget(lblMADWD, 1, 0);
    ls->addWidget(txtSelectionMADWD, 1, 1);
    // Without a session the row is hidden. Its box is still created and filled, so
    // ModelSelectionPageOK can check it whether it shows or not.
    const bool bMADWD = m_c.pSession != nullptr && m_c.pSession->GetBool(bmSession::MADWD_ON);
    lblMADWD->setVisible(bMADWD);
    txtSelectionMADWD->setVisible(bMADWD);

    grpPairwise = new QGroupBox(QStringLiteral("Pairwise Comparison Tab"), page);
    auto* lp = Grid(grpPairwise);
    txtCompPValue = decimalBox(grpPairwise);
    txtCompSignificance = decimalBox(grpPairwise);
    lp->addWidget(new QLabel(QStringLiteral("Comparison P-Value"), grpPairwise), 0, 0);
    lp->addWidget(txtCompPValue, 0, 1);
    lp->addWidget(new QLabel(QStringLiteral("Significance Level"), grpPairwise), 1, 0);
    lp->addWidget(txtCompSignificance, 1, 1);
    grpJump = new QGroupBox(QStringLiteral("Jump Model Tab"), page);
    auto* lj = Grid(grpJump);
    row(grpJump, lj, 0, QStringLiteral("Jump Model"), rowJump, OO::MODEL_SHOW_JUMP, OO::MODEL_JUMP_PREC, true);
    row(grpJump, lj, 1, QStringLiteral("Comparability Ratio"), rowRatio, OO::MODEL_SHOW_CR, OO::MODEL_CR_PREC, true);
    grpCluster = new QGroupBox(QStringLiteral("Cross-Cluster Tab"), page);
    auto* lk = Grid(grpCluster);
    const char* kc[6] = {"Estimated Parameters", "Estimated Bendmarks", "APC Segment Ranges", "APC Values", "MADWD", "Q*"};
    for (int i = 0; i < 6; ++i) {
        lk->addWidget(new QLabel(QString::fromLatin1(kc[i]), grpCluster), i, 0);
        txtCluster[i] = decimalBox(grpCluster);
        lk->addWidget(txtCluster[i], i, 1);
    }
    // The type test stands before GetBool so that the entry is read as a bool only when it is
    // declared as one; the null test before it covers a context without a session.
    txtCluster[4]->setEnabled(m_c.pSession != nullptr && bmSession::GetNumericVarType(66) == bmSession::TYPE_BOOL && m_c.pSession->GetBool(66));
    // At most one of these three groups shows, and type 0 shows none. The numbers are the same
    // ones AdvancedPageOK and SetStatisticsDefaults branch on, so the user only has to answer for
    // boxes that are visible.
    grpPairwise->setVisible(m_c.iAdvancedType == 1);
    grpJump->setVisible(m_c.iAdvancedType == 2);
    grpCluster->setVisible(m_c.iAdvancedType == 3);

    auto* gGeneral = new QGroupBox(QStringLiteral("Decimal Separator"), page);
    auto* lg = Grid(gGeneral);
    rbtnPeriod = new QRadioButton(QStringLiteral("Period"), gGeneral);
    rbtnComma = new QRadioButton(QStringLiteral("Comma"), gGeneral);
    lg->addWidget(rbtnPeriod, 0, 0);
    lg->addWidget(rbtnComma, 0, 1);
    chkNumericValues = new QCheckBox(QStringLiteral("Display Numeric Values For Cohorts"), page);
    connect(chkNumericValues, &QCheckBox::toggled, this, onChange);
    // One connection serves the pair: choosing Comma unchecks Period, which emits toggled here as
    // well.
    connect(rbtnPeriod, &QRadioButton::toggled, this, onChange);

    auto* pDefaults = new QHBoxLayout;
    btnStatsLoadDefaults = new QPushButton(QStringLiteral("&Load Defaults"), page);
    btnStatsSetDefault = new QPushButton(QStringLiteral("&Set As Default"), page);
    pDefaults->addStretch(1);
    pDefaults->addWidget(btnStatsLoadDefaults);
    pDefaults->addWidget(btnStatsSetDefault);

    grid->addWidget(gData, 0, 0);
    grid->addWidget(gModel, 1, 0);
    grid->addWidget(gSel, 2, 0);
    grid->addWidget(grpTrends, 0, 1, 2, 1);
    auto* pRight = new QVBoxLayout;
    pRight->addWidget(grpPairwise);
    pRight->addWidget(grpJump);
    pRight->addWidget(grpCluster);
    pRight->addStretch(1);
    grid->addLayout(pRight, 2, 1);
    grid->addWidget(chkNumericValues, 3, 0);
    grid->addWidget(gGeneral, 3, 1);
    grid->addLayout(pDefaults, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    return page;
}

// ---------------------------------------------------------------- records to controls

void dlgDisplayOptions::showRecords()
try {
    // Copies the records into the controls and changes no record. The caller must have m_bLoading
    // set, since nearly every line below can emit a change signal. updateEnabling has to follow,
    // because most enabled states are not decided here.
    const GraphDisplayOptions& g = *m_c.pGraph;
    const OutputDisplayOptions& o = *m_c.pOutput;
    const int iX = g.GetInt(GO::X_AXIS_SCALE), iY = g.GetInt(GO::Y_AXIS_SCALE);
    // A scale that no radio button stands for raises an exception instead of being shown as
    // something else. X knows 0 and 1, Y knows 0 to 2.
    if (iX != 0 && iX != 1)
        BmException::Generatef("Option %d is not accounted for in the switch statement.", "TDlgDisplayOptions", iX);
    if (iY < 0 || iY > 2)
        BmException::Generatef("Option %d is not accounted for in the switch statement.", "TDlgDisplayOptions", iY);
    rbtnXBest->setChecked(iX == 0);
    rbtnXManual->setChecked(iX == 1);
    // Y values 0 and 1 both show as best scale. GraphPageOK writes back 0 or 2, so a record that
    // held 1 holds 0 after the page is stored.
    rbtnYBest->setChecked(iY != 2);
    rbtnYManual->setChecked(iY == 2);
    // The limits are shown only for a manual scale. Otherwise the boxes stay empty, and that
    // emptiness is the signal for updateEnabling to fill in the chart's current axis once the user
    // switches to manual.
    if (iX == 1) {
        txtXMin->setText(Num(g.GetDouble(GO::X_AXIS_MIN)));
        txtXMax->setText(Num(g.GetDouble(GO::X_AXIS_MAX)));
        txtXStep->setText(Num(g.GetDouble(GO::X_AXIS_STEP)));
    }
    if (iY == 2) {
        txtYMin->setText(Num(g.GetDouble(GO::Y_AXIS_MIN)));
        txtYMax->setText(Num(g.GetDouble(GO::Y_AXIS_MAX)));
        txtYStep->setText(Num(g.GetDouble(GO::Y_AXIS_STEP)));
    }
    txtTitle->setText(QString::fromUtf8(g.GetString(GO::GRAPH_TITLE)));
    txtXLabel->setText(QString::fromUtf8(g.GetString(GO::X_AXIS_TITLE)));
    txtYLabel->setText(QString::fromUtf8(g.GetString(GO::Y_AXIS_TITLE)));
    chkShowLegend->setChecked(g.GetRegBool(GO::REG_SHOW_LEGEND));
    // A stored index outside the list is skipped, which leaves the selection from the defaults.
    // setCurrentIndex with such a value would clear the selection, and the index saved later would
    // be -1.
    if (g.GetRegInt(GO::REG_LEGEND_LOCATION) >= 0 && g.GetRegInt(GO::REG_LEGEND_LOCATION) < 5)
        cmbLegendLocation->setCurrentIndex(g.GetRegInt(GO::REG_LEGEND_LOCATION));
    txtLegendX->setText(QString::number(g.GetRegInt(GO::REG_LEGEND_X)));
    txtLegendY->setText(QString::number(g.GetRegInt(GO::REG_LEGEND_Y)));
    txtLegendPrec->setText(QString::number(g.GetRegInt(GO::REG_LEGEND_PREC)));
    chkShowAPCRanges->setChecked(g.GetRegBool(GO::REG_SHOW_APC_RANGES));
    txtAPCSegmentPrec->setText(QString::number(g.GetRegInt(GO::REG_APC_SEGMENT_PREC)));
    txtCRPrec->setText(QString::number(g.GetRegInt(GO::REG_CR_ESTIMATE_PREC)));
    if (g.GetRegInt(GO::REG_COLOR) >= 0 && g.GetRegInt(GO::REG_COLOR) < 3) cmbColor->setCurrentIndex(g.GetRegInt(GO::REG_COLOR));
    // The color is kept as an int in the record but as unsigned here, because the alpha byte fills
    // the sign bit: opaque red, 0xFFFF0000, is stored as -65536 and the cast brings back the same
    // bits.
    m_iSingleColor = static_cast<unsigned>(g.GetRegInt(GO::REG_SINGLE_COLOR));
    if (g.GetRegInt(GO::REG_SYMBOL) >= 0 && g.GetRegInt(GO::REG_SYMBOL) < 10) cmbSymbol->setCurrentIndex(g.GetRegInt(GO::REG_SYMBOL));
    if (g.GetRegInt(GO::REG_COMP_SYMBOL) >= 0 && g.GetRegInt(GO::REG_COMP_SYMBOL) < 10)
        cmbCompSymbol->setCurrentIndex(g.GetRegInt(GO::REG_COMP_SYMBOL));
    txtSymbolSize->setText(QString::number(g.GetRegInt(GO::REG_SYMBOL_SIZE)));
    txtLineWidth->setText(QString::number(g.GetRegInt(GO::REG_LINE_WIDTH)));
    chkShowGrid->setChecked(g.GetRegBool(GO::REG_SHOW_GRID));
    const GO::StringOptions fontNames[3] = {GO::FONT_TITLE, GO::FONT_FOOTNOTE, GO::FONT_LEGEND};
    const GO::Option fontSizes[3] = {GO::FONT_TITLE_SIZE, GO::FONT_FOOTNOTE_SIZE, GO::FONT_LEGEND_SIZE};
    for (int f = 0; f < 3; ++f) SetFont(f, QString::fromUtf8(g.GetString(fontNames[f])), g.GetDouble(fontSizes[f]));
    // A negative precision stands for automatic decimals and leaves the box empty; GraphPageOK
    // turns the empty box back into -1.
    if (g.GetInt(GO::X_AXIS_PRECISION) >= 0) txtXPrec->setText(QString::number(g.GetInt(GO::X_AXIS_PRECISION)));
    if (g.GetInt(GO::Y_AXIS_PRECISION) >= 0) txtYPrec->setText(QString::number(g.GetInt(GO::Y_AXIS_PRECISION)));
    chkBendmarkLabels->setChecked(g.GetRegBool(GO::REG_BENDMARK_LABELS));
    chkCustomLabels->setChecked(g.GetInt(GO::X_AXIS_VALUE_LABELS) != 0);
    txtLabelAngle->setText(QString::number(g.GetInt(GO::X_AXIS_LABEL_ANGLE)));
    chkLogScale->setChecked(g.GetInt(GO::LOG_Y_AXIS) != 0);
    chkYZero->setChecked(g.GetInt(GO::Y_AXIS_ZERO) != 0);

    // For a row that is not available, the check box is cleared and disabled along with its
    // decimals box, though the stored decimals still show. The cleared box is display only:
    // DataPageOK and AdvancedPageOK skip storing it, so the user's choice in the record survives.
    auto showRow = [&](Row& r, bool bAvailable) {
        r.pPrec->setText(QString::number(o.GetInt(r.ePrec)));
        if (r.pShow) r.pShow->setChecked(bAvailable && o.GetBool(r.eShow));
        if (r.pShow) r.pShow->setEnabled(bAvailable);
        if (!bAvailable) r.pPrec->setEnabled(false);
    };
    // Only a HETER_ERRORS value of 5 makes the matrix row available. Without a session the value
    // is 0, so the row is disabled.
    const int heter = m_c.pSession != nullptr ? m_c.pSession->GetInt(bmSession::HETER_ERRORS) : 0;
    showRow(rowDataX, true);
    showRow(rowDataY, true);
    showRow(rowDataAPC, true);
    showRow(rowDataSE, m_c.bStandardErrors);
    showRow(rowDataMatrix, heter == 5);
    for (Row& r : rowModel) showRow(r, true);
    showRow(rowTrendBendmarks, true);
    chkTrendAPCs->setChecked(o.GetBool(OO::MODEL_SHOW_APCS));
    chkTrendAAPCs->setChecked(o.GetBool(OO::MODEL_SHOW_AAPCS));
    txtTrendAPCRange->setText(QString::number(o.GetInt(OO::TRENDS_APC_RANGE_PREC)));
    txtTrendAPC->setText(QString::number(o.GetInt(OO::TREND_APC_PREC)));
    txtTrendProb->setText(QString::number(o.GetInt(OO::TRENDS_T_PVALUE_PREC)));
    txtTrendAAPCRange->setText(QString::number(o.GetInt(OO::MODEL_SEGMENT_RANGE_PREC)));
    txtTrendAAPC->setText(QString::number(o.GetInt(OO::MODEL_AAPC_PREC)));
    txtTrendPValue->setText(QString::number(o.GetInt(OO::TRENDS_PVALUE_PREC)));
    txtSelectionTest->setText(QString::number(o.GetInt(OO::MODEL_F_STAT_PREC)));
    txtSelectionMADWD->setText(QString::number(o.GetInt(OO::MADWD_PREC)));
    txtCompPValue->setText(QString::number(o.GetInt(OO::COMPARISON_PVALUE_PREC)));
    txtCompSignificance->setText(QString::number(o.GetInt(OO::COMPARISON_SIG_LEVEL_PREC)));
    showRow(rowJump, m_c.bJump);
    showRow(rowRatio, m_c.bRatio);
    // The Q* precision is not among the window's records: it keeps the stored default.
    const OO::OutputOption kc[5] = {OO::CLUSTER_ESTIMATE_PREC, OO::CLUSTER_BENDMARK_PREC, OO::CLUSTER_SEGMENT_RANGE_PREC,
                                    OO::CLUSTER_APC_PREC, OO::CLUSTER_MADWD_PREC};
    for (int i = 0; i < 5; ++i) txtCluster[i]->setText(QString::number(o.GetInt(kc[i])));
    chkNumericValues->setChecked(m_c.bNumericValues);
    rbtnPeriod->setChecked(o.GetInt(OO::DECIMAL_SEPARATOR) == 0);
    rbtnComma->setChecked(o.GetInt(OO::DECIMAL_SEPARATOR) == 1);
} catch (BmException& e) {
    e.AddCallpath("SetControlValues()", kClass);
    throw;
}

// Common end of every edit signal: refreshes the dependent controls and enables Apply plus the two
// default buttons of the page concerned. 0 means graph, 1 statistics, and -1 the tab in front,
// which is right for typing because the edited box is on that tab.
void dlgDisplayOptions::changed(int iPage)
{
    if (m_bLoading) return;
    updateEnabling();
    btnApply->setEnabled(true);
    const int p = iPage >= 0 ? iPage : tbcDisplayOptions->currentIndex();
    (p == 0 ? btnGraphSetDefault : btnStatsSetDefault)->setEnabled(true);
    (p == 0 ? btnGraphLoadDefaults : btnStatsLoadDefaults)->setEnabled(true);
}

// Derives the state of all dependent controls from the current choices, so it can be called at any
// time and in any number. It also fills empty boxes from the chart and clears one check box, which
// means it can change values and not only states.
void dlgDisplayOptions::updateEnabling()
{
    const bool bLegend = chkShowLegend->isChecked();
    cmbLegendLocation->setEnabled(bLegend);
    txtLegendPrec->setEnabled(bLegend);
    chkShowAPCRanges->setEnabled(bLegend);
    // The legend must be on for each of these boxes; the CR box also needs advanced type 2 and the
    // segment box its own check box. The location boxes below follow only the Custom choice.
    txtCRPrec->setEnabled(bLegend && m_c.iAdvancedType == 2);
    txtAPCSegmentPrec->setEnabled(bLegend && chkShowAPCRanges->isChecked());
    const bool bCustom = cmbLegendLocation->currentIndex() == 4;
    txtLegendX->setEnabled(bCustom);
    txtLegendY->setEnabled(bCustom);
    // An empty box takes the chart's own legend position, cut to a whole number, so 12.9 becomes
    // 12. Text that is already there is kept.
    if (bCustom && txtLegendX->text().isEmpty() && m_c.pChart) txtLegendX->setText(QString::number(int(m_c.pChart->legend.dX)));
    if (bCustom && txtLegendY->text().isEmpty() && m_c.pChart) txtLegendY->setText(QString::number(int(m_c.pChart->legend.dY)));
    const bool bX = rbtnXManual->isChecked();
    for (QLineEdit* p : {txtXMin, txtXMax, txtXStep}) p->setEnabled(bX);
    // The minimum box stands for all three: if it is empty, all are overwritten with the chart's
    // axis, and if it has text, none is touched. This gives the user the current scale as a
    // starting point for a manual one.
    if (bX && m_c.pChart && txtXMin->text().isEmpty()) {
        txtXMin->setText(Num(m_c.pChart->xAxis.dMinimum));
        txtXMax->setText(Num(m_c.pChart->xAxis.dMaximum));
        txtXStep->setText(Num(m_c.pChart->xAxis.dInterval));
    }
    const bool bY = rbtnYManual->isChecked();
    for (QLineEdit* p : {txtYMin, txtYMax, txtYStep}) p->setEnabled(bY);
    if (bY && m_c.pChart && txtYMin->text().isEmpty()) {
        txtYMin->setText(Num(m_c.pChart->yAxis.dMinimum));
        txtYMax->setText(Num(m_c.pChart->yAxis.dMaximum));
        txtYStep->setText(Num(m_c.pChart->yAxis.dInterval));
    }
    // A manual minimum and a minimum of zero exclude each other. Clearing a checked box emits
    // toggled, which runs changed() and this method again unless loading is on; the nested run
    // finds the box already clear, so it ends there.
    if (bY) chkYZero->setChecked(false);
    chkYZero->setEnabled(!bY);
    btnSingleColor->setVisible(cmbColor->currentIndex() == 2);
    txtLabelAngle->setEnabled(chkCustomLabels->isChecked());
    // The decimals follow the check box, which must be both enabled and checked; the first
    // condition keeps rows switched off by showRecords disabled. The X and Y rows are left out
    // because they have no check box and stay editable.
    for (Row* r : {&rowDataAPC, &rowDataSE, &rowDataMatrix, &rowModel[0], &rowModel[1], &rowModel[2], &rowModel[3],
                   &rowModel[4], &rowTrendBendmarks, &rowJump, &rowRatio})
        if (r->pShow) r->pPrec->setEnabled(r->pShow->isEnabled() && r->pShow->isChecked());
    for (QLineEdit* p : {txtTrendAPCRange, txtTrendAPC, txtTrendProb}) p->setEnabled(chkTrendAPCs->isChecked());
    for (QLineEdit* p : {txtTrendAAPCRange, txtTrendAAPC, txtTrendPValue}) p->setEnabled(chkTrendAAPCs->isChecked());
}

void dlgDisplayOptions::warn(const QString& sText, const QString& sTitle)
{
    Prompter::Current().Message(sTitle, sText, PromptIcon::Warning);
}

// Keeps the chosen font in m_sFont and m_dFontSize, which GraphPageOK later stores, and shows it
// in the labels. It does not call changed(), so showRecords can use it too.
void dlgDisplayOptions::SetFont(int f, const QString& sName, double dSize)
{
    m_sFont[f] = sName;
    // Zero or a negative size becomes 8.25. Qt also reports -1 as the point size of a font that
    // was set in pixels.
    m_dFontSize[f] = dSize > 0 ? dSize : 8.25;
    lblFontName[f]->setText(sName.isEmpty() ? QStringLiteral("(default)") : sName);
    QFont face(sName.isEmpty() ? font().family() : sName);
    // The name is drawn in its own face but at a fixed size, so a 24 point title font does not
    // stretch the row; the real size is given as text beside it.
    face.setPointSizeF(8.25);
    lblFontName[f]->setFont(face);
    lblFontSize[f]->setText(QString::number(m_dFontSize[f], 'g', 4));
}

// Returns true only if a font was accepted. The dialog starts from the current choice, or from the
// dialog's own family if none is named, and a cancel leaves everything as it was.
bool dlgDisplayOptions::ChangeFont(int f)
{
    PromptRequest r;
    r.kind = PromptKind::Dialog;
    r.dialog = QStringLiteral("QFontDialog");
    r.title = QStringLiteral("Font");
    r.defaultButton = PromptCancel;
    QFont chosen;
    const int a = Prompter::Current().RunDialog(r, [&] {
        QFont start(m_sFont[f].isEmpty() ? font().family() : m_sFont[f]);
        start.setPointSizeF(m_dFontSize[f]);
        bool bOk = false;
        chosen = QFontDialog::getFont(&bOk, start, this, r.title);
        return bOk ? int(PromptOk) : int(PromptCancel);
    });
    if (a != PromptOk) return false;
    SetFont(f, chosen.family(), chosen.pointSizeF());
    changed(0);
    return true;
}

// No page check stores this box in a record, so the caller has to ask for it here.
bool dlgDisplayOptions::GetNumericValues() const { return chkNumericValues->isChecked(); }

// ---------------------------------------------------------------- page checks

bool dlgDisplayOptions::GraphPageOK()
try {
    // Checks the graph page and stores it in the same pass. Values are written as they are read,
    // so a false result can leave part of the page already stored; bOk only tells the caller
    // whether everything passed. Several warnings can appear in one run, as the checks carry on
    // after a failure.
    GraphDisplayOptions& g = *m_c.pGraph;
    bool bOk = true;
    g.SetInt(GO::X_AXIS_SCALE, rbtnXManual->isChecked() ? 1 : 0);
    if (rbtnXManual->isChecked()) {
        g.SetDouble(GO::X_AXIS_MIN, Decimal(txtXMin));
        g.SetDouble(GO::X_AXIS_MAX, Decimal(txtXMax));
        g.SetDouble(GO::X_AXIS_STEP, Decimal(txtXStep));
    }
    g.SetInt(GO::Y_AXIS_SCALE, rbtnYManual->isChecked() ? 2 : 0);
    if (rbtnYManual->isChecked()) {
        const double lo = Decimal(txtYMin), hi = Decimal(txtYMax), step = Decimal(txtYStep);
        g.SetDouble(GO::Y_AXIS_MIN, lo);
        g.SetDouble(GO::Y_AXIS_MAX, hi);
        // A step that would draw more than a hundred lines is refused.
        if (100.0 * step > hi - lo) {
            g.SetDouble(GO::Y_AXIS_STEP, step);
        } else {
            warn(QStringLiteral("The Y-Axis Step value you have chosen is too small. Please choose a larger number."));
            bOk = false;
        }
    }
    // The chain stops at the first bad box, so this block gives at most one warning. The CR box
    // takes part only for advanced type 2, where it is visible.
    if (!InRange(txtLegendPrec, 0, 10)) {
        warn(QStringLiteral("The APC/Slope Precision value must be between 0 and 10"));
        bOk = false;
    } else if (!InRange(txtAPCSegmentPrec, 0, 10)) {
        warn(QStringLiteral("The APC Segment Ranges Precision value must be between 0 and 10"));
        bOk = false;
    } else if (m_c.iAdvancedType == 2 && !InRange(txtCRPrec, 0, 10)) {
        warn(QStringLiteral("The CR Estimate Precision value must be between 0 and 10"));
        bOk = false;
    }
    if (cmbLegendLocation->currentIndex() == 4) {
        // The margins keep room for the legend inside the chart: a chart of 640 by 480 allows X
        // from 0 to 540 and Y from 0 to 420. Small charts are held at 0, and without a chart only
        // the position 0, 0 passes.
        const int w = m_c.pChart ? std::max(0, m_c.pChart->iWidth - 100) : 0;
        const int h = m_c.pChart ? std::max(0, m_c.pChart->iHeight - 60) : 0;
        const int x = Whole(txtLegendX), y = Whole(txtLegendY);
        // Both coordinates are stored together or not at all. Unreadable text counts as 0 here and
        // therefore passes as the left or top edge.
        if (x < 0 || x > w || y < 0 || y > h) {
            warn(QStringLiteral("Legend X Location must be between 0 and %1\nLegend Y Location must be between 0 and %2")
                     .arg(w)
                     .arg(h));
            bOk = false;
        } else {
            g.SetRegInt(GO::REG_LEGEND_X, x);
            g.SetRegInt(GO::REG_LEGEND_Y, y);
        }
    }
    g.SetString(GO::GRAPH_TITLE, BmString(txtTitle->text().toUtf8().constData()));
    g.SetString(GO::X_AXIS_TITLE, BmString(txtXLabel->text().toUtf8().constData()));
    g.SetString(GO::Y_AXIS_TITLE, BmString(txtYLabel->text().toUtf8().constData()));
    g.SetRegBool(GO::REG_SHOW_LEGEND, chkShowLegend->isChecked());
    g.SetRegInt(GO::REG_LEGEND_LOCATION, cmbLegendLocation->currentIndex());
    g.SetRegBool(GO::REG_SHOW_APC_RANGES, chkShowAPCRanges->isChecked());
    // Tested again because the warnings above do not leave the method: a value out of range must
    // not reach the record, which keeps its former number.
    if (InRange(txtLegendPrec, 0, 10)) g.SetRegInt(GO::REG_LEGEND_PREC, Whole(txtLegendPrec));
    if (InRange(txtAPCSegmentPrec, 0, 10)) g.SetRegInt(GO::REG_APC_SEGMENT_PREC, Whole(txtAPCSegmentPrec));
    if (InRange(txtCRPrec, 0, 10)) g.SetRegInt(GO::REG_CR_ESTIMATE_PREC, Whole(txtCRPrec));
    g.SetRegInt(GO::REG_COLOR, cmbColor->currentIndex());
    g.SetRegInt(GO::REG_SINGLE_COLOR, static_cast<int>(m_iSingleColor));
    g.SetRegInt(GO::REG_SYMBOL, cmbSymbol->currentIndex());
    g.SetRegInt(GO::REG_COMP_SYMBOL, cmbCompSymbol->currentIndex());
    // Outside 0 to 20, or 0 to 10 for the line width, the record keeps its former value and no
    // warning is given.
    if (InRange(txtSymbolSize, 0, 20)) g.SetRegInt(GO::REG_SYMBOL_SIZE, Whole(txtSymbolSize));
    if (InRange(txtLineWidth, 0, 10)) g.SetRegInt(GO::REG_LINE_WIDTH, Whole(txtLineWidth));
    g.SetRegBool(GO::REG_SHOW_GRID, chkShowGrid->isChecked());
    {
        const GO::StringOptions fontNames[3] = {GO::FONT_TITLE, GO::FONT_FOOTNOTE, GO::FONT_LEGEND};
        const GO::Option fontSizes[3] = {GO::FONT_TITLE_SIZE, GO::FONT_FOOTNOTE_SIZE, GO::FONT_LEGEND_SIZE};
        for (int f = 0; f < 3; ++f) {
            // An empty name means the default face and is not written, so the record's name stays;
            // the size is always written, as SetFont guarantees a positive one.
            if (!m_sFont[f].isEmpty()) g.SetString(fontNames[f], BmString(m_sFont[f].toUtf8().constData()));
            g.SetDouble(fontSizes[f], m_dFontSize[f]);
        }
    }
    g.SetRegBool(GO::REG_BENDMARK_LABELS, chkBendmarkLabels->isChecked());
    g.SetInt(GO::X_AXIS_VALUE_LABELS, chkCustomLabels->isChecked() ? 1 : 0);
    g.SetInt(GO::LOG_Y_AXIS, chkLogScale->isChecked() ? 1 : 0);
    g.SetInt(GO::Y_AXIS_ZERO, chkYZero->isChecked() ? 1 : 0);
    // The angle matters only with custom labels. While they are off, the box is disabled, and its
    // text is neither checked nor stored.
    if (chkCustomLabels->isChecked()) {
        if (InRange(txtLabelAngle, -90, 90)) {
            g.SetInt(GO::X_AXIS_LABEL_ANGLE, Whole(txtLabelAngle));
        } else {
            warn(QStringLiteral("The Label Angle must be between -90 and 90."));
            bOk = false;
        }
    }
    // An empty label box keeps the automatic label decimals (a negative option).
    auto labelOk = [](const QLineEdit* p) { return p->text().trimmed().isEmpty() || InRange(p, 0, 10); };
    // Both label precisions are written only if all five boxes pass, so one bad entry keeps the
    // old pair.
    if (!labelOk(txtXPrec) || !labelOk(txtYPrec) || !InRange(txtLegendPrec, 0, 10) ||
        !InRange(txtAPCSegmentPrec, 0, 10) || !InRange(txtCRPrec, 0, 10)) {
        warn(QStringLiteral("Graph Tab: Number of Decimal Places must be an integer between 0 and 10"));
        bOk = false;
    } else {
        // An empty box must be tested before Whole, which would return 0 and turn automatic
        // decimals into none.
        g.SetInt(GO::X_AXIS_PRECISION, txtXPrec->text().trimmed().isEmpty() ? -1 : Whole(txtXPrec));
        g.SetInt(GO::Y_AXIS_PRECISION, txtYPrec->text().trimmed().isEmpty() ? -1 : Whole(txtYPrec));
    }
    // Runs for manual axes only and reports at most one fault per axis, in the order limits, sign
    // of the step, size of the step. The values were stored above, so these tests decide the
    // result but take nothing back.
    for (const char* axis : {"X", "Y"}) {
        const bool bManual = *axis == 'X' ? rbtnXManual->isChecked() : rbtnYManual->isChecked();
        if (!bManual) continue;
        const double lo = Decimal(*axis == 'X' ? txtXMin : txtYMin), hi = Decimal(*axis == 'X' ? txtXMax : txtYMax),
                     step = Decimal(*axis == 'X' ? txtXStep : txtYStep);
        const QString a = QString::fromLatin1(axis);
        // The comparisons are negated so that a NaN fails them too; a plain lo >= hi would let it
        // through.
        if (!(lo < hi)) {
            warn(QStringLiteral("The %1-Axis Minimum must be less than the %1-Axis Maximum").arg(a));
            bOk = false;
        } else if (!(step > 0)) {
            warn(QStringLiteral("The %1-Axis Step Value must be greater than zero").arg(a));
            bOk = false;
        } else if (!(step < hi - lo)) {
            warn(QStringLiteral("The %1-Axis Step Value must fall within the %1-Axis range (%1-Axis Max - %1-Axis Min)").arg(a));
            bOk = false;
        }
    }
    return bOk;
} catch (BmException& e) {
    e.AddCallpath("GraphPageOK()", kClass);
    throw;
}

bool dlgDisplayOptions::DataPageOK()
try {
    // Checks all rows before storing the first one, so a failed page leaves its records untouched.
    // Rows with a disabled decimals box are neither checked nor stored, which relies on
    // updateEnabling having run after the last change.
    const Row* rows[5] = {&rowDataX, &rowDataY, &rowDataAPC, &rowDataSE, &rowDataMatrix};
    for (const Row* r : rows)
        if (r->pPrec->isEnabled() && !InRange(r->pPrec, 0, 10)) {
            warn(QStringLiteral("Data Tab: Number of Decimal Places must be an integer between 0 and 10"));
            return false;
        }
    OutputDisplayOptions& o = *m_c.pOutput;
    for (const Row* r : rows)
        if (r->pPrec->isEnabled()) o.SetInt(r->ePrec, Whole(r->pPrec));
    o.SetBool(OO::DATA_SHOW_APCS, rowDataAPC.pShow->isChecked());
    // Without standard errors the box was cleared by showRecords; storing that would wipe the
    // user's choice for later results. The matrix row below is guarded for the same reason.
    if (m_c.bStandardErrors) o.SetBool(OO::DATA_SHOW_SES, rowDataSE.pShow->isChecked());
    if (rowDataMatrix.pShow->isEnabled()) o.SetBool(OO::DATA_SHOW_MATRIX, rowDataMatrix.pShow->isChecked());
    return true;
} catch (BmException& e) {
    e.AddCallpath("DataPageOK()", kClass);
    throw;
}

bool dlgDisplayOptions::ModelEstimatesPageOK()
try {
    // Checks every row, including those not selected, and insists on at least one selected
    // statistic. Storing starts only after both tests have passed for the whole group.
    bool bAny = false;
    for (const Row& r : rowModel) {
        if (!InRange(r.pPrec, 0, 10)) {
            warn(QStringLiteral("Model Estimates Tab: Number of Decimal Places must be an integer between 0 and 10"));
            return false;
        }
        bAny = bAny || r.pShow->isChecked();
    }
    if (!bAny) {
        warn(QStringLiteral("ALERT:\n\nAt least one statistic on the Models Tab must be selected"));
        return false;
    }
    for (const Row& r : rowModel) {
        m_c.pOutput->SetInt(r.ePrec, Whole(r.pPrec));
        m_c.pOutput->SetBool(r.eShow, r.pShow->isChecked());
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("ModelEstimatesPageOK()", kClass);
    throw;
}

bool dlgDisplayOptions::ModelSelectionPageOK()
try {
    // Works differently from its neighbours: each valid value is stored at once, even if the other
    // one fails, and the faults are collected into one message. An empty s at the end means that
    // both passed.
    QString s;
    // The test result needs at least 3 decimals; 2 is refused here although most other boxes
    // accept it.
    if (InRange(txtSelectionTest, 3, 10))
        m_c.pOutput->SetInt(OO::MODEL_F_STAT_PREC, Whole(txtSelectionTest));
    else
        s += QStringLiteral("Test for Number of Bendmarks Number of Decimal PLaces must be an integer betwwen 3 and 10.\n\n");
    if (InRange(txtSelectionMADWD, 0, 10)) {
        m_c.pOutput->SetInt(OO::MADWD_PREC, Whole(txtSelectionMADWD));
    } else {
        BmString a;
        if (m_c.pSession) m_c.pSession->GetIntervalAbbrev(&a, bmSession::ABBREV_CHANGE, bmSession::INTERVAL_CAPITALIZED);
        s += (a.GetLength() ? QString::fromUtf8(a.GetCString()) : QStringLiteral("Apc")) +
             QStringLiteral(" Difference Number of Decimal Places must be an integer betwwen 0 and 10.");
    }
    if (s.isEmpty()) return true;
    warn(QStringLiteral("Model Selection Tab:  ") + s);
    return false;
} catch (BmException& e) {
    e.AddCallpath("ModelSelectionPageOK()", kClass);
    throw;
}

bool dlgDisplayOptions::TrendsPageOK()
try {
    // The two probability boxes need 3 to 10 decimals, the remaining five 0 to 10. All tests,
    // including the one for a selected statistic, come before the first write, so a failure stores
    // nothing.
    if (!InRange(txtTrendProb, 3, 10)) {
        warn(QStringLiteral("ALERT:\n\nNumber of Decimal Places for Prob < |t| must be an integer between 3 and 10"));
        return false;
    }
    if (!InRange(txtTrendPValue, 3, 10)) {
        warn(QStringLiteral("ALERT:\n\nNumber of Decimal Places for P-Value must be an integer between 3 and 10"));
        return false;
    }
    for (QLineEdit* p : {rowTrendBendmarks.pPrec, txtTrendAPCRange, txtTrendAPC, txtTrendAAPCRange, txtTrendAAPC})
        if (!InRange(p, 0, 10)) {
            warn(QStringLiteral("Trends Tab: Number of Decimal Places must be an integer between 0 and 10"));
            return false;
        }
    if (!rowTrendBendmarks.pShow->isChecked() && !chkTrendAPCs->isChecked() && !chkTrendAAPCs->isChecked()) {
        warn(QStringLiteral("ALERT:\n\nAt least one statistic on the Trends Tab must be selected"));
        return false;
    }
    OutputDisplayOptions& o = *m_c.pOutput;
    o.SetBool(OO::TREND_SHOW_BENDMARKS, rowTrendBendmarks.pShow->isChecked());
    o.SetInt(OO::TREND_BENDMARK_PREC, Whole(rowTrendBendmarks.pPrec));
    o.SetBool(OO::MODEL_SHOW_APCS, chkTrendAPCs->isChecked());
    o.SetBool(OO::MODEL_SHOW_AAPCS, chkTrendAAPCs->isChecked());
    o.SetInt(OO::TRENDS_APC_RANGE_PREC, Whole(txtTrendAPCRange));
    o.SetInt(OO::TREND_APC_PREC, Whole(txtTrendAPC));
    o.SetInt(OO::TRENDS_T_PVALUE_PREC, Whole(txtTrendProb));
    o.SetInt(OO::MODEL_SEGMENT_RANGE_PREC, Whole(txtTrendAAPCRange));
    o.SetInt(OO::MODEL_AAPC_PREC, Whole(txtTrendAAPC));
    o.SetInt(OO::TRENDS_PVALUE_PREC, Whole(txtTrendPValue));
    return true;
} catch (BmException& e) {
    e.AddCallpath("TrendsPageOK()", kClass);
    throw;
}

bool dlgDisplayOptions::AdvancedPageOK()
try {
    // Checks and stores only the group that belongs to the advanced type; another type passes
    // without any write. Within a group everything is checked before the first write.
    OutputDisplayOptions& o = *m_c.pOutput;
    if (m_c.iAdvancedType == 1) {
        QString s;
        if (!InRange(txtCompPValue, 3, 10))
            s += QStringLiteral("Comparison P-Value Number of Decimal Places must be an integer between 3 and 10");
        if (!InRange(txtCompSignificance, 0, 10))
            s += (s.isEmpty() ? QString() : QStringLiteral("\n")) +
                 QStringLiteral("Significance Level Number of Decimal Places must be an integer between 0 and 10");
        if (!s.isEmpty()) {
            warn(QStringLiteral("Comparison Tab:  ") + s, QStringLiteral("Comparison Tab Error"));
            return false;
        }
        o.SetInt(OO::COMPARISON_PVALUE_PREC, Whole(txtCompPValue));
        o.SetInt(OO::COMPARISON_SIG_LEVEL_PREC, Whole(txtCompSignificance));
    } else if (m_c.iAdvancedType == 2) {
        // The jump and the ratio are tested only if the context has them, and the writes below
        // follow the same conditions, so the record of an absent part keeps its values.
        if ((m_c.bJump && !InRange(rowJump.pPrec, 0, 10)) || (m_c.bRatio && !InRange(rowRatio.pPrec, 0, 10))) {
            warn(QStringLiteral("Jump Model Tab:  Number of Decimal Places must be an integer between 0 and 10"),
                 QStringLiteral("Jump Model Tab Error"));
            return false;
        }
        if (m_c.bJump) {
            o.SetInt(OO::MODEL_JUMP_PREC, Whole(rowJump.pPrec));
            o.SetBool(OO::MODEL_SHOW_JUMP, rowJump.pShow->isChecked());
        }
        if (m_c.bRatio) {
            o.SetInt(OO::MODEL_CR_PREC, Whole(rowRatio.pPrec));
            o.SetBool(OO::MODEL_SHOW_CR, rowRatio.pShow->isChecked());
        }
    } else if (m_c.iAdvancedType == 3) {
        for (QLineEdit* p : txtCluster)
            if (!InRange(p, 0, 10)) {
                warn(QStringLiteral("Cross Cluster Tab:  Number of Decimal Places must be an integer between 0 and 10"),
                     QStringLiteral("Cross Cluster Tab Error"));
                return false;
            }
        // The keys must stay in the order of txtCluster, that is, the order of the captions in
        // buildStatisticsPage. Here all six are stored, Q* included.
        const OO::OutputOption kc[6] = {OO::CLUSTER_ESTIMATE_PREC, OO::CLUSTER_BENDMARK_PREC,
                                        OO::CLUSTER_SEGMENT_RANGE_PREC, OO::CLUSTER_APC_PREC,
                                        OO::CLUSTER_MADWD_PREC, OO::CLUSTER_Q_STAR_PREC};
        for (int i = 0; i < 6; ++i) o.SetInt(kc[i], Whole(txtCluster[i]));
    }
    return true;
} catch (BmException& e) {
    e.AddCallpath("AdvancedPageOK()", kClass);
    throw;
}

// Cannot fail, as the pair offers only two values: 1 for Comma, otherwise 0. Only PressOk calls
// it.
void dlgDisplayOptions::GeneralPageOK() { m_c.pOutput->SetInt(OO::DECIMAL_SEPARATOR, rbtnComma->isChecked() ? 1 : 0); }

// Runs every page check even after one has failed, so the good pages take effect at once. The
// callback receives one flag for each page that passed and can refresh just those; it is called
// even if none did. With advanced type 0 the advanced flag is never set.
void dlgDisplayOptions::PressApply()
try {
    unsigned passed = 0;
    if (GraphPageOK()) passed |= PageGraph;
    if (DataPageOK()) passed |= PageData;
    if (ModelEstimatesPageOK()) passed |= PageModel;
    if (ModelSelectionPageOK()) passed |= PageSelection;
    if (TrendsPageOK()) passed |= PageTrends;
    if (m_c.iAdvancedType != 0 && AdvancedPageOK()) passed |= PageAdvanced;
    if (m_c.fnApplied) m_c.fnApplied(passed);
    // Disabled whatever the outcome; the next edit enables it again through changed().
    btnApply->setEnabled(false);
} catch (BmException& e) {
    e.AddCallpath("btnApply_Click()", kClass);
    throw;
}

// Stops at the first page that fails, so the user sees that page's warnings only, and returns
// false with the dialog still open. Pages checked before it have already stored their values.
// fnApplied is not called on this path; the caller learns of success from accept() or the result.
bool dlgDisplayOptions::PressOk()
try {
    if (!GraphPageOK() || !DataPageOK() || !ModelEstimatesPageOK() || !ModelSelectionPageOK() || !TrendsPageOK())
        return false;
    GeneralPageOK();
    if (m_c.iAdvancedType != 0 && !AdvancedPageOK()) return false;
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("btnOk_Click()", kClass);
    throw;
}

// ---------------------------------------------------------------- defaults

void dlgDisplayOptions::SetGraphDefaults()
try {
    bmRegistry& r = *m_c.pRegistry;
    auto put = [&](GO::RegistryOption e, double v) { r.SetSingleGraphDisplayOption(e, v); };
    put(GO::REG_SHOW_LEGEND, chkShowLegend->isChecked());
    put(GO::REG_LEGEND_LOCATION, cmbLegendLocation->currentIndex());
    put(GO::REG_SHOW_APC_RANGES, chkShowAPCRanges->isChecked());
    put(GO::REG_APC_SEGMENT_PREC, Whole(txtAPCSegmentPrec));
    put(GO::REG_LEGEND_PREC, Whole(txtLegendPrec));
    put(GO::REG_CR_ESTIMATE_PREC, Whole(txtCRPrec));
    // Cast to int before it becomes a double: opaque red is saved as -65536 and not as 4294901760,
    // which matches the int that LoadGraphDefaults reads back.
    put(GO::REG_SINGLE_COLOR, static_cast<int>(m_iSingleColor));
    put(GO::REG_COLOR, cmbColor->currentIndex());
    put(GO::REG_SYMBOL, cmbSymbol->currentIndex());
    put(GO::REG_COMP_SYMBOL, cmbCompSymbol->currentIndex());
    put(GO::REG_LINE_WIDTH, Whole(txtLineWidth));
    put(GO::REG_SYMBOL_SIZE, Whole(txtSymbolSize));
    put(GO::REG_SHOW_GRID, chkShowGrid->isChecked());
    Prompter::Current().Message(
        QStringLiteral("Notice"),
        QStringLiteral("Default settings for the Legend section and the Colors and Symbols section saved."),
        PromptIcon::Information);
    btnGraphSetDefault->setEnabled(false);
} catch (BmException& e) {
    e.AddCallpath("btnSetGraphDefault_Click()", kClass);
    throw;
}

// Puts the saved defaults into the controls without touching the records; they take effect with
// Apply or OK. It serves both the constructor and the Load Defaults button, and needs a registry
// in either case.
void dlgDisplayOptions::LoadGraphDefaults()
try {
    const bmRegistry& r = *m_c.pRegistry;
    // The former state is remembered and restored instead of simply cleared, because the
    // constructor calls this with loading already on and must keep it on for the steps that
    // follow.
    const bool bWas = m_bLoading;
    m_bLoading = true;
    auto i = [&](GO::RegistryOption e) { return r.GetSingleGraphDisplayOptionInt(e); };
    chkShowLegend->setChecked(r.GetSingleGraphDisplayOptionBool(GO::REG_SHOW_LEGEND));
    // Stored indexes are tested like those in showRecords: a value outside the list leaves the
    // current selection.
    if (i(GO::REG_LEGEND_LOCATION) >= 0 && i(GO::REG_LEGEND_LOCATION) < 5) cmbLegendLocation->setCurrentIndex(i(GO::REG_LEGEND_LOCATION));
    chkShowAPCRanges->setChecked(r.GetSingleGraphDisplayOptionBool(GO::REG_SHOW_APC_RANGES));
    txtAPCSegmentPrec->setText(QString::number(i(GO::REG_APC_SEGMENT_PREC)));
    txtLegendPrec->setText(QString::number(i(GO::REG_LEGEND_PREC)));
    txtCRPrec->setText(QString::number(i(GO::REG_CR_ESTIMATE_PREC)));
    m_iSingleColor = static_cast<unsigned>(i(GO::REG_SINGLE_COLOR));
    if (i(GO::REG_COLOR) >= 0 && i(GO::REG_COLOR) < 3) cmbColor->setCurrentIndex(i(GO::REG_COLOR));
    if (i(GO::REG_SYMBOL) >= 0 && i(GO::REG_SYMBOL) < 10) cmbSymbol->setCurrentIndex(i(GO::REG_SYMBOL));
    if (i(GO::REG_COMP_SYMBOL) >= 0 && i(GO::REG_COMP_SYMBOL) < 10) cmbCompSymbol->setCurrentIndex(i(GO::REG_COMP_SYMBOL));
    // The same limits as in GraphPageOK, 10 for the width and 20 for the size, so a default out of
    // range never reaches the box.
    if (i(GO::REG_LINE_WIDTH) >= 0 && i(GO::REG_LINE_WIDTH) <= 10) txtLineWidth->setText(QString::number(i(GO::REG_LINE_WIDTH)));
    if (i(GO::REG_SYMBOL_SIZE) >= 0 && i(GO::REG_SYMBOL_SIZE) <= 20) txtSymbolSize->setText(QString::number(i(GO::REG_SYMBOL_SIZE)));
    chkShowGrid->setChecked(r.GetSingleGraphDisplayOptionBool(GO::REG_SHOW_GRID));
    m_bLoading = bWas;
    // Only for the button: in the constructor loading is still on, and it sets the states itself.
    // updateEnabling goes first because its signals may enable Set As Default, which must end up
    // disabled as the page now equals the defaults.
    if (!m_bLoading) {
        updateEnabling();
        btnGraphSetDefault->setEnabled(false);
        btnGraphLoadDefaults->setEnabled(false);
        btnApply->setEnabled(true);
    }
} catch (BmException& e) {
    e.AddCallpath("btnLoadGraphDefaults_Click()", kClass);
    throw;
}

namespace {
// The statistics page's stored pairs: show key (or none) and precision key.
struct StatKey {
    OO::OutputOption eShow;
    OO::OutputOption ePrec;
};
}  // namespace

// Saves the statistics controls to the registry and needs one to be set. Rows that the current
// results do not offer are left out, so their cleared check boxes do not overwrite a default meant
// for other results. The decimals are not range-checked here.
void dlgDisplayOptions::SetStatisticsDefaults()
try {
    bmRegistry& r = *m_c.pRegistry;
    auto put = [&](OO::OutputOption e, double v) { r.SetSingleOutputDisplayOption(e, v); };
    if (m_c.bStandardErrors) {
        put(OO::DATA_SHOW_SES, rowDataSE.pShow->isChecked());
        put(OO::DATA_SE_PREC, Whole(rowDataSE.pPrec));
    }
    put(OO::DATA_SHOW_APCS, rowDataAPC.pShow->isChecked());
    put(OO::DATA_X_PREC, Whole(rowDataX.pPrec));
    put(OO::DATA_Y_PREC, Whole(rowDataY.pPrec));
    put(OO::DATA_APC_PREC, Whole(rowDataAPC.pPrec));
    // The rows carry their own keys from buildStatisticsPage, so a changed key there needs no
    // change here.
    for (const Row& m : rowModel) {
        put(m.eShow, m.pShow->isChecked());
        put(m.ePrec, Whole(m.pPrec));
    }
    put(OO::TREND_SHOW_BENDMARKS, rowTrendBendmarks.pShow->isChecked());
    put(OO::MODEL_SHOW_APCS, chkTrendAPCs->isChecked());
    put(OO::MODEL_SHOW_AAPCS, chkTrendAAPCs->isChecked());
    put(OO::TREND_BENDMARK_PREC, Whole(rowTrendBendmarks.pPrec));
    put(OO::TRENDS_APC_RANGE_PREC, Whole(txtTrendAPCRange));
    put(OO::TREND_APC_PREC, Whole(txtTrendAPC));
    put(OO::TRENDS_T_PVALUE_PREC, Whole(txtTrendProb));
    put(OO::MODEL_SEGMENT_RANGE_PREC, Whole(txtTrendAAPCRange));
    put(OO::MODEL_AAPC_PREC, Whole(txtTrendAAPC));
    put(OO::TRENDS_PVALUE_PREC, Whole(txtTrendPValue));
    put(OO::MODEL_F_STAT_PREC, Whole(txtSelectionTest));
    // Only the group on screen is saved; the defaults of the other advanced types stay as they
    // are.
    if (m_c.iAdvancedType == 1) {
        put(OO::COMPARISON_PVALUE_PREC, Whole(txtCompPValue));
        put(OO::COMPARISON_SIG_LEVEL_PREC, Whole(txtCompSignificance));
    } else if (m_c.iAdvancedType == 2) {
        if (m_c.bJump) {
            put(OO::MODEL_SHOW_JUMP, rowJump.pShow->isChecked());
            put(OO::MODEL_JUMP_PREC, Whole(rowJump.pPrec));
        }
        if (m_c.bRatio) {
            put(OO::MODEL_SHOW_CR, rowRatio.pShow->isChecked());
            put(OO::MODEL_CR_PREC, Whole(rowRatio.pPrec));
        }
    } else if (m_c.iAdvancedType == 3) {
        const OO::OutputOption kc[6] = {OO::CLUSTER_ESTIMATE_PREC, OO::CLUSTER_BENDMARK_PREC,
                                        OO::CLUSTER_SEGMENT_RANGE_PREC, OO::CLUSTER_APC_PREC,
                                        OO::CLUSTER_MADWD_PREC, OO::CLUSTER_Q_STAR_PREC};
        for (int k = 0; k < 6; ++k) put(kc[k], Whole(txtCluster[k]));
    }
    Prompter::Current().Message(QStringLiteral("Notice"), QStringLiteral("Default settings saved."), PromptIcon::Information);
    btnStatsSetDefault->setEnabled(false);
} catch (BmException& e) {
    e.AddCallpath("btnSetStatsDefault_Click()", kClass);
    throw;
}

// Counterpart for the statistics page, with the same handling of the loading flag as
// LoadGraphDefaults. The decimals of all advanced groups are loaded, hidden ones included, so that
// their boxes hold a value.
void dlgDisplayOptions::LoadStatisticsDefaults()
try {
    const bmRegistry& r = *m_c.pRegistry;
    const bool bWas = m_bLoading;
    m_bLoading = true;
    auto prec = [&](QLineEdit* p, OO::OutputOption e) { p->setText(QString::number(r.GetSingleOutputDisplayOptionInt(e))); };
    auto row = [&](Row& x) {
        prec(x.pPrec, x.ePrec);
        // The decimals are loaded in any case, but a disabled check box is left alone: it belongs
        // to a row that is not available, and checking it would show something the results cannot
        // give.
        if (x.pShow && x.pShow->isEnabled()) x.pShow->setChecked(r.GetSingleOutputDisplayOptionBool(x.eShow));
    };
    for (Row* x : {&rowDataX, &rowDataY, &rowDataAPC, &rowDataSE, &rowModel[0], &rowModel[1], &rowModel[2], &rowModel[3],
                   &rowModel[4], &rowTrendBendmarks, &rowJump, &rowRatio})
        row(*x);
    chkTrendAPCs->setChecked(r.GetSingleOutputDisplayOptionBool(OO::MODEL_SHOW_APCS));
    chkTrendAAPCs->setChecked(r.GetSingleOutputDisplayOptionBool(OO::MODEL_SHOW_AAPCS));
    prec(txtTrendAPCRange, OO::TRENDS_APC_RANGE_PREC);
    prec(txtTrendAPC, OO::TREND_APC_PREC);
    prec(txtTrendProb, OO::TRENDS_T_PVALUE_PREC);
    prec(txtTrendAAPCRange, OO::MODEL_SEGMENT_RANGE_PREC);
    prec(txtTrendAAPC, OO::MODEL_AAPC_PREC);
    prec(txtTrendPValue, OO::TRENDS_PVALUE_PREC);
    prec(txtSelectionTest, OO::MODEL_F_STAT_PREC);
    prec(txtCompPValue, OO::COMPARISON_PVALUE_PREC);
    prec(txtCompSignificance, OO::COMPARISON_SIG_LEVEL_PREC);
    const OO::OutputOption kc[6] = {OO::CLUSTER_ESTIMATE_PREC, OO::CLUSTER_BENDMARK_PREC, OO::CLUSTER_SEGMENT_RANGE_PREC,
                                    OO::CLUSTER_APC_PREC,      OO::CLUSTER_MADWD_PREC,    OO::CLUSTER_Q_STAR_PREC};
    for (int k = 0; k < 6; ++k) prec(txtCluster[k], kc[k]);
    const int iSep = r.GetSingleOutputDisplayOptionInt(OO::DECIMAL_SEPARATOR);
    // Qt ignores unchecking the chosen button of an exclusive pair; it gives way when the other is
    // checked on the next line. A stored value other than 0 or 1 therefore keeps the present
    // choice.
    rbtnPeriod->setChecked(iSep == 0);
    rbtnComma->setChecked(iSep == 1);
    m_bLoading = bWas;
    // As on the graph page, the states are set only for a click on the button. Apply is enabled
    // because the records still hold the former values.
    if (!m_bLoading) {
        updateEnabling();
        btnStatsSetDefault->setEnabled(false);
        btnStatsLoadDefaults->setEnabled(false);
        btnApply->setEnabled(true);
    }
} catch (BmException& e) {
    e.AddCallpath("btnLoadStatsDefaults_Click()", kClass);
    throw;
}
