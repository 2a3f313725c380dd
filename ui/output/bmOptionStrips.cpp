// bmOptionStrips: the strips' boxes, their enabling rules, checks and writes.
#include "ui/output/bmOptionStrips.h"

#include "app/bmNumberEntry.h"
#include "session/bmSession.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using OO = OutputDisplayOptions;

// Lays out one options page per output tab and moves values between its boxes and the option
// records. The constructor builds the pages from tables of boxes, and Refresh then loads the texts
// and decides which boxes are enabled. That enabled state is shared: Check and Store both skip a
// disabled box. Store does no range test of its own, so Check has to pass first. User actions
// leave as signals, and nothing is written to the records until the owner calls Store or
// StoreGraph. The captions are indexed by Strip, so they must keep the order of that enum.
const char* const kCaptions[bmOptionStrips::NumStrips] = {
    "Graph Tab Options",          "Data Tab Options",        "Model Estimates Tab Options",
    "Trends Tab Options",         "Model Selection Tab Options", "Comparison Tab Options",
    "Jump Model Tab Options",     "Cross Cluster Tab Options"};

// Both tests take the session's jump/comparability type. Types 3 and 6 satisfy both and enable
// both boxes of the Jump strip; 0 satisfies neither.
bool JumpShown(int t) { return t == 1 || t == 3 || t == 4 || t == 6; }
bool RatioShown(int t) { return t == 2 || t == 3 || t == 5 || t == 6; }

}  // namespace

// The whole trimmed text must be an integer: "4.5", "12a", an empty box and a number too large for
// int all give 0. A box with range 0 to 9 therefore accepts an empty text as 0, while one that
// starts at 3 reports it.
int StripWholeNumber(const QString& sText)
{
    bool bOk = false;
    const int v = sText.trimmed().toInt(&bOk);
    return bOk ? v : 0;
}

