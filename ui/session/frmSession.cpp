// frmSession: construction of the three areas, the area switch with its leave check, change tracking and the footnote.
#include "ui/session/frmSession.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmWheelGuard.h"
#include "app/frmMain.h"
#include "datainput/bmCohortManager.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "session/bmTools.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// The program's first theme colour: the selected area button and the window's borders.
const QColor kThemeColour(0x1f, 0x4e, 0x79);

// A border line of the theme colour.
QFrame* Border(bool vertical, QWidget* parent)
{
    // The frame draws no shape of its own. What shows is its background, filled with the window
    // colour of its palette, so the line vanishes without the auto-fill below.
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, kThemeColour);
    f->setPalette(p);
    // Only the thickness is fixed, at 3 pixels. The length follows the layout that holds the line.
    if (vertical) f->setFixedWidth(3);
    else f->setFixedHeight(3);
    return f;
}

// Hands back the same pointer with its own type, so a control can be created, named and assigned
// in one expression. With no accessible text given, the control keeps what Qt derives for it.
template <class T>
T* Named(T* w, const char* name, const QString& accessible = QString())
{
    w->setObjectName(QString::fromLatin1(name));
    if (!accessible.isEmpty()) {
        // Screen readers say the caption or role as the window shows it.
        w->setAccessibleName(accessible);
        w->setAccessibleDescription(accessible);
    }
    return w;
}

QRadioButton* Radio(const char* name, const QString& caption, QWidget* parent)
{
    return Named(new QRadioButton(caption, parent), name, caption);
}

QCheckBox* Check(const char* name, const QString& caption, QWidget* parent)
{
    return Named(new QCheckBox(caption, parent), name, caption);
}

QLineEdit* Edit(const char* name, const QString& text, const QString& accessible, QWidget* parent, int maxLength = 0)
{
    auto* e = Named(new QLineEdit(text, parent), name, accessible);
    // A maxLength of 0 means that no limit was asked for and Qt's own default stays.
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

QComboBox* Combo(const char* name, const QString& accessible, QWidget* parent)
{
    auto* c = Named(new QComboBox(parent), name, accessible);
    // The width follows a set number of characters and not the longest item, so a long column name
    // from a data file cannot push the area wider. Callers with short items lower the 12.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(12);
    return c;
}

// A help link: underlined text that opens its help topic.
QLabel* Link(const char* name, const QString& caption, int topic, QWidget* parent)
{
    // The topic number travels as the link's address: topic 59 becomes href "59", which
    // linkActivated hands back as text and toInt turns into 59 again. The caption is escaped so
    // that characters such as "&" appear as written.
    auto* l = Named(new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(topic).arg(caption.toHtmlEscaped()), parent),
                    name, caption);
    // Without the keyboard flag the link could be reached with the mouse only.
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(l, &QLabel::linkActivated, l, [](const QString& link) { LoadHelpPage(link.toInt()); });
    return l;
}

// An area scrolls when the window is smaller than the area needs, so that its controls
// always keep the size they need to be read and used.
QScrollArea* Scrolled(QWidget* content, QWidget* parent)
{
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    // The content grows with the view, and scroll bars appear only when the view is smaller than
    // the content's minimum size. Without this the content would keep its own size in a large
    // window.
    s->setWidgetResizable(true);
    s->setWidget(content);
    return s;
}

// The rows of an area's layout lie close together and fill its width.
void Tight(QGridLayout* grid)
{
    // Changes the area's outer grid only. The layouts inside the boxes are handled by TightBoxes
    // once the area is complete.
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
}

// The rows inside an area's boxes lie close together too, so that each area fits the window's default size.
QWidget* TightBoxes(QWidget* area)
{
    // The search goes through all levels, so nested boxes such as the errors model are reached
    // too. It must run after the area is built, since boxes added later would keep the default
    // spacing.
    for (QGroupBox* g : area->findChildren<QGroupBox*>()) {
        // A grid layout is not a box layout in Qt, so the two kinds are tried in turn. A box
        // without a layout matches neither and is left alone.
        if (auto* grid = qobject_cast<QGridLayout*>(g->layout())) grid->setVerticalSpacing(4);
        else if (auto* box = qobject_cast<QBoxLayout*>(g->layout())) box->setSpacing(4);
    }
    return area;
}

QLineEdit* ReadOnly(const char* name, const QString& accessible, QWidget* parent)
{
    auto* e = Edit(name, QString(), accessible, parent);
    // The text can still be selected and copied, and code can still set it.
    e->setReadOnly(true);
    return e;
}

} // namespace

// Sets the window up in a fixed order: buildControls creates the widgets, connectRules ties them
// together, and Init puts them into the starting state. Init already runs with the rules
// connected, so it relies on the window being hidden and on m_bLoading to keep its own settings
// from counting as changes.
frmSession::frmSession(int iOpenFileIndex, frmMain* pMainForm, QWidget* parent)
    : QWidget(parent), m_iOpenFileIndex(iOpenFileIndex), m_pMainForm(pMainForm)
{
    setObjectName(QStringLiteral("frmSession"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The areas scroll: a wheel turn over one of their lists scrolls the area unless the list has focus.
    bmWheelGuard::Install();
    buildControls();
    connectRules();
    connect(btnSelectCohortsToRun, &QPushButton::clicked, this,
            Guarded("OnExcludeClick()", "frmSession", [this] { OnExcludeClick(); }));
    RegisterWorkbookReader();
    Init();
}

// The window's temporary text file of a workbook goes with it: every run made its own copy
// when it started, and the window cannot close while a run is open.
frmSession::~frmSession() { removeTemporaryTextFile(); }

// Lays the area buttons at the left, a border beside them, and the three areas in one column at
// the right. The areas share that column because SetSessionTabs shows one at a time and a hidden
// widget takes no room in a layout.
void frmSession::buildControls()
{
    btnTabInputFile = Named(new QPushButton(QStringLiteral("Input File"), this), "btnTabInputFile", QStringLiteral("Input File"));
    btnTabMethodAndParameters = Named(new QPushButton(QStringLiteral("Method And Parameters"), this),
                                      "btnTabMethodAndParameters", QStringLiteral("Method And Parameters"));
    btnTabAdvancedAnalysisTools = Named(new QPushButton(QStringLiteral("Advanced Analysis Tools"), this),
                                        "btnTabAdvancedAnalysisTools", QStringLiteral("Advanced Analysis Tools"));
    for (QPushButton* b : {btnTabInputFile, btnTabMethodAndParameters, btnTabAdvancedAnalysisTools}) {
        b->setFlat(true);
        // A flat button paints no background of its own in most styles. With the fill on, the
        // button colour that SetSessionTabs puts into the palette becomes visible.
        b->setAutoFillBackground(true);
        b->setMinimumHeight(32);
    }
    // One width for the three buttons whichever area is shown, so that nothing shifts
    // when the area changes (the selected button's bold text is the widest).
    int iSideWidth = 0;
    for (QPushButton* b : {btnTabInputFile, btnTabMethodAndParameters, btnTabAdvancedAnalysisTools}) {
        QFont bold = b->font();
        bold.setBold(true);
        // Measures each caption in bold, whichever button is selected, and adds 32 pixels of room.
        // Bold captions of 80, 170 and 180 pixels would give all three buttons a width of 212.
        iSideWidth = std::max(iSideWidth, QFontMetrics(bold).horizontalAdvance(b->text()) + 32);
    }
    for (QPushButton* b : {btnTabInputFile, btnTabMethodAndParameters, btnTabAdvancedAnalysisTools}) b->setFixedWidth(iSideWidth);
    auto* side = new QVBoxLayout;
    side->addWidget(btnTabInputFile);
    side->addWidget(btnTabMethodAndParameters);
    side->addWidget(btnTabAdvancedAnalysisTools);
    side->addStretch(1);

    // The order of the nested calls matters: the area is built, its boxes are tightened, and then
    // it goes into a scroll area. The member and the object name belong to the scroll area, so
    // hiding it hides the content and its scroll bars together.
    pnlInputFile = Named(Scrolled(TightBoxes(buildInputFileArea()), this), "pnlInputFile");
    pnlMethodAndParameters = Named(Scrolled(TightBoxes(buildMethodArea()), this), "pnlMethodAndParameters");
    pnlAdvancedAnalysisTools = Named(Scrolled(TightBoxes(buildAdvancedArea()), this), "pnlAdvancedAnalysisTools");
    auto* areas = new QVBoxLayout;
    // Only one area is visible at a time, so the equal stretch gives the shown one all the height
    // above the note.
    areas->addWidget(pnlInputFile, 1);
    areas->addWidget(pnlMethodAndParameters, 1);
    areas->addWidget(pnlAdvancedAnalysisTools, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Session Note:"), this));
    // The note holds at most 40 characters.
    edtSessionNote = Edit("edtSessionNote", QString(), QStringLiteral("Session Note"), this, 40);
    edtSessionNote->setMinimumWidth(320);
    bottom->addWidget(edtSessionNote);
    bottom->addStretch(1);
    lblSessionFootnote = Named(new QLabel(this), "lblSessionFootnote");
    bottom->addWidget(lblSessionFootnote);
    areas->addWidget(Border(false, this));
    areas->addLayout(bottom);

    auto* top = new QHBoxLayout(this);
    top->addLayout(side);
    top->addWidget(Border(true, this));
    // The stretch gives the extra width of the window to the areas, while the buttons and the
    // border keep theirs.
    top->addLayout(areas, 1);
}

// Builds the area on a grid of two columns: the file and its preview across both, the four reading
// boxes across both, then the independent variable beside the by-variables, and the dependent
// variable beside the errors. The starting choices are made here, before connectRules runs, so no
// rule reacts to them.
QWidget* frmSession::buildInputFileArea()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    Tight(grid);

    // Data file and preview.
    auto* file = new QGroupBox(QStringLiteral("Input Data File"), area);
    auto* fl = new QGridLayout(file);
    edtInputFile = ReadOnly("edtInputFile", QStringLiteral("Input Data File"), file);
    chkHasColumnHeaders = Check("chkHasColumnHeaders", QStringLiteral("Column Headers"), file);
    cmbPreviewLines = Combo("cmbPreviewLines", QStringLiteral("Number of data lines displayed"), file);
    cmbPreviewLines->setMinimumContentsLength(3);
    cmbPreviewLines->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("50"),
                               QStringLiteral("100")});
    // Index 2 is the entry "20", the same number that Init puts into m_iPreviewLines. Change one
    // and the other has to follow.
    cmbPreviewLines->setCurrentIndex(2);
    dgvPreview = Named(new QTableView(file), "dgvPreview", QStringLiteral("Data preview"));
    // The model belongs to the window and not to the table, since a view does not take over the
    // model it is given.
    m_pPreviewModel = new QStandardItemModel(this);
    dgvPreview->setModel(m_pPreviewModel);
    dgvPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Keeps the preview in the order of the file; clicking a header does not rearrange the lines.
    dgvPreview->setSortingEnabled(false);
    dgvPreview->verticalHeader()->setDefaultSectionSize(kPreviewRowHeight);
    dgvPreview->verticalHeader()->setVisible(false);
    fitPreviewHeight();
    fl->addWidget(edtInputFile, 0, 0, 1, 5);
    fl->addWidget(chkHasColumnHeaders, 1, 0);
    fl->addWidget(new QLabel(QStringLiteral("Displaying"), file), 1, 2, Qt::AlignRight);
    fl->addWidget(cmbPreviewLines, 1, 3);
    fl->addWidget(new QLabel(QStringLiteral("Lines"), file), 1, 4);
    // Column 1 is left empty in the row of controls. It takes the spare width and so pushes the
    // line count to the right edge, away from the header check box.
    fl->setColumnStretch(1, 1);
    fl->addWidget(dgvPreview, 2, 0, 1, 5);
    fl->setRowStretch(2, 1);
    grid->addWidget(file, 0, 0, 1, 2);

    // Delimiters, missing characters, separators.
    auto* delim = new QGroupBox(QStringLiteral("Delimiters"), area);
    // Radio buttons with the same parent exclude one another in Qt. Each question therefore has a
    // box of its own, and a choice in one box leaves the others alone.
    auto* dl = new QGridLayout(delim);
    rdoTab = Radio("rdoTab", QStringLiteral("Tab"), delim);
    rdoSpace = Radio("rdoSpace", QStringLiteral("Space"), delim);
    rdoComma = Radio("rdoComma", QStringLiteral("Comma"), delim);
    rdoSemiColon = Radio("rdoSemiColon", QStringLiteral("Semi-colon"), delim);
    // Two rows of choices in each box: the four boxes stand in one low row under the preview.
    dl->addWidget(rdoTab, 0, 0);
    dl->addWidget(rdoSpace, 1, 0);
    dl->addWidget(rdoComma, 0, 1);
    dl->addWidget(rdoSemiColon, 1, 1);
    rdoTab->setChecked(true);
    auto* missing = new QGroupBox(QStringLiteral("Missing Characters"), area);
    auto* ml = new QGridLayout(missing);
    rdoMCSpace = Radio("rdoMCSpace", QStringLiteral("Space"), missing);
    rdoPeriod = Radio("rdoPeriod", QStringLiteral("Period"), missing);
    rdoNA = Radio("rdoNA", QStringLiteral("NA"), missing);
    ml->addWidget(rdoMCSpace, 0, 0);
    ml->addWidget(rdoPeriod, 1, 0);
    ml->addWidget(rdoNA, 0, 1);
    rdoMCSpace->setChecked(true);
    auto* dec = new QGroupBox(QStringLiteral("Decimal Separator"), area);
    auto* decl = new QVBoxLayout(dec);
    rdoSeparatorDecimalPeriod = Radio("rdoSeparatorDecimalPeriod", QStringLiteral("Period"), dec);
    rdoSeparatorDecimalComma = Radio("rdoSeparatorDecimalComma", QStringLiteral("Comma"), dec);
    decl->addWidget(rdoSeparatorDecimalPeriod);
    decl->addWidget(rdoSeparatorDecimalComma);
    rdoSeparatorDecimalPeriod->setChecked(true);
    auto* thou = new QGroupBox(QStringLiteral("Thousands Separator"), area);
    auto* tl = new QVBoxLayout(thou);
    rdoSeparatorThousandsComma = Radio("rdoSeparatorThousandsComma", QStringLiteral("Comma"), thou);
    rdoSeparatorThousandsPeriod = Radio("rdoSeparatorThousandsPeriod", QStringLiteral("Period"), thou);
    tl->addWidget(rdoSeparatorThousandsComma);
    tl->addWidget(rdoSeparatorThousandsPeriod);
    rdoSeparatorThousandsComma->setChecked(true);
    auto* reading = new QHBoxLayout;
    // The four boxes share one row of their own, so their widths do not depend on the two columns
    // of the area.
    for (QGroupBox* g : {delim, missing, dec, thou}) reading->addWidget(g);
    grid->addLayout(reading, 1, 0, 1, 2);

    // Independent variable.
    auto* indep = new QGroupBox(QStringLiteral("Independent Variable"), area);
    auto* il = new QGridLayout(indep);
    ddlIndependentVariable = Combo("ddlIndependentVariable", QStringLiteral("Independent Variable"), indep);
    btnDefineIndVar = Named(new QPushButton(QStringLiteral("&Define..."), indep), "btnDefineIndVar",
                            QStringLiteral("Define Independent Variable"));
    edtShiftDataPoints = Edit("edtShiftDataPoints", QStringLiteral("0"), QStringLiteral("Shift data points by"), indep);
    cmbInterval = Combo("cmbInterval", QStringLiteral("Interval Type"), indep);
    // The position of each item has a meaning: Init selects INTERVAL_ANNUAL by index, and the
    // leave check and GetIntervalName compare the index with INTERVAL_OTHER. GetIntervalName also
    // uses the first letter of the text.
    cmbInterval->addItems({QStringLiteral("Annual"), QStringLiteral("Monthly"), QStringLiteral("Daily"), QStringLiteral("Other")});
    // The items are short, so the list needs less than the usual 12 characters.
    cmbInterval->setMinimumContentsLength(7);
    lblOtherInterval = new QLabel(QStringLiteral("Other Interval Name"), indep);
    edtOtherInterval = Edit("edtOtherInterval", QString(), QStringLiteral("Other Interval Name"), indep);
    lblOtherIntervalMax = Named(new QLabel(QStringLiteral("(Max Char: 40)"), indep), "lblOtherIntervalMax");
    lblOtherIntervalMax->setVisible(false);
    chkExcludeDataPoint = Check("chkExcludeDataPoint", QStringLiteral("Exclude Last Data Point"), indep);
    // The list and its button get a row layout of their own, so the button stays beside the list
    // and does not line up with the columns of the rows below.
    auto* choose = new QHBoxLayout;
    choose->addWidget(ddlIndependentVariable, 1);
    choose->addWidget(btnDefineIndVar);
    il->addLayout(choose, 0, 0, 1, 3);
    il->addWidget(Link("lnkShift", QStringLiteral("Shift data points by"), 59, indep), 1, 0);
    il->addWidget(edtShiftDataPoints, 1, 1);
    il->addWidget(new QLabel(QStringLiteral("Interval Type"), indep), 2, 0);
    il->addWidget(cmbInterval, 2, 1);
    il->addWidget(lblOtherInterval, 3, 0);
    il->addWidget(edtOtherInterval, 3, 1);
    il->addWidget(lblOtherIntervalMax, 3, 2);
    auto* exclude = new QHBoxLayout;
    exclude->addWidget(chkExcludeDataPoint);
    exclude->addWidget(Link("lnkCovid", QStringLiteral("(COVID Outlier)"), 57, indep));
    exclude->addStretch(1);
    il->addLayout(exclude, 4, 0, 1, 3);
    il->setColumnStretch(1, 1);
    grid->addWidget(indep, 2, 0);

    // By-variables.
    gbxByVars = new QGroupBox(QStringLiteral("By Variables"), area);
    auto* bl = new QGridLayout(gbxByVars);
    lvwByVars = Named(new QListWidget(gbxByVars), "lvwByVars", QStringLiteral("By Variables"));
    lvwByVars->setMinimumHeight(80);
    btnAddVar = Named(new QPushButton(QStringLiteral("&Add..."), gbxByVars), "btnAddVar", QStringLiteral("Add By Variable"));
    btnDeleteVar = Named(new QPushButton(QStringLiteral("&Remove..."), gbxByVars), "btnDeleteVar", QStringLiteral("Remove By Variable"));
    btnDefineByVar = Named(new QPushButton(QStringLiteral("Def&ine..."), gbxByVars), "btnDefineByVar", QStringLiteral("Define By Variable"));
    btnSelectCohortsToRun = Named(new QPushButton(QStringLiteral("&Exclude..."), gbxByVars), "btnSelectCohortsToRun",
                                  QStringLiteral("Exclude cohorts"));
    lblCohortsSelected = Named(new QLabel(QStringLiteral("All cohorts to be executed"), gbxByVars), "lblCohortsSelected");
    bl->addWidget(new QLabel(QStringLiteral("Variable Name"), gbxByVars), 0, 0);
    // The list spans four grid rows, one for each of the four buttons at its side.
    bl->addWidget(lvwByVars, 1, 0, 4, 1);
    bl->addWidget(btnAddVar, 1, 1);
    bl->addWidget(btnDeleteVar, 2, 1);
    bl->addWidget(btnDefineByVar, 3, 1);
    bl->addWidget(btnSelectCohortsToRun, 4, 1);
    bl->addWidget(lblCohortsSelected, 5, 0, 1, 2);
    grid->addWidget(gbxByVars, 2, 1);

    // Log transformation.
    auto* logbox = new QGroupBox(QStringLiteral("Log Transformation"), area);
    auto* ll = new QVBoxLayout(logbox);
    rdoModelLog = Radio("rdoModelLog", QStringLiteral("Yes { ln(y) = xb }"), logbox);
    rdoModelLinear = Radio("rdoModelLinear", QStringLiteral("No { y = xb }"), logbox);
    // The log model is the starting choice.
    rdoModelLog->setChecked(true);
    ll->addWidget(rdoModelLog);
    ll->addWidget(rdoModelLinear);
    ll->addStretch(1);

    // Dependent variable.
    auto* dep = new QGroupBox(QStringLiteral("Dependent Variable"), area);
    auto* dpl = new QGridLayout(dep);
    cmbRunType = Combo("cmbRunType", QStringLiteral("Run Type"), dep);
    cmbRunType->addItems({QStringLiteral("Calculated From Data File"), QStringLiteral("Provided in Data File")});
    cmbDependentVariableType = Combo("cmbDependentVariableType", QStringLiteral("Type of Variable"), dep);
    lblRatesPerN = new QLabel(QStringLiteral("Rates per:"), dep);
    ddlRatesPerN = Combo("ddlRatesPerN", QStringLiteral("Rates per"), dep);
    ddlRatesPerN->addItems({QStringLiteral("100"), QStringLiteral("1,000"), QStringLiteral("10,000"),
                            QStringLiteral("100,000"), QStringLiteral("1,000,000")});
    // Index 3 is the entry "100,000", so rates start out per 100,000.
    ddlRatesPerN->setCurrentIndex(3);
    // Each line of this table holds the addresses of two members, so the loop below can create a
    // list and its label and store both pointers. A further variable needs one more line here and
    // its two members.
    struct Role {
        QComboBox** combo;
        QLabel** label;
        const char* name;
        const char* caption;
    } roles[] = {
        {&ddlDelayVariable, &lblDelayVariable, "ddlDelayVariable", "Delay Variable"},
        {&ddlCountVariable, &lblCountVariable, "ddlCountVariable", "Count Variable"},
        {&ddlPopVariable, &lblPopVariable, "ddlPopVariable", "Population Variable"},
        {&ddlRatePropVariable, &lblRatePropVariable, "ddlRatePropVariable", "Rate/Proportion"},
        {&ddlAdjustmentVariable, &lblAdjustmentVariable, "ddlAdjustmentVariable", "Adjustment Variable"},
        {&ddlStandardPopVariable, &lblStandardPopVariable, "ddlStandardPopVariable", "Standard Population"},
    };
    dpl->addWidget(new QLabel(QStringLiteral("Run Type"), dep), 0, 0);
    dpl->addWidget(cmbRunType, 0, 1, 1, 2);
    dpl->addWidget(new QLabel(QStringLiteral("Type of Variable"), dep), 1, 0);
    dpl->addWidget(cmbDependentVariableType, 1, 1, 1, 2);
    // The first two rows hold the run type and the type of variable. The six roles fill rows 2 to
    // 7 and leave row at 8, so the rates stand in row 8, the help link in row 9, and the stretch
    // goes to row 10.
    int row = 2;
    // The label takes its object name from the list's name: skipping the three letters "ddl" and
    // putting "lbl" in front turns "ddlDelayVariable" into "lblDelayVariable". A name in the table
    // must therefore start with a prefix of three letters.
    for (const Role& r : roles) {
        *r.label = Named(new QLabel(QString::fromLatin1(r.caption), dep), (std::string("lbl") + (r.name + 3)).c_str());
        *r.combo = Combo(r.name, QString::fromLatin1(r.caption), dep);
        dpl->addWidget(*r.label, row, 0);
        dpl->addWidget(*r.combo, row, 1, 1, 2);
        ++row;
    }
    btnDefineAdjustmentVar = Named(new QPushButton(QStringLiteral("Define..."), dep), "btnDefineAdjustmentVar");
    btnDefineAdjustmentVar->setVisible(false);
    dpl->addWidget(lblRatesPerN, row, 0);
    dpl->addWidget(ddlRatesPerN, row, 1, 1, 2);
    dpl->addWidget(Link("lnkDataType", QStringLiteral("What type of data do I have?"), 4, dep), row + 1, 0, 1, 3);
    dpl->setRowStretch(row + 2, 1);
    // The dependent variable and the log transformation share the left column beside the error model.
    auto* left = new QVBoxLayout;
    // The dependent variable takes the spare height of the left column, and the log box below it
    // keeps its own.
    left->addWidget(dep, 1);
    left->addWidget(logbox);
    grid->addLayout(left, 3, 0);

    // Error model.
    auto* het = new QGroupBox(QStringLiteral("Heteroscedastic/Correlated Errors Option"), area);
    auto* hl = new QGridLayout(het);
    cmbHetErrors = Combo("cmbHetErrors", QStringLiteral("Heteroscedastic Errors Option (Weighted Least Squares)"), het);
    // The index in this list is what showEvent compares with HET_VCM, so the order of the items
    // must stay as it is.
    cmbHetErrors->addItems({QStringLiteral("Constant Variance (Homoscedasticity)"), QStringLiteral("Standard Error (Calculated)"),
                            QStringLiteral("Poisson Variance")});
    lblStdErrorVariable = Named(new QLabel(QStringLiteral("Standard Error"), het), "lblStdErrorVariable");
    ddlStdErrorVariable = Combo("ddlStdErrorVariable", QStringLiteral("Standard Error"), het);
    lblDelaySE = Named(new QLabel(QStringLiteral("Delay Standard Error"), het), "lblDelaySE");
    ddlDelaySE = Combo("ddlDelaySE", QStringLiteral("Delay Standard Error"), het);
    lblVarianceCovarianceMatrix = new QLabel(QStringLiteral("Matrix File"), het);
    edtVarianceCovarianceMatrix = Edit("edtVarianceCovarianceMatrix", QString(), QStringLiteral("Matrix File"), het);
    btnBrowseVCM = Named(new QPushButton(QStringLiteral("&Browse..."), het), "btnBrowseVCM", QStringLiteral("Browse for the matrix file"));
    lnkVCMHelp = Link("lnkVCMHelp", QStringLiteral("Learn More About the Variance-Covariance Matrix"), 56, het);
    // A box inside the box gives these three radio buttons a parent of their own, and so a choice
    // of their own.
    gbxErrorsModel = new QGroupBox(QStringLiteral("Choose an errors model to fit"), het);
    auto* el = new QGridLayout(gbxErrorsModel);
    rdoUncorrelated = Radio("rdoUncorrelated", QStringLiteral("Uncorrelated"), gbxErrorsModel);
    rdoAutoCorrErrorData = Radio("rdoAutoCorrErrorData", QStringLiteral("First Order Autocorrelation estimated from the data"), gbxErrorsModel);
    rdoAutoCorrErrorParam = Radio("rdoAutoCorrErrorParam", QStringLiteral("First Order Autocorrelation with correlation ="), gbxErrorsModel);
    edtPHI = Edit("edtPHI", QString(), QStringLiteral("Correlation"), gbxErrorsModel);
    // The correlation is a short number, so its field stays narrow and leaves the width to the
    // caption beside it.
    edtPHI->setMaximumWidth(56);
    rdoUncorrelated->setChecked(true);
    el->addWidget(rdoUncorrelated, 0, 0, 1, 2);
    el->addWidget(rdoAutoCorrErrorData, 1, 0, 1, 2);
    el->addWidget(rdoAutoCorrErrorParam, 2, 0);
    el->addWidget(edtPHI, 2, 1);
    hl->addWidget(cmbHetErrors, 0, 0, 1, 3);
    hl->addWidget(lblStdErrorVariable, 1, 0);
    hl->addWidget(ddlStdErrorVariable, 1, 1, 1, 2);
    hl->addWidget(lblDelaySE, 2, 0);
    hl->addWidget(ddlDelaySE, 2, 1, 1, 2);
    hl->addWidget(lblVarianceCovarianceMatrix, 3, 0);
    hl->addWidget(edtVarianceCovarianceMatrix, 3, 1);
    hl->addWidget(btnBrowseVCM, 3, 2);
    hl->addWidget(lnkVCMHelp, 4, 0, 1, 3);
    hl->addWidget(gbxErrorsModel, 5, 0, 1, 3);
    hl->addWidget(Link("lnkErrorOptions", QStringLiteral("What are the options?"), 10, het), 6, 0, 1, 3);
    hl->setRowStretch(7, 1);
    grid->addWidget(het, 3, 1);
    // The delay and matrix controls start hidden. An explicitly hidden control stays hidden when
    // its area is shown, and its grid row closes up. The casts give the list one element type,
    // which the loop over mixed widget classes needs.
    for (QWidget* w : {static_cast<QWidget*>(ddlDelayVariable), static_cast<QWidget*>(lblDelayVariable),
                       static_cast<QWidget*>(ddlDelaySE), static_cast<QWidget*>(lblDelaySE),
                       static_cast<QWidget*>(lblVarianceCovarianceMatrix), static_cast<QWidget*>(edtVarianceCovarianceMatrix),
                       static_cast<QWidget*>(btnBrowseVCM), static_cast<QWidget*>(lnkVCMHelp)})
        w->setVisible(false);
    // Room beyond what the area needs goes to the preview.
    grid->setRowStretch(0, 1);
    // Equal stretch shares the spare width evenly between the two columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return area;
}