double StripDecimalNumber(const QString& sText)
{
    double d = 0.0;
    if (bmNumberEntry::Read(sText, d)) return d;
    // A text the program set that is no number reads as its leading number.
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    // The exponent counts only when digits follow it, so "1e" reads 1 and " -3e2x" reads -300. The
    // match may include leading blanks, hence the trim before the conversion.
    const QRegularExpressionMatch m = re.match(sText);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

QString CheckGraphStrip(double dMin, double dMax, double dStep)
{
    // The comparisons are written negated so that a NaN, which compares false with everything,
    // fails the check instead of passing it.
    if (!(dMin < dMax)) return QStringLiteral("The Y-Axis Minimum must be less than the Y-Axis Maximum\n");
    if (!(dStep > 0.0)) return QStringLiteral("The Y-Axis Step Value must be greater than zero\n");
    // A step equal to the whole range is refused as well: with 0 to 10, a step of 10 fails and 9.5
    // passes.
    if (!(dStep < dMax - dMin))
        return QStringLiteral("The Y-Axis Step Value must fall within the Y-Axis range (Y-Axis Max - Y-Axis Min)\n");
    return QString();
}

QString CheckStripBoxes(const QString& sPrefix, const std::vector<const bmStripBox*>& vBoxes)
{
    QString s;
    for (const bmStripBox* b : vBoxes) {
        if (b->sItem == nullptr) continue;
        const int v = StripWholeNumber(b->pEdit->text());
        // An emptied Trends "P-Value" box reads 0, below its low bound of 3, and adds "Trends Tab
        // Options: Number of decimal places for P-Value must be between 3 and 9." The arg calls
        // bind to the last literal only, so a percent sign in the prefix or item is left alone.
        if (v < b->iLow || v > b->iHigh)
            s += sPrefix + QStringLiteral("Number of decimal places for ") + QString::fromLatin1(b->sItem) +
                 QStringLiteral(" must be between %1 and %2.\n").arg(b->iLow).arg(b->iHigh);
    }
    return s;
}

bmOptionStrips::bmOptionStrips(QWidget* pParent) : QWidget(pParent)
{
    setObjectName(QStringLiteral("bmOptionStrips"));
    // Each row holds the caption, the name used in messages, the option and, where it is not 0,
    // the lowest value allowed; the highest stays 9. Row order is the order on screen. Box finds a
    // row by its exact caption, so changing a caption's spelling also changes the key its callers
    // must pass.
    m_vBoxes[Data] = {{"X Values", "X Values", OO::DATA_X_PREC},
                      {"Y Values", "Y Values", OO::DATA_Y_PREC},
                      {"APC Values", "APC Values", OO::DATA_APC_PREC},
                      {"Standard Error", "Standard Error", OO::DATA_SE_PREC},
                      {"Var-Covar Matrix", "Var-Covar Matrix", OO::DATA_MATRIX_PREC}};
    m_vBoxes[ModelEstimates] = {{"Model Statistics", "Model Statistics", OO::MODEL_SSE_PREC},
                                {"Est. Bendmarks", "Est. Bendmarks", OO::MODEL_BENDMARK_PREC},
                                {"Reg. Coefficients", "Reg. Coeffiecients", OO::MODEL_ESTIMATE_PREC},
                                {"Covar. Matix", "Covar. Matrix", OO::MODEL_COVARIANCE_PREC},
                                {"Corr. Matrix", "Corr. Matrix", OO::MODEL_CORRELATION_PREC}};
    m_vBoxes[Trends] = {{"Est. Bendmarks", "Est. Bendmarks", OO::TREND_BENDMARK_PREC},
                        {"APC Ranges", "APC Ranges", OO::TRENDS_APC_RANGE_PREC},
                        {"APC Values", "APC Values", OO::TREND_APC_PREC},
                        {"Prob > | t|", "Prob > |t|", OO::TRENDS_T_PVALUE_PREC, 3},
                        {"AAPC Ranges", "AAPC Ranges", OO::MODEL_SEGMENT_RANGE_PREC},
                        {"AAPC Values", "AAPC Values", OO::MODEL_AAPC_PREC},
                        {"P-Value", "P-Value", OO::TRENDS_PVALUE_PREC, 3}};
    m_vBoxes[ModelSelection] = {{"Test for Number of Bendmarks", "Test for Number of Bendmarks", OO::MODEL_F_STAT_PREC},
                                {"APC Difference", "APC Differences", OO::MADWD_PREC}};
    m_vBoxes[Comparison] = {{"P-Value", "P-Value", OO::COMPARISON_PVALUE_PREC, 3},
                            {"Significance Level", "the Significance Level", OO::COMPARISON_SIG_LEVEL_PREC}};
    // The order of these two rows matters: Check addresses them as 0 and 1 when it renames them
    // for the Model Estimates messages.
    m_vBoxes[Jump] = {{"Jump Model", "the Jump Model", OO::MODEL_JUMP_PREC},
                      {"Comp. Ratio", "the Comparability Ratio", OO::MODEL_CR_PREC}};
    // The cross-cluster strip applies its values unchecked.
    m_vBoxes[CrossCluster] = {{"Est. Parameters", nullptr, OO::CLUSTER_ESTIMATE_PREC},
                              {"Est. Bendmarks", nullptr, OO::CLUSTER_BENDMARK_PREC},
                              {"APC Ranges", nullptr, OO::CLUSTER_SEGMENT_RANGE_PREC},
                              {"APC Values", nullptr, OO::CLUSTER_APC_PREC}};

    auto* pRoot = new QVBoxLayout(this);
    pRoot->setContentsMargins(0, 0, 0, 0);
    pRoot->setSpacing(2);
    auto* pHead = new QHBoxLayout;
    btnOptionsArrow = new QToolButton(this);
    btnOptionsArrow->setObjectName(QStringLiteral("btnOptionsArrow"));
    btnOptionsArrow->setArrowType(Qt::DownArrow);
    btnOptionsArrow->setAutoRaise(true);
    auto* pTitle = new QLabel(QStringLiteral("Options"), this);
    pHead->addWidget(btnOptionsArrow);
    pHead->addWidget(pTitle, 1);
    pRoot->addLayout(pHead);

    pnlTabOptions = new QWidget(this);
    pnlTabOptions->setObjectName(QStringLiteral("pnlTabOptions"));
    auto* pPanel = new QVBoxLayout(pnlTabOptions);
    pPanel->setContentsMargins(0, 0, 0, 0);
    m_pStack = new QStackedWidget(pnlTabOptions);
    pPanel->addWidget(m_pStack);
    // Pages are added in enum order, so a Strip value is also its page index in the stack, which
    // ShowTab relies on.
    for (int s = 0; s < NumStrips; ++s) {
        auto* g = new QGroupBox(QString::fromLatin1(kCaptions[s]), m_pStack);
        auto* grid = new QGridLayout(g);
        grid->setContentsMargins(6, 4, 6, 4);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(2);
        if (s == Graph) {
            const char* labels[3] = {"Y-Axis Minimum:", "Y-Axis Maximum:", "Y-Axis Step Value:"};
            // Pointers to the members let one loop create the three edits and store each in its
            // own field.
            QLineEdit** edits[3] = {&m_pYMin, &m_pYMax, &m_pYStep};
            for (int i = 0; i < 3; ++i) {
                grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), g), i, 0);
                *edits[i] = new QLineEdit(g);
                (*edits[i])->setMaximumWidth(90);
                bmNumberEntry::Install(*edits[i], NumberEntry::Signed);
                grid->addWidget(*edits[i], i, 1);
            }
            m_pAuto = new QCheckBox(QStringLiteral("Auto Y-Scale"), g);
            grid->addWidget(m_pAuto, 3, 0, 1, 2);
            chkViewMultipleModels = new QCheckBox(QStringLiteral("View &Multiple Models Simultaneously"), g);
            chkViewMultipleModels->setObjectName(QStringLiteral("chkViewMultipleModels"));
            grid->addWidget(chkViewMultipleModels, 4, 0, 1, 2);
            btnSelectGraphColors = new QPushButton(QStringLiteral("Line Colors"), g);
            btnSelectGraphColors->setObjectName(QStringLiteral("btnSelectGraphColors"));
            btnSelectGraphColors->hide();
            grid->addWidget(btnSelectGraphColors, 5, 0, 1, 2, Qt::AlignLeft);
            m_pYMin->installEventFilter(this);
            connect(m_pYMin, &QLineEdit::returnPressed, this, [this] { emit yMinimumCommitted(); });
            // Refresh also changes this check box. The Y boxes must follow in either case, but the
            // signal is held back so that loading the options is not taken for a user's choice.
            connect(m_pAuto, &QCheckBox::toggled, this, [this] {
                updateYBoxes();
                if (!m_bRefreshing) emit autoYScaleToggled();
            });
            connect(chkViewMultipleModels, &QCheckBox::toggled, this, [this](bool b) {
                btnSelectGraphColors->setVisible(b);
                if (!m_bRefreshing) emit multipleModelsToggled(b);
            });
            connect(btnSelectGraphColors, &QPushButton::clicked, this, [this] { emit lineColorsClicked(); });
        } else {
            int row = 0;
            // The row is taken by reference because the new edit is stored in it; with a copy,
            // pEdit would stay null and Refresh would dereference it.
            for (bmStripBox& b : m_vBoxes[static_cast<size_t>(s)]) {
                grid->addWidget(new QLabel(QString::fromLatin1(b.sLabel), g), row, 0);
                b.pEdit = new QLineEdit(g);
                b.pEdit->setMaximumWidth(48);
                bmNumberEntry::Install(b.pEdit, NumberEntry::Whole);
                grid->addWidget(b.pEdit, row, 1);
                ++row;
            }
        }
        // Column 2 holds no widgets and takes the spare width, keeping captions and boxes together
        // on the left.
        grid->setColumnStretch(2, 1);
        m_vGroups[static_cast<size_t>(s)] = g;
        m_pStack->addWidget(g);
    }
    m_pApply = new QPushButton(QStringLiteral("Apply"), pnlTabOptions);
    m_pApply->setObjectName(QStringLiteral("btnOptionsApply"));
    pPanel->addWidget(m_pApply, 0, Qt::AlignRight);
    pRoot->addWidget(pnlTabOptions);
    connect(m_pApply, &QPushButton::clicked, this, [this] { emit applyClicked(); });
    connect(btnOptionsArrow, &QToolButton::clicked, this, [this] { SetOpen(!IsOpen()); });
}

// Asks for the panel's own hidden flag rather than its visibility, which would also be false while
// a parent window is not yet shown.
bool bmOptionStrips::IsOpen() const { return !pnlTabOptions->isHidden(); }

void bmOptionStrips::SetOpen(bool bOpen)
{
    pnlTabOptions->setVisible(bOpen);
    btnOptionsArrow->setArrowType(bOpen ? Qt::DownArrow : Qt::RightArrow);
}

// Captions repeat between strips, such as "P-Value" in Trends and Comparison, so the strip is part
// of the key. An unknown caption gives null, as does any caption on the Graph strip, which has no
// rows.
QLineEdit* bmOptionStrips::Box(Strip e, const char* sLabel) const
{
    for (const bmStripBox& b : m_vBoxes[static_cast<size_t>(e)])
        if (QString::fromLatin1(b.sLabel) == QString::fromLatin1(sLabel)) return b.pEdit;
    return nullptr;
}

void bmOptionStrips::updateYBoxes()
{
    const bool bManual = !m_pAuto->isChecked();
    m_pYMin->setEnabled(bManual);
    m_pYMax->setEnabled(bManual);
    m_pYStep->setEnabled(bManual);
}

void bmOptionStrips::FollowChartYAxis(double dYMin, double dYMax, double dYStep)
{
    if (!m_pAuto->isChecked()) return;
    m_pYMin->setText(QString::number(dYMin, 'g', 10));
    m_pYMax->setText(QString::number(dYMax, 'g', 10));
    m_pYStep->setText(QString::number(dYStep, 'g', 10));
    // The remembered text moves along with the box, so a value set by the chart does not later
    // look like an edit by the user.
    gsOptionEnterValue = m_pYMin->text();
}