// Builds the boxes first and places them at the end, when all of them exist. The default texts and
// choices are set here, before connectRules runs; the maximum number of bendmarks can later be
// replaced by the estimate in ChangeFromInputFileTab.
QWidget* frmSession::buildMethodArea()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    Tight(grid);

    auto* method = new QGroupBox(QStringLiteral("Method"), area);
    auto* ml = new QGridLayout(method);
    rdoGridSearch = Radio("rdoGridSearch", QStringLiteral("Grid Search"), method);
    rdoHudsons = Radio("rdoHudsons", QStringLiteral("Hudson's"), method);
    rdoGridSearch->setChecked(true);
    // Hudson's starts disabled, which leaves Grid Search as the choice; the link further down
    // opens the explanation.
    rdoHudsons->setEnabled(false);
    // One character is allowed in this field and the two after it, so no count above 9 can be
    // typed.
    edtNMIDPT = Edit("edtNMIDPT", QStringLiteral("0"), QStringLiteral("Number of points to place between adjacent observed x values in the grid search"), method, 1);
    edtNBETW = Edit("edtNBETW", QStringLiteral("2"), QStringLiteral("Minimum number of observations between two bendmarks"), method, 1);
    edtNEND = Edit("edtNEND", QStringLiteral("2"), QStringLiteral("Minimum number of observations from a bendmark to either end of the data"), method, 1);
    chkMADWD = Check("chkMADWD", QStringLiteral("Min. percentage points difference (PPD)"), method);
    edtPSI = Edit("edtPSI", QStringLiteral("0.00"), QStringLiteral("Min. PPD"), method);
    // The field starts disabled to match its check box, which starts unchecked.
    edtPSI->setEnabled(false);
    // This text is a starting value. ChangeFromInputFileTab writes it again with the abbreviation
    // of the chosen interval, so the wording has to be kept the same in both places.
    lblMADWD2 = Named(new QLabel(QStringLiteral("between consecutive APC segments ("), method), "lblMADWD2");
    auto wrapped = [method](const QString& text) {
        auto* l = new QLabel(text, method);
        // The long sentences break into lines; without the wrapping each would force the column to
        // its full length.
        l->setWordWrap(true);
        return l;
    };
    ml->addWidget(rdoGridSearch, 0, 0);
    ml->addWidget(rdoHudsons, 0, 1);
    ml->addWidget(wrapped(QStringLiteral("Number of points to place between adjacent observed x values in the grid search:")), 1, 0, 1, 2);
    ml->addWidget(edtNMIDPT, 1, 2);
    ml->addWidget(wrapped(QStringLiteral("Min. number of observations between two bendmarks (excluding any bendmark if it falls on an observation)")), 2, 0, 1, 2);
    ml->addWidget(edtNBETW, 2, 2);
    ml->addWidget(wrapped(QStringLiteral("Min. number of observations from a bendmark to either end of the data (excluding first or last bendmark if it falls on an observation)")), 3, 0, 1, 2);
    ml->addWidget(edtNEND, 3, 2);
    ml->addWidget(chkMADWD, 4, 0, 1, 3);
    // The minimum difference and what it is measured between, on two lines under its check box.
    auto* psi = new QHBoxLayout;
    psi->setContentsMargins(20, 0, 0, 0);
    psi->setSpacing(6);
    psi->addWidget(new QLabel(QStringLiteral("Min. PPD"), method));
    psi->addWidget(edtPSI);
    psi->addStretch(1);
    ml->addLayout(psi, 5, 0, 1, 3);
    auto* between = new QHBoxLayout;
    between->setContentsMargins(20, 0, 0, 0);
    // The label ends in an opening bracket, and the link and the closing bracket are separate
    // widgets. With no spacing between them the three read as one piece of text.
    between->setSpacing(0);
    between->addWidget(lblMADWD2);
    between->addWidget(Link("lnkMADWD", QStringLiteral("MADWD"), 49, method));
    between->addWidget(new QLabel(QStringLiteral(")"), method));
    between->addStretch(1);
    ml->addLayout(between, 6, 0, 1, 3);
    ml->addWidget(Link("lnkHudsons", QStringLiteral("Why is Hudson's Method disabled?"), 37, method), 7, 0, 1, 3);
    ml->addWidget(Link("lnkDefaults", QStringLiteral("Why did some default settings change?"), 36, method), 8, 0, 1, 3);
    for (QLineEdit* e : {edtNMIDPT, edtNBETW, edtNEND}) e->setMaximumWidth(50);
    edtPSI->setMaximumWidth(70);
    // The text columns take the spare width, so the number fields stay together at the right edge
    // of the box.
    ml->setColumnStretch(0, 1);

    auto* bms = new QGroupBox(QStringLiteral("Number of Bendmarks"), area);
    auto* bl = new QGridLayout(bms);
    edtMinBM = Edit("edtMinBM", QStringLiteral("0"), QStringLiteral("Minimum number of Bendmarks"), bms, 1);
    // The 4 stands until the Input File area is left. ChangeFromInputFileTab then puts an estimate
    // here, unless m_bMaxBMSet is already set.
    edtMaxBM = Edit("edtMaxBM", QStringLiteral("4"), QStringLiteral("Maximum number of Bendmarks"), bms, 1);
    for (QLineEdit* e : {edtMinBM, edtMaxBM}) e->setMaximumWidth(50);
    bl->addWidget(new QLabel(QStringLiteral("Minimum:"), bms), 0, 0);
    bl->addWidget(edtMinBM, 0, 1);
    bl->addWidget(new QLabel(QStringLiteral("Maximum:"), bms), 0, 2);
    bl->addWidget(edtMaxBM, 0, 3);
    bl->addWidget(Link("lnkMaxBM", QStringLiteral("How are Maximum Bendmarks determined?"), 25, bms), 1, 0, 1, 5);
    // Column 4 holds nothing but the end of the link. It takes the spare width, so the two
    // captions and their fields stay close together.
    bl->setColumnStretch(4, 1);
    bl->setRowStretch(2, 1);

    auto* sel = new QGroupBox(QStringLiteral("Model Selection Method"), area);
    auto* sl = new QGridLayout(sel);
    rdoPermutationTest = Radio("rdoPermutationTest", QStringLiteral("Permutation Test"), sel);
    rdoBICTest = Radio("rdoBICTest", QStringLiteral("Bayesian Information Criterion (BIC)"), sel);
    rdoMBICTest = Radio("rdoMBICTest", QStringLiteral("Modified BIC"), sel);
    rdoBIC3 = Radio("rdoBIC3", QStringLiteral("BIC3"), sel);
    rdoWBIC2 = Radio("rdoWBIC2", QStringLiteral("Weighted BIC"), sel);
    rdoDDCMethod = Radio("rdoDDCMethod", QStringLiteral("Data Dependent Selection"), sel);
    // The shared box already makes these six exclusive. The group adds one object that stands for
    // the whole choice and can be asked for the checked button.
    grpModelSelection = new QButtonGroup(this);
    for (auto* r : {rdoPermutationTest, rdoBICTest, rdoMBICTest, rdoBIC3, rdoWBIC2, rdoDDCMethod}) grpModelSelection->addButton(r);
    rdoWBIC2->setChecked(true);
    lblAlpha = new QLabel(QStringLiteral("Overall significance level"), sel);
    edtAlpha = Edit("edtAlpha", QStringLiteral(".05"), QStringLiteral("Overall significance level"), sel);
    // The significance level has two controls in the same row, a free field and a list. The list
    // starts hidden and empty, and Init gives it its two values.
    ddlAlpha = Combo("ddlAlpha", QStringLiteral("Overall significance level"), sel);
    ddlAlpha->setMinimumContentsLength(5);
    ddlAlpha->setVisible(false);
    lblNPERM = Named(new QLabel(QStringLiteral("Max number of permutations"), sel), "lblNPERM");
    edtNPERM = Edit("edtNPERM", QStringLiteral("4499"), QStringLiteral("Number of permutations"), sel);
    for (QLineEdit* e : {edtAlpha, edtNPERM}) e->setMaximumWidth(80);
    // The nested box gives the stopping rules their own exclusive choice; with sel as their parent
    // they would compete with the selection methods. It starts hidden as a whole.
    gbxEarlyStopping = new QGroupBox(QStringLiteral("Early Stopping Options"), sel);
    auto* esl = new QHBoxLayout(gbxEarlyStopping);
    rdoFixed = Radio("rdoFixed", QStringLiteral("Fixed"), gbxEarlyStopping);
    rdoCurtailed = Radio("rdoCurtailed", QStringLiteral("Curtailed"), gbxEarlyStopping);
    rdoBValue = Radio("rdoBValue", QStringLiteral("B-Value"), gbxEarlyStopping);
    rdoFixed->setChecked(true);
    for (auto* r : {rdoFixed, rdoCurtailed, rdoBValue}) esl->addWidget(r);
    gbxEarlyStopping->setVisible(false);
    sl->addWidget(rdoPermutationTest, 0, 0, 1, 2);
    sl->addWidget(lblAlpha, 1, 0);
    sl->addWidget(edtAlpha, 1, 1);
    sl->addWidget(ddlAlpha, 1, 2);
    sl->addWidget(lblNPERM, 2, 0);
    sl->addWidget(edtNPERM, 2, 1);
    sl->addWidget(gbxEarlyStopping, 3, 0, 1, 3);
    sl->addWidget(new QLabel(QStringLiteral("Traditional BIC Methods"), sel), 4, 0, 1, 2);
    sl->addWidget(rdoBICTest, 5, 0, 1, 2);
    sl->addWidget(rdoMBICTest, 6, 0, 1, 2);
    sl->addWidget(rdoBIC3, 7, 0, 1, 2);
    sl->addWidget(new QLabel(QStringLiteral("Data Driven BIC Methods"), sel), 8, 0, 1, 2);
    sl->addWidget(rdoWBIC2, 9, 0, 1, 2);
    sl->addWidget(rdoDDCMethod, 10, 0, 1, 2);
    sl->addWidget(Link("lnkWhichMethod", QStringLiteral("Which method should I choose?"), 45, sel), 11, 0, 1, 3);
    sl->setColumnStretch(2, 1);

    gbxAAPC = Named(new QGroupBox(QStringLiteral("APC/AAPC/Tau Confidence Intervals"), area), "gbxAAPC");
    auto* al = new QGridLayout(gbxAAPC);
    rdoAAPCOldMethod = Radio("rdoAAPCOldMethod", QStringLiteral("Parametric Method"), gbxAAPC);
    rdoAAPCResamplingEmpirical = Radio("rdoAAPCResamplingEmpirical", QStringLiteral("Empirical Quantile"), gbxAAPC);
    rdoAAPCResamplingT = Radio("rdoAAPCResamplingT", QStringLiteral("Resampling T"), gbxAAPC);
    rdoAAPCResamplingZ = Radio("rdoAAPCResamplingZ", QStringLiteral("Resampling Z"), gbxAAPC);
    // These two stay hidden and are not placed in the layout, but they share the parent of the two
    // visible methods. Checking one of them in code would therefore uncheck the visible choice.
    rdoAAPCResamplingT->setVisible(false);
    rdoAAPCResamplingZ->setVisible(false);
    rdoAAPCResamplingEmpirical->setChecked(true);
    // The resampling options sit in one panel, so a single call can hide or disable them all. Its
    // left margin of 20 sets them under their method.
    pnlEmpQOptions = Named(new QWidget(gbxAAPC), "pnlEmpQOptions");
    auto* pl = new QGridLayout(pnlEmpQOptions);
    pl->setContentsMargins(20, 0, 0, 0);
    lblResample = new QLabel(QStringLiteral("# of Resamples:"), pnlEmpQOptions);
    // Five characters allow at most 99999; the default of 10000 already uses all five.
    edtResample = Edit("edtResample", QStringLiteral("10000"), QStringLiteral("Number of Resamples"), pnlEmpQOptions, 5);
    edtResample->setMaximumWidth(80);
    chkEmpQFSMOnly = Check("chkEmpQFSMOnly", QStringLiteral("Final Selected Model Only"), pnlEmpQOptions);
    pl->addWidget(lblResample, 0, 0);
    pl->addWidget(edtResample, 0, 1);
    pl->addWidget(Link("lnkEmpQ", QStringLiteral("Learn More"), 40, pnlEmpQOptions), 0, 2);
    pl->addWidget(chkEmpQFSMOnly, 1, 0, 1, 3);
    pl->addWidget(new QLabel(QStringLiteral("(Parametric used for other models)"), pnlEmpQOptions), 2, 0, 1, 3);
    al->addWidget(rdoAAPCOldMethod, 0, 0);
    al->addWidget(Link("lnkCI", QStringLiteral("Learn More"), 1, gbxAAPC), 0, 1, Qt::AlignRight);
    al->addWidget(rdoAAPCResamplingEmpirical, 1, 0);
    al->addWidget(pnlEmpQOptions, 2, 0, 1, 2);
    al->setRowStretch(3, 1);

    gbxAAPCRanges = Named(new QGroupBox(QStringLiteral("AAPC Segment Ranges"), area), "gbxAAPCRanges");
    auto* rl = new QGridLayout(gbxAAPCRanges);
    // Makes a narrow field that shows one end of a range. It is read-only, so the number cannot be
    // typed, and it starts disabled because the range's check box starts unchecked.
    auto bound = [this](const char* name, const QString& acc) {
        auto* e = ReadOnly(name, acc, gbxAAPCRanges);
        e->setMaximumWidth(56);
        e->setEnabled(false);
        return e;
    };
    // Makes a short list for a range. It stays empty here and starts disabled like the fields
    // above.
    auto range = [this](const char* name, const QString& acc) {
        auto* c = Combo(name, acc, gbxAAPCRanges);
        c->setMinimumContentsLength(4);
        c->setEnabled(false);
        return c;
    };
    chkFullRange = Check("chkFullRange", QStringLiteral("Entire Range"), gbxAAPCRanges);
    edtFullRangeLower = bound("edtFullRangeLower", QStringLiteral("Entire range from"));
    edtFullRangeUpper = bound("edtFullRangeUpper", QStringLiteral("Entire range to"));
    rl->addWidget(chkFullRange, 0, 0, 1, 2);
    rl->addWidget(edtFullRangeLower, 0, 2);
    rl->addWidget(edtFullRangeUpper, 0, 3);
    chkEndRanges1 = Check("chkEndRanges1", QStringLiteral("The last"), gbxAAPCRanges);
    chkEndRanges2 = Check("chkEndRanges2", QStringLiteral("The last"), gbxAAPCRanges);
    cmbEndRanges1 = range("cmbEndRanges1", QStringLiteral("The last number of observations"));
    cmbEndRanges2 = range("cmbEndRanges2", QStringLiteral("The last number of observations"));
    edtEndRanges1Lower = bound("edtEndRanges1Lower", QStringLiteral("Last range from"));
    edtEndRanges1Upper = bound("edtEndRanges1Upper", QStringLiteral("Last range to"));
    edtEndRanges2Lower = bound("edtEndRanges2Lower", QStringLiteral("Last range from"));
    edtEndRanges2Upper = bound("edtEndRanges2Upper", QStringLiteral("Last range to"));
    rl->addWidget(chkEndRanges1, 1, 0);
    rl->addWidget(cmbEndRanges1, 1, 1);
    rl->addWidget(edtEndRanges1Lower, 1, 2);
    rl->addWidget(edtEndRanges1Upper, 1, 3);
    rl->addWidget(chkEndRanges2, 2, 0);
    rl->addWidget(cmbEndRanges2, 2, 1);
    rl->addWidget(edtEndRanges2Lower, 2, 2);
    rl->addWidget(edtEndRanges2Upper, 2, 3);
    chkOtherRange1 = Check("chkOtherRange1", QStringLiteral("Other range:"), gbxAAPCRanges);
    chkOtherRange2 = Check("chkOtherRange2", QStringLiteral("Other range:"), gbxAAPCRanges);
    chkOtherRange3 = Check("chkOtherRange3", QStringLiteral("Other range:"), gbxAAPCRanges);
    cmbOthRange1Lower = range("cmbOthRange1Lower", QStringLiteral("Other range from"));
    cmbOthRange1Upper = range("cmbOthRange1Upper", QStringLiteral("Other range to"));
    cmbOthRange2Lower = range("cmbOthRange2Lower", QStringLiteral("Other range from"));
    cmbOthRange2Upper = range("cmbOthRange2Upper", QStringLiteral("Other range to"));
    cmbOthRange3Lower = range("cmbOthRange3Lower", QStringLiteral("Other range from"));
    cmbOthRange3Upper = range("cmbOthRange3Upper", QStringLiteral("Other range to"));
    // The three arrays run in parallel: index i ties a check box to its lower and upper list. The
    // order within each array must match.
    QCheckBox* others[] = {chkOtherRange1, chkOtherRange2, chkOtherRange3};
    QComboBox* lows[] = {cmbOthRange1Lower, cmbOthRange2Lower, cmbOthRange3Lower};
    QComboBox* highs[] = {cmbOthRange1Upper, cmbOthRange2Upper, cmbOthRange3Upper};
    // Rows 0 to 2 hold the entire range and the two last ranges, so the other ranges land in rows
    // 3, 4 and 5, and the stretch below goes to row 6.
    for (int i = 0; i < 3; ++i) {
        rl->addWidget(others[i], 3 + i, 0, 1, 2);
        rl->addWidget(lows[i], 3 + i, 2);
        rl->addWidget(highs[i], 3 + i, 3);
    }
    rl->setRowStretch(6, 1);
    // Two columns that stack their boxes each at its own height: the method with the wide
    // segment ranges, beside the bendmarks, the selection method and the confidence intervals.
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(method);
    left->addWidget(gbxAAPCRanges);
    // The stretch at the end of each column collects the spare height, so the boxes are not pulled
    // apart when the other column is taller.
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(bms);
    right->addWidget(sel);
    right->addWidget(gbxAAPC);
    right->addStretch(1);
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    // Only the left column grows with the window; the right one keeps the width its boxes ask for.
    grid->setColumnStretch(0, 1);
    return area;
}

// Places the choice of analysis at the top left and gives each analysis a box for its settings.
// The boxes start disabled because the plain run is the starting choice, and disabling a box
// disables everything inside it.
QWidget* frmSession::buildAdvancedArea()
{
    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    Tight(grid);

    auto* adv = new QGroupBox(QStringLiteral("Advanced Analyses"), area);
    auto* al = new QGridLayout(adv);
    rdoStandardRun = Radio("rdoStandardRun", QStringLiteral("No Advanced Analyses"), adv);
    rdoComparison = Radio("rdoComparison", QStringLiteral("Pairwise Comparison"), adv);
    rdoJumpCRModel = Radio("rdoJumpCRModel", QStringLiteral("Jump Model/Comparability Ratio Model"), adv);
    rdoClusteringRun = Radio("rdoClusteringRun", QStringLiteral("Multi-Group Clustering"), adv);
    // The choice is hidden here, and its box gbxClustering is hidden at the end of this method;
    // showing one without the other would leave half of the feature on the screen.
    rdoClusteringRun->setVisible(false);
    lblJumpRequires = Named(new QLabel(QStringLiteral("(Requires at least 7 observations)"), adv), "lblJumpRequires");
    lblJumpRequires->setVisible(false);
    rdoStandardRun->setChecked(true);
    al->addWidget(rdoStandardRun, 0, 0);
    al->addWidget(rdoComparison, 1, 0);
    al->addWidget(rdoJumpCRModel, 2, 0);
    // The requirement stands under its choice, indented.
    lblJumpRequires->setIndent(20);
    al->addWidget(lblJumpRequires, 3, 0);
    al->addWidget(rdoClusteringRun, 4, 0);
    al->setColumnStretch(1, 1);
    al->setRowStretch(5, 1);
    grid->addWidget(adv, 0, 0);

    gbxPairwise = Named(new QGroupBox(QStringLiteral("Pairwise Comparison"), area), "gbxPairwise");
    auto* pl = new QGridLayout(gbxPairwise);
    rdoParallel = Radio("rdoParallel", QStringLiteral("Parallel"), gbxPairwise);
    rdoCoincident = Radio("rdoCoincident", QStringLiteral("Coincident"), gbxPairwise);
    rdoParallel->setChecked(true);
    edtPairwiseCompOverallSig = Edit("edtPairwiseCompOverallSig", QStringLiteral(".05"), QStringLiteral("Pairwise significance level"), gbxPairwise);
    edtPairwiseCompMaxPerm = Edit("edtPairwiseCompMaxPerm", QStringLiteral("4499"), QStringLiteral("Max number of randomly permuted data sets"), gbxPairwise);
    for (QLineEdit* e : {edtPairwiseCompOverallSig, edtPairwiseCompMaxPerm}) e->setMaximumWidth(80);
    // This explanation starts hidden, as does the note on the number of observations for the jump
    // model. Both have their place in the grid already, so showing them needs no new layout.
    lblPairwiseAutoCorr = new QLabel(QStringLiteral("Pairwise Differences unavailable with Autocorrelated Errors option"), gbxPairwise);
    lblPairwiseAutoCorr->setVisible(false);
    pl->addWidget(rdoParallel, 0, 0);
    pl->addWidget(rdoCoincident, 1, 0);
    pl->addWidget(new QLabel(QStringLiteral("Significance level:"), gbxPairwise), 2, 0);
    pl->addWidget(edtPairwiseCompOverallSig, 2, 1);
    pl->addWidget(new QLabel(QStringLiteral("Max number of randomly permuted data sets: "), gbxPairwise), 3, 0);
    pl->addWidget(edtPairwiseCompMaxPerm, 3, 1);
    pl->addWidget(lblPairwiseAutoCorr, 4, 0, 1, 2);
    pl->addWidget(Link("lnkPairwise", QStringLiteral("Learn More"), 32, gbxPairwise), 5, 0);
    pl->setRowStretch(6, 1);
    gbxPairwise->setEnabled(false);
    grid->addWidget(gbxPairwise, 0, 1);

    gbxJump = Named(new QGroupBox(QStringLiteral("Jump Model/Comparability Ratio"), area), "gbxJump");
    auto* jl = new QGridLayout(gbxJump);
    chkJump = Check("chkJump", QStringLiteral("Jump Model"), gbxJump);
    chkComparability = Check("chkComparability", QStringLiteral("Comparability Ratio"), gbxJump);
    chkIncludeStdAnalysis = Check("chkIncludeStdAnalysis", QStringLiteral("Include Standard Bendmark Analysis"), gbxJump);
    lblLastObsOldCode = new QLabel(QStringLiteral("Last Observation of Old Coding"), gbxJump);
    cmbLastObsOldCode = Combo("cmbLastObsOldCode", QStringLiteral("Last Observation of Old Coding"), gbxJump);
    cmbLastObsOldCode->setMinimumContentsLength(6);
    lblFirstObsNewCode = new QLabel(QStringLiteral("First Observation of New Coding"), gbxJump);
    // The first new observation and the jump location are read-only: the user picks the last
    // observation of the old coding in the list above, and these two only display a value.
    edtFirstObsNewCode = ReadOnly("edtFirstObsNewCode", QStringLiteral("First Observation of New Coding"), gbxJump);
    edtJumpLocation = ReadOnly("edtJumpLocation", QStringLiteral("Jump Location"), gbxJump);
    edtJumpLocation->setEnabled(false);
    lblCompRatio = new QLabel(QStringLiteral("Comparability Ratio"), gbxJump);
    edtCompRatio = Edit("edtCompRatio", QString(), QStringLiteral("Comparability Ratio"), gbxJump);
    lblVarianceCR = new QLabel(QStringLiteral("Variance of Comparability Ratio"), gbxJump);
    edtVarianceCR = Edit("edtVarianceCR", QString(), QStringLiteral("Variance of Comparability Ratio"), gbxJump);
    for (QLineEdit* e : {edtFirstObsNewCode, edtJumpLocation, edtCompRatio, edtVarianceCR}) e->setMaximumWidth(100);
    jl->addWidget(chkJump, 0, 0);
    jl->addWidget(chkComparability, 1, 0);
    jl->addWidget(chkIncludeStdAnalysis, 2, 0, 1, 2);
    jl->addWidget(lblLastObsOldCode, 3, 0);
    jl->addWidget(cmbLastObsOldCode, 3, 1);
    jl->addWidget(lblFirstObsNewCode, 4, 0);
    jl->addWidget(edtFirstObsNewCode, 4, 1);
    jl->addWidget(new QLabel(QStringLiteral("Jump Location (halfway between observations)"), gbxJump), 5, 0);
    jl->addWidget(edtJumpLocation, 5, 1);
    jl->addWidget(lblCompRatio, 6, 0);
    jl->addWidget(edtCompRatio, 6, 1);
    jl->addWidget(lblVarianceCR, 7, 0);
    jl->addWidget(edtVarianceCR, 7, 1);
    jl->addWidget(Link("lnkJump", QStringLiteral("Learn More"), 30, gbxJump), 8, 0);
    jl->setRowStretch(9, 1);
    jl->setColumnStretch(2, 1);
    gbxJump->setEnabled(false);
    // Spans both columns, below the analysis choice and the pairwise box.
    grid->addWidget(gbxJump, 1, 0, 1, 2);

    gbxClustering = Named(new QGroupBox(QStringLiteral("Multi-Group Clustering for Ordered Groups"), area), "gbxClustering");
    auto* cl = new QGridLayout(gbxClustering);
    edtNumClusters = Edit("edtNumClusters", QString(), QStringLiteral("Maximum number of clusters"), gbxClustering);
    rdoJWBIC = Radio("rdoJWBIC", QStringLiteral("Weighted Bayesian Information Criterion (WBIC)"), gbxClustering);
    rdoJBIC = Radio("rdoJBIC", QStringLiteral("BIC"), gbxClustering);
    rdoJPerm = Radio("rdoJPerm", QStringLiteral("Permutation Test"), gbxClustering);
    rdoJWBIC->setChecked(true);
    chkClusterMADWD = Check("chkClusterMADWD", QStringLiteral("Min. percentage points difference (PPD)"), gbxClustering);
    edtEta = Edit("edtEta", QString(), QStringLiteral("Clustering PPD"), gbxClustering);
    // Shows the selection method of the other area and cannot be changed here. The starting text
    // agrees with rdoWBIC2, which buildMethodArea checks.
    lblModelSelectionMethod = Named(new QLabel(QStringLiteral("Weighted BIC"), gbxClustering), "lblModelSelectionMethod");
    edtCompressionNumber = Edit("edtCompressionNumber", QStringLiteral("0"), QStringLiteral("Auto-compress counts less than or equal to"), gbxClustering);
    rdoForwardCompression = Radio("rdoForwardCompression", QStringLiteral("Forward Compression"), gbxClustering);
    rdoBackwardCompression = Radio("rdoBackwardCompression", QStringLiteral("Backward Compression"), gbxClustering);
    rdoForwardCompression->setChecked(true);
    lblCompressionVariable = new QLabel(gbxClustering);
    auto* bmGroup = new QButtonGroup(gbxClustering);
    for (auto* r : {rdoJWBIC, rdoJBIC, rdoJPerm}) bmGroup->addButton(r);
    auto* compGroup = new QButtonGroup(gbxClustering);
    compGroup->addButton(rdoForwardCompression);
    compGroup->addButton(rdoBackwardCompression);
    // A separate box gives the type choice its own parent, so it does not mix with the radio
    // buttons around it. The whole box is hidden further down.
    auto* typeBox = new QGroupBox(QStringLiteral("Clustering Type"), gbxClustering);
    auto* tl = new QVBoxLayout(typeBox);
    rdoOrdinal = Radio("rdoOrdinal", QStringLiteral("Ordinal Group"), typeBox);
    rdoNominal = Radio("rdoNominal", QStringLiteral("Nominal (unordered) Group"), typeBox);
    rdoOrdinal->setChecked(true);
    rdoNominal->setEnabled(false);
    tl->addWidget(rdoOrdinal);
    tl->addWidget(rdoNominal);
    typeBox->setVisible(false);
    cl->addWidget(new QLabel(QStringLiteral("Maximum number of clusters:"), gbxClustering), 0, 0);
    cl->addWidget(edtNumClusters, 0, 1);
    cl->addWidget(new QLabel(QStringLiteral("Number of Bendmarks for Clustering"), gbxClustering), 1, 0);
    cl->addWidget(rdoJWBIC, 2, 0, 1, 2);
    cl->addWidget(rdoJBIC, 3, 0, 1, 2);
    cl->addWidget(rdoJPerm, 4, 0, 1, 2);
    cl->addWidget(chkClusterMADWD, 5, 0);
    cl->addWidget(edtEta, 5, 1);
    cl->addWidget(new QLabel(QStringLiteral("Final Presentation Model:"), gbxClustering), 6, 0);
    cl->addWidget(lblModelSelectionMethod, 6, 1);
    cl->addWidget(new QLabel(QStringLiteral("(Set on Method and Parameters tab)"), gbxClustering), 7, 0, 1, 2);
    cl->addWidget(new QLabel(QStringLiteral("Method for Determining Number of Clusters: BIC"), gbxClustering), 8, 0, 1, 2);
    cl->addWidget(new QLabel(QStringLiteral("Pre-Analysis Count Compression"), gbxClustering), 9, 0, 1, 2);
    cl->addWidget(new QLabel(QStringLiteral("Auto-compress counts less than or equal to:"), gbxClustering), 10, 0);
    cl->addWidget(edtCompressionNumber, 10, 1);
    cl->addWidget(rdoForwardCompression, 11, 0);
    cl->addWidget(rdoBackwardCompression, 12, 0);
    cl->addWidget(new QLabel(QStringLiteral("Initial Compression Variable:"), gbxClustering), 13, 0);
    cl->addWidget(lblCompressionVariable, 13, 1);
    cl->addWidget(typeBox, 14, 0, 1, 2);
    gbxClustering->setEnabled(false);
    gbxClustering->setVisible(false);
    grid->addWidget(gbxClustering, 2, 0, 1, 2);
    // The empty row below the boxes takes the spare height, so the boxes stay at the top of the
    // area.
    grid->setRowStretch(3, 1);
    return area;
}