void bmOptionStrips::Refresh(const bmSession& s, const GraphDisplayOptions& graph, const OutputDisplayOptions& o,
                             double dYMin, double dYMax, double dYStep)
{
    // Held until the last box is loaded; an early return added in between would leave the check
    // box signals silenced.
    m_bRefreshing = true;
    m_pYMin->setText(QString::number(dYMin, 'g', 10));
    m_pYMax->setText(QString::number(dYMax, 'g', 10));
    m_pYStep->setText(QString::number(dYStep, 'g', 10));
    // Only 2 means a manual scale, and any other value ticks the box. StoreGraph writes the
    // matching values, 0 for automatic and 2 for manual.
    m_pAuto->setChecked(graph.GetInt(GraphDisplayOptions::Y_AXIS_SCALE) != 2);
    // Needed although the toggled handler does the same: setChecked emits nothing when the state
    // does not change.
    updateYBoxes();
    const int heter = s.GetInt(bmSession::HETER_ERRORS);
    const int jump = s.GetInt(bmSession::JUMP_COMP_TYPE);
    // Decides whether a box is enabled, from the display switches and the session's settings.
    // Options not named here are always editable. For example, the standard error places need both
    // their display switch and a HETER_ERRORS value of 2 or 3.
    auto rule = [&](Strip e, OO::OutputOption opt) -> bool {
        switch (opt) {
        case OO::DATA_APC_PREC: return o.GetBool(OO::DATA_SHOW_APCS);
        case OO::DATA_SE_PREC: return o.GetBool(OO::DATA_SHOW_SES) && (heter == 2 || heter == 3);
        case OO::DATA_MATRIX_PREC: return o.GetBool(OO::DATA_SHOW_MATRIX) && heter == 5;
        case OO::MODEL_COVARIANCE_PREC: return o.GetBool(OO::MODEL_SHOW_COVARIANCE);
        case OO::MODEL_CORRELATION_PREC: return o.GetBool(OO::MODEL_SHOW_CORRELATION);
        case OO::TRENDS_APC_RANGE_PREC:
        case OO::TREND_APC_PREC:
        case OO::TRENDS_T_PVALUE_PREC: return o.GetBool(OO::MODEL_SHOW_APCS);
        case OO::MODEL_SEGMENT_RANGE_PREC:
        case OO::MODEL_AAPC_PREC:
        case OO::TRENDS_PVALUE_PREC: return e == Trends ? o.GetBool(OO::MODEL_SHOW_AAPCS) : true;
        case OO::MADWD_PREC: return s.GetBool(bmSession::MADWD_ON);
        case OO::MODEL_JUMP_PREC: return JumpShown(jump);
        case OO::MODEL_CR_PREC: return RatioShown(jump);
        default: return true;
        }
    };
    for (int e = Data; e < NumStrips; ++e)
        for (bmStripBox& b : m_vBoxes[static_cast<size_t>(e)]) {
            // A disabled box still shows its stored value, but Store passes over it, so the option
            // keeps that value.
            b.pEdit->setText(QString::number(o.GetInt(b.eOption)));
            b.pEdit->setEnabled(rule(static_cast<Strip>(e), b.eOption));
        }
    m_bRefreshing = false;
}

void bmOptionStrips::ShowTab(int iTab, int iAdvancedType)
{
    Strip e = static_cast<Strip>(iTab);
    // Tabs 0 to 4 match the enum directly. From 5 on the type decides: 2 gives Jump, 3 gives
    // CrossCluster and anything else Comparison, so tab 5 with type 3 shows page 7.
    if (iTab >= 5) e = iAdvancedType == 2 ? Jump : (iAdvancedType == 3 ? CrossCluster : Comparison);
    m_eCurrent = e;
    m_pStack->setCurrentIndex(e);
}