// Puts flags and controls into the state of a window without a session. It needs the widgets from
// buildControls, and the call to SetSessionTabs at the end shows the first area.
void frmSession::Init()
{
    // A new window counts as one to save although nothing in it has changed yet. This is the one
    // place where the flag differs from the two below; SetHasChanged sets all three to the same
    // value.
    m_bSaveThisFile = true;
    m_bNeedsToBeSaved = m_bNeedsToBeVerified = false;
    m_bVerifyDataPriorToExecution = true;
    m_iSessionRunNumber = 0;
    // Cleared first, so running this method again would not list the two levels twice.
    ddlAlpha->clear();
    ddlAlpha->addItems({QStringLiteral("0.05"), QStringLiteral("0.1")});
    // Matches the entry "20" that buildInputFileArea selects in cmbPreviewLines.
    m_iPreviewLines = 20;
    cmbInterval->setCurrentIndex(INTERVAL_ANNUAL);
    // The name field belongs to the interval "Other". The starting interval is the annual one, so
    // the field and its label begin disabled.
    edtOtherInterval->setEnabled(false);
    lblOtherInterval->setEnabled(false);
    // These buttons act on a chosen variable, and none is chosen yet.
    btnDefineIndVar->setEnabled(false);
    btnDeleteVar->setEnabled(false);
    btnDefineByVar->setEnabled(false);
    btnSelectCohortsToRun->setVisible(false);
    lblCohortsSelected->setVisible(false);
    rdoComparison->setEnabled(false);
    m_iProgressWindowCounter = 0;
    // OnRunTypeChange adjusts controls, and with this flag up SomethingChanged ignores what they
    // report. Without it the setup could be taken for an edit by the user.
    m_bLoading = true;
    OnRunTypeChange();
    m_bLoading = false;
    // The Input File area is the one that SetSessionTabs shows without the leave check. Any other
    // area would bring up a warning here, since no independent variable is chosen yet.
    SetSessionTabs(TAB_INPUT_FILE);
}

void frmSession::SetSessionTabs(Session_Tabs eTab)
{
    // The check runs for every switch to one of the other two areas, also between those two, which
    // refreshes the titles with the interval's name. If it refuses, nothing on the screen has
    // changed yet. Going back to the input file is always possible.
    if (eTab != TAB_INPUT_FILE && !ChangeFromInputFileTab()) return;
    // The two arrays follow the values of Session_Tabs: eTab is used as an index here, so a new
    // area needs its place in the enum and in both arrays.
    QPushButton* buttons[] = {btnTabInputFile, btnTabMethodAndParameters, btnTabAdvancedAnalysisTools};
    QWidget* areas[] = {pnlInputFile, pnlMethodAndParameters, pnlAdvancedAnalysisTools};
    for (int i = 0; i < 3; ++i) {
        // Starting from the window's own palette and font takes the colour and the bold text away
        // from the button selected before.
        QPalette p = palette();
        QFont f = font();
        if (i == eTab) {
            p.setColor(QPalette::Button, kThemeColour);
            p.setColor(QPalette::ButtonText, QColor(Qt::white));
            f.setBold(true);
        }
        buttons[i]->setPalette(p);
        buttons[i]->setFont(f);
        // All areas are hidden before one is shown, so two of them never share the column, not
        // even for a moment, and the window is not asked for the height of both.
        areas[i]->setVisible(false);
    }
    areas[eTab]->setVisible(true);
}