// The pointers refer to elements of m_vBoxes and stay valid because those vectors are not resized
// after construction. isEnabled is also false when a parent widget is disabled, in which case the
// list comes back empty.
std::vector<const bmStripBox*> bmOptionStrips::enabledBoxes(Strip e) const
{
    std::vector<const bmStripBox*> v;
    for (const bmStripBox& b : m_vBoxes[static_cast<size_t>(e)])
        if (b.pEdit->isEnabled()) v.push_back(&b);
    return v;
}

// Checks only the strip ShowTab selected last. The title is set even when the check passes, so the
// caller must judge by the returned text; pTitle must not be null.
QString bmOptionStrips::Check(QString* pTitle) const
{
    *pTitle = QStringLiteral("Warning!");
    switch (m_eCurrent) {
    case Graph:
        if (m_pAuto->isChecked()) return QString();
        return CheckGraphStrip(StripDecimalNumber(m_pYMin->text()), StripDecimalNumber(m_pYMax->text()),
                               StripDecimalNumber(m_pYStep->text()));
    case Data:
        *pTitle = QStringLiteral("Warning");
        return CheckStripBoxes(QStringLiteral("Data Tab Options: "), enabledBoxes(Data));
    case ModelEstimates: {
        std::vector<const bmStripBox*> v = enabledBoxes(ModelEstimates);
        // The jump results are shown among the model estimates: their boxes are checked here too.
        std::vector<bmStripBox> jump = m_vBoxes[Jump];
        // The renaming is done on a copy so that the Jump strip keeps its own wording. The copied
        // rows point to the same edits, and the copy outlives the check that reads them.
        jump[0].sItem = "Jump Model";
        jump[1].sItem = "Comp. Ratio";
        for (const bmStripBox& b : jump)
            if (b.pEdit->isEnabled()) v.push_back(&b);
        return CheckStripBoxes(QStringLiteral("Model Estimates Tab Options: "), v);
    }
    case Trends: return CheckStripBoxes(QStringLiteral("Trends Tab Options: "), enabledBoxes(Trends));
    case ModelSelection:
        return CheckStripBoxes(QStringLiteral("Model Selection Tab Options: "), enabledBoxes(ModelSelection));
    case Comparison:
        return CheckStripBoxes(QStringLiteral("Two-Group Comparison Tab Options: "), enabledBoxes(Comparison));
    case Jump: return CheckStripBoxes(QStringLiteral("Jump Model Tab Options: "), enabledBoxes(Jump));
    default: return QString();
    }
}

void bmOptionStrips::Store(Strip e, OutputDisplayOptions& o) const
{
    for (const bmStripBox* b : enabledBoxes(e)) o.SetInt(b->eOption, StripWholeNumber(b->pEdit->text()));
    // Mirrors Check: the jump boxes belong to the model estimates too and are written with them.
    if (e == ModelEstimates)
        for (const bmStripBox* b : enabledBoxes(Jump)) o.SetInt(b->eOption, StripWholeNumber(b->pEdit->text()));
}

void bmOptionStrips::StoreGraph(GraphDisplayOptions& g, double dXMin, double dXMax) const
{
    using GO = GraphDisplayOptions;
    // Automatic scaling records only the mode; the limits and step already stored stay as they
    // were.
    if (m_pAuto->isChecked()) {
        g.SetInt(GO::Y_AXIS_SCALE, 0);
        return;
    }
    g.SetDouble(GO::X_AXIS_MIN, dXMin);
    g.SetDouble(GO::X_AXIS_MAX, dXMax);
    g.SetDouble(GO::Y_AXIS_MIN, StripDecimalNumber(m_pYMin->text()));
    g.SetDouble(GO::Y_AXIS_MAX, StripDecimalNumber(m_pYMax->text()));
    g.SetDouble(GO::Y_AXIS_STEP, StripDecimalNumber(m_pYStep->text()));
    g.SetInt(GO::Y_AXIS_SCALE, 2);
}

// Enter and leaving the box both end in yMinimumCommitted, so one edit can raise it twice; the
// text saved on FocusIn is there to tell whether anything changed. The event is passed on, so the
// edit still handles its own focus.
bool bmOptionStrips::eventFilter(QObject* pObject, QEvent* pEvent)
{
    if (pObject == m_pYMin) {
        if (pEvent->type() == QEvent::FocusIn) gsOptionEnterValue = m_pYMin->text();
        if (pEvent->type() == QEvent::FocusOut) emit yMinimumCommitted();
    }
    return QWidget::eventFilter(pObject, pEvent);
}