frmSession::Session_Tabs frmSession::CurrentTab() const
{
    // The current area is read from the widgets and not from a stored value, so it cannot differ
    // from what SetSessionTabs shows. isVisibleTo also answers correctly while the window itself
    // is still hidden. If neither area is shown, the result is the Input File area.
    if (pnlMethodAndParameters->isVisibleTo(this)) return TAB_METHOD_AND_PARAMETERS;
    if (pnlAdvancedAnalysisTools->isVisibleTo(this)) return TAB_ADVANCED_ANALYSIS_TOOLS;
    return TAB_INPUT_FILE;
}

// Checks what the other areas depend on and prepares them: the independent values, the comparison
// controls, the maximum number of bendmarks and the interval names in titles. False means that a
// warning was shown and the area must not change.
bool frmSession::ChangeFromInputFileTab()
{
    // Asked only while the Input File area is showing, since this is where the user can choose the
    // variable. An index below 0 means that nothing is selected.
    if (pnlInputFile->isVisibleTo(this) && ddlIndependentVariable->currentIndex() < 0) {
        showMessage(QStringLiteral("Warning"), QStringLiteral("Please select your Independent Variable."));
        return false;
    }
    // The name is needed because GetIntervalName takes its first letter for the titles below. This
    // test applies whichever area is showing.
    if (cmbInterval->currentIndex() == INTERVAL_OTHER && edtOtherInterval->text().isEmpty()) {
        showMessage(QStringLiteral("Warning"), QStringLiteral("Please define your Other Interval Type."));
        return false;
    }
    if (ddlIndependentVariable->currentIndex() >= 0 && m_pSession) {
        // The values are read once and kept; a second switch finds the list filled and does not
        // read the file again.
        if (m_vsIndependentValues.empty()) readIndependentValues();
        SetComparisonControls();
        // Filled only when empty, so switching between areas keeps the observation the user has
        // picked.
        if (cmbLastObsOldCode->count() == 0) fillLastObsList(1, 3);
        // Starts with the number of independent values and takes the largest count of a cohort
        // instead when the cohort manager was created and found data. If 40 values were read and
        // the largest cohort has 25, the estimate works with 25; if the creation fails, it works
        // with 40.
        int iMaxObs = static_cast<int>(m_vsIndependentValues.size());
        try {
            createCohortManager(ageAdjustedCalculation());
            if (m_pCohortManager && m_pCohortManager->GetCreationSuccessful() && m_pCohortManager->GetMaxNumObs() > 0)
                iMaxObs = m_pCohortManager->GetMaxNumObs();
        } catch (BmException&) {
            // The leave check only estimates; the checks before a run report a bad file.
        }
        // Once this flag is set, the number in the field stays as it is; until then every pass
        // through here estimates it anew.
        if (!m_bMaxBMSet) {
            // The old value is put back afterwards and not simply set to false, because this
            // method may run while a session is still loading. With the flag up, SomethingChanged
            // ignores the text set here.
            const bool bWasLoading = m_bLoading;
            m_bLoading = true;
            edtMaxBM->setText(QString::number(GetEstimatedMaxBMs(iMaxObs, false)));
            m_bLoading = bWasLoading;
        }
    }
    // Without a session or without by-variables there are no cohorts to exclude, so the button is
    // disabled and the text about the cohorts is hidden.
    const bool bByVars = m_pSession && m_pSession->GetNumByVars() > 0;
    btnSelectCohortsToRun->setEnabled(bByVars);
    lblCohortsSelected->setVisible(bByVars);
    const QString sChange = GetIntervalName(LABEL_CHANGE);
    const QString sAverage = GetIntervalName(LABEL_AVERAGE);
    // For an annual interval the titles read "APC/AAPC/Tau Confidence Intervals" and "AAPC Segment
    // Ranges"; for a monthly one they begin with "MPC/AMPC" and "AMPC".
    gbxAAPC->setTitle(sChange + QStringLiteral("/") + sAverage + QStringLiteral("/Tau Confidence Intervals"));
    gbxAAPCRanges->setTitle(sAverage + QStringLiteral(" Segment Ranges"));
    lblMADWD2->setText(QStringLiteral("between consecutive ") + sChange + QStringLiteral(" segments ("));
    return true;
}

QString frmSession::GetIntervalName(Interval_Label eLabel) const
{
    // Builds the abbreviation from an "A" for the average, the first letter of the interval and
    // "PC". "Monthly" gives "MPC" and "AMPC"; another interval named "Weekly" gives "WPC" and
    // "AWPC". The letter keeps the case in which it was typed.
    QString s = eLabel == LABEL_AVERAGE ? QStringLiteral("A") : QString();
    const QString sInterval = cmbInterval->currentIndex() == INTERVAL_OTHER ? edtOtherInterval->text() : cmbInterval->currentText();
    // Taking the first letter of an empty text is not allowed in Qt, so an unnamed interval adds
    // no letter and the result is "PC" or "APC".
    if (!sInterval.isEmpty()) s += sInterval.at(0);
    return s + QStringLiteral("PC");
}

void frmSession::SetSessionFootnote()
{
    // This version is used when there is no session or the session has no version stored;
    // otherwise the session's own version is shown.
    QString sVersion = QStringLiteral("V5.0.2");
    if (m_pSession) {
        BmString s;
        m_pSession->GetProgramVersion(&s);
        if (!s.GetIsEmpty()) sVersion = QString::fromUtf8(s.GetCString());
    }
    // Takes out every "V", so "V5.0.2" is shown as "5.0.2", and a stored version without the
    // letter passes unchanged.
    sVersion.remove(QChar('V'));
    lblSessionFootnote->setText(QStringLiteral("Created by Bendmark Version ") + sVersion);
}

void frmSession::SetHasChanged(bool bChanged)
{
    // The three flags move together: a change asks for both saving and verifying, and passing
    // false clears all of them at once.
    m_bSaveThisFile = m_bNeedsToBeVerified = m_bNeedsToBeSaved = bChanged;
}

void frmSession::SomethingChanged()
{
    // Changes made while the window is hidden or a session is loading come from the program and
    // not from the user, so they do not mark the session as changed. Code that fills controls in a
    // visible window has to set m_bLoading first.
    if (!isVisible() || m_bLoading) return;
    SetHasChanged(true);
    // The window can exist without a main form. The flags above are set in either case; only the
    // title and the save command need the form.
    if (m_pMainForm != nullptr) {
        m_pMainForm->SetStartTitleSaveEnabled(m_iOpenFileIndex, true);
        m_pMainForm->SaveUnsaveTitle(m_iOpenFileIndex, true);
    }
}

void frmSession::markChanged() { SomethingChanged(); }

void frmSession::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first display that has a session does the reporting. A showing without a session returns
    // before the flag is set, so the messages are not lost and come with a later showing.
    if (m_bShownOnce || !m_pSession) return;
    // Set before the messages, because an open message box can let further events through, and a
    // second show event would otherwise report the same things again.
    m_bShownOnce = true;
    // First display: a matrix file that has gone is reported once the window is seen.
    if (cmbHetErrors->currentIndex() == HET_VCM) {
        const QString sFile = edtVarianceCovarianceMatrix->text();
        // An empty file name also counts as not existing, so the message then appears with nothing
        // between the quotes.
        if (!QFileInfo::exists(sFile))
            Prompter::Current().Message(QStringLiteral("Invalid Settings"),
                                        QStringLiteral("Input File Tab:  Variance-Covariance File '%1' does not exist.").arg(sFile),
                                        PromptIcon::Warning);
    }
    // Does not depend on the matrix test above, so one opening can show both messages, the matrix
    // file first.
    if (m_bShowCheckSumMessage)
        Prompter::Current().Message(QStringLiteral("Warning"),
                                    QStringLiteral("The data file for this session has changed since the session was last saved."),
                                    PromptIcon::Warning);
}

void frmSession::ProgressCompleted()
{
    // The counter stops at 0, so a completion without a counted progress window cannot make it
    // negative.
    if (m_iProgressWindowCounter > 0) --m_iProgressWindowCounter;
}

// Gives the checks of this window one form of message, with the warning icon whatever the title
// says.
void frmSession::showMessage(const QString& sTitle, const QString& sText)
{
    Prompter::Current().Message(sTitle, sText, PromptIcon::Warning);
}
