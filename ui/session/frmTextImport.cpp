// frmTextImport: a three-step wizard that sets a session up from a delimited data file.
#include "ui/session/frmTextImport.h"

#include "app/bmGuardedHandler.h"
#include "app/bmScreenFit.h"
#include "foundation/BmException.h"
#include "foundation/BmLineReader.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "ui/run/frmReadData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Passed to AddCallpath and to the Guarded wrappers as the class part of each reported location.
constexpr const char* kClass = "frmTextImport";
// Upper limit on data rows in the preview grid. A header line is not counted, so with headers on,
// Preview reads up to 21 lines. The note shown above the grid spells out the number 20 and has to
// change along with this.
constexpr int kPreviewLines = 20;
// Indexed by Role: an entry's position becomes the combo box index, which PressOk reads back as
// the role. A new role therefore needs a matching entry here, in the enum and in roleVars, all in
// the same order.
const char* const kRoleNames[frmTextImport::kNumRoles] = {"Not Used",         "Independent Variable", "Count",
                                                          "Population",       "Standard Population",  "Rate / Proportion",
                                                          "Standard Error",   "Age Group (Adjustment)"};
// Treats the bytes as UTF-8, matching the toUtf8 calls that hand file names back to the session
// and the line reader.
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
} // namespace

// Tests substrings from top to bottom and the first hit wins, so the order matters. "Std Pop"
// holds both "std" and "pop" and becomes the standard population because "std" is tested first;
// "Age-Adjusted Rate" becomes the response because "rate" is tested before "age".
frmTextImport::Role frmTextImport::GuessRole(const QString& sName)
{
    const QString s = sName.toLower();
    if (s.contains(QLatin1String("year")) || s.contains(QLatin1String("time"))) return ROLE_INDEPENDENT;
    if (s.contains(QLatin1String("std")) || s.contains(QLatin1String("standard p"))) return ROLE_STD_POPULATION;
    if (s.contains(QLatin1String("pop"))) return ROLE_POPULATION;
    if (s.contains(QLatin1String("count")) || s.contains(QLatin1String("cases"))) return ROLE_COUNT;
    // "se" has to match the whole name, since as a substring it would also catch a column such as
    // "Sex".
    if (s == QLatin1String("se") || s.contains(QLatin1String("error"))) return ROLE_STD_ERROR;
    if (s.contains(QLatin1String("rate")) || s.contains(QLatin1String("percent"))) return ROLE_RESPONSE;
    if (s.contains(QLatin1String("age"))) return ROLE_ADJUSTMENT;
    return ROLE_NONE;
}

// Stops at the first field that is neither blank nor a number. "Year,Count" gives true at "Year";
// "1990,12.5" gives false. Blank fields decide nothing, so "1990,,3" and an empty line both give
// false.
bool frmTextImport::GuessHeader(const QString& sFirstLine, QChar cDelimiter)
{
    for (const QString& field : sFirstLine.split(cDelimiter)) {
        bool bNumber = false;
        field.trimmed().toDouble(&bNumber);
        if (!bNumber && !field.trimmed().isEmpty()) return true;
    }
    return false;
}

// Works in a fixed order: build the widgets, fill the column lists, set the starting options,
// guess the header and roles, draw the preview, and only then connect the signals. Setting the
// starting values thus triggers none of the handlers. The session is kept by reference and must
// outlive the dialog. The widgets belong to their Qt parents, so the raw pointers are not deleted
// here.
frmTextImport::frmTextImport(bmSession& session, const QString& sDataFile, const std::vector<BmString>& vsColumns,
                             QWidget* parent)
try : QDialog(parent), m_session(session), m_sDataFile(sDataFile), m_vsColumns(vsColumns) {
    setWindowTitle(QStringLiteral("Text Import"));
    // The options, the preview and the steps scroll where the screen is smaller than they are;
    // the buttons stay below them, always in reach.
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget(this);
    auto* top = new QVBoxLayout(body);
    top->setContentsMargins(0, 0, 0, 0);
    auto* options = new QHBoxLayout;
    // Radio buttons exclude each other among siblings of one parent. Giving delimiters and missing
    // characters separate group boxes lets one of each be checked at the same time.
    auto* delimiters = new QGroupBox(QStringLiteral("Delimiters"), this);
    auto* dl = new QVBoxLayout(delimiters);
    rdoTab = new QRadioButton(QStringLiteral("Tab"), delimiters);
    rdoSpace = new QRadioButton(QStringLiteral("Space"), delimiters);
    rdoComma = new QRadioButton(QStringLiteral("Comma"), delimiters);
    rdoSemiColon = new QRadioButton(QStringLiteral("Semi-colon"), delimiters);
    for (QRadioButton* r : {rdoTab, rdoSpace, rdoComma, rdoSemiColon}) dl->addWidget(r);
    auto* missingBox = new QGroupBox(QStringLiteral("Missing Characters"), this);
    auto* ml = new QVBoxLayout(missingBox);
    rdoMissingSpace = new QRadioButton(QStringLiteral("Space"), missingBox);
    rdoPeriod = new QRadioButton(QStringLiteral("Period"), missingBox);
    rdoNA = new QRadioButton(QStringLiteral("NA"), missingBox);
    for (QRadioButton* r : {rdoMissingSpace, rdoPeriod, rdoNA}) ml->addWidget(r);
    chkHeaders = new QCheckBox(QStringLiteral("File contains column headers"), this);
    options->addWidget(delimiters);
    options->addWidget(missingBox);
    options->addWidget(chkHeaders, 0, Qt::AlignTop);
    options->addStretch();
    top->addLayout(options);
    auto* preview = new QGroupBox(QStringLiteral("Data Preview"), this);
    auto* pl = new QVBoxLayout(preview);
    pl->addWidget(new QLabel(QStringLiteral("NOTE: This preview screen only shows the first 20 lines of the data file."), preview));
    grdPreview = new QTableWidget(preview);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setMinimumSize(600, 180);
    pl->addWidget(grdPreview);
    top->addWidget(preview, 1);

    // The pages are added in step order, and their index in the stack is the number that ShowStep
    // takes.
    stkSteps = new QStackedWidget(this);
    // Step 1.
    auto* step1 = new QGroupBox(QStringLiteral("Step 1: Independent Variable"), stkSteps);
    auto* s1 = new QHBoxLayout(step1);
    s1->addWidget(new QLabel(QStringLiteral("Independent Variable Location:"), step1));
    cmbIndependent = new QComboBox(step1);
    s1->addWidget(cmbIndependent, 1);
    stkSteps->addWidget(step1);
    // Step 2.
    auto* step2 = new QGroupBox(QStringLiteral("Step 2: By-Variables"), stkSteps);
    auto* s2 = new QGridLayout(step2);
    s2->addWidget(new QLabel(QStringLiteral("Do you have any By-Variables?"), step2), 0, 0);
    rdoByVarsYes = new QRadioButton(QStringLiteral("Yes"), step2);
    rdoByVarsNo = new QRadioButton(QStringLiteral("No"), step2);
    // Set before the toggled handler is connected, so the by-variable controls are disabled by
    // hand further down.
    rdoByVarsNo->setChecked(true);
    s2->addWidget(rdoByVarsYes, 0, 1);
    s2->addWidget(rdoByVarsNo, 0, 2);
    cmbByVarColumn = new QComboBox(step2);
    s2->addWidget(cmbByVarColumn, 1, 0);
    s2->addWidget(new QLabel(QStringLiteral("By-Variables"), step2), 1, 1);
    lstByVars = new QListWidget(step2);
    lstByVars->setMaximumHeight(110);
    // Spans four rows and two columns, so the list stands beside the four buttons in rows 2 to 5.
    s2->addWidget(lstByVars, 2, 1, 4, 2);
    btnAdd = new QPushButton(QStringLiteral("Add"), step2);
    btnRemove = new QPushButton(QStringLiteral("Remove"), step2);
    btnUp = new QPushButton(QStringLiteral("Up"), step2);
    btnDown = new QPushButton(QStringLiteral("Down"), step2);
    s2->addWidget(btnAdd, 2, 0);
    s2->addWidget(btnRemove, 3, 0);
    s2->addWidget(btnUp, 4, 0);
    s2->addWidget(btnDown, 5, 0);
    stkSteps->addWidget(step2);
    // Step 3.
    auto* step3 = new QWidget(stkSteps);
    auto* s3 = new QHBoxLayout(step3);
    auto* remaining = new QGroupBox(QStringLiteral("Define Remaining Variables"), step3);
    auto* rl = new QGridLayout(remaining);
    rl->addWidget(new QLabel(QStringLiteral("Define Any Remaing Variables to Use:"), remaining), 0, 0, 1, 2);
    // Creates one role box per column, so vRoles[i] always belongs to vsColumns[i]. The guessing
    // below and PressOk both turn this index into a column number. Grid rows start at 1 because
    // row 0 holds the heading.
    for (size_t i = 0; i < vsColumns.size(); ++i) {
        auto* role = new QComboBox(remaining);
        for (const char* r : kRoleNames) role->addItem(QString::fromLatin1(r));
        role->setCurrentIndex(ROLE_NONE);
        rl->addWidget(new QLabel(Text(vsColumns[i]), remaining), static_cast<int>(i) + 1, 0);
        rl->addWidget(role, static_cast<int>(i) + 1, 1);
        vRoles.push_back(role);
    }
    s3->addWidget(remaining, 1);
    auto* dependent = new QGroupBox(QStringLiteral("Dependent Variable Information"), step3);
    auto* dv = new QVBoxLayout(dependent);
    rdoProvided = new QRadioButton(QStringLiteral("Provided"), dependent);
    rdoCalculated = new QRadioButton(QStringLiteral("Calculated"), dependent);
    rdoProvided->setChecked(true);
    dv->addWidget(rdoProvided);
    dv->addWidget(rdoCalculated);
    dv->addWidget(new QLabel(QStringLiteral("Type"), dependent));
    cmbType = new QComboBox(dependent);
    // The order of these entries must match depTypes in PressOk, which is indexed by the selected
    // row.
    cmbType->addItems({QStringLiteral("Count"), QStringLiteral("Crude Rate"), QStringLiteral("Age-Adjusted Rate"),
                       QStringLiteral("Proportion"), QStringLiteral("Percent"), QStringLiteral("Other")});
    dv->addWidget(cmbType);
    dv->addStretch();
    s3->addWidget(dependent);
    stkSteps->addWidget(step3);
    top->addWidget(stkSteps);

    auto* buttons = new QHBoxLayout;
    btnPrevious = new QPushButton(QStringLiteral("Previous"), this);
    btnNext = new QPushButton(QStringLiteral("Next"), this);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    for (QPushButton* b : {btnPrevious, btnNext, btnOk, btnCancel}) buttons->addWidget(b);
    outer->addWidget(bmScreenFit::ScrollingBody(body, this), 1);
    outer->addLayout(buttons);

    for (const BmString& c : vsColumns) {
        cmbIndependent->addItem(Text(c));
        cmbByVarColumn->addItem(Text(c));
    }
    // Qt selects the first entry when items are added to an empty combo box. Clearing it lets
    // PressOk tell that no independent variable was chosen, and lets the guessing below see that
    // the place is still free.
    cmbIndependent->setCurrentIndex(-1);

    // Reading options: a ".csv" file starts with the comma, others with the session's delimiter.
    const int iDelimiter = sDataFile.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? bmSession::DELIM_COMMA
                                                                                         : session.GetInt(bmSession::DELIMITER);
    // The session's delimiter value is used directly as an index, so this order has to follow the
    // DELIM_ values. A value outside 0 to 3 falls back to Tab.
    QRadioButton* delims[] = {rdoTab, rdoSpace, rdoComma, rdoSemiColon};
    delims[iDelimiter >= 0 && iDelimiter < 4 ? iDelimiter : 0]->setChecked(true);
    QRadioButton* missings[] = {rdoMissingSpace, rdoPeriod, rdoNA};
    const int iMissing = session.GetInt(bmSession::MISSING_CHARACTER);
    // An out-of-range setting falls back to index 1, Period.
    missings[iMissing >= 0 && iMissing < 3 ? iMissing : 1]->setChecked(true);
    {
        // The delimiter button must already be checked here, because delimiter() reads the buttons
        // to decide how the first line is split. The inner scope ends this reader before Preview
        // opens its own.
        BmLineReader reader(previewFile().toUtf8().constData());
        BmString sFirst;
        reader.ReadLine(sFirst);
        chkHeaders->setChecked(GuessHeader(Text(sFirst), QLatin1Char(bmSession::GetDelimiterChar(delimiter()))));
    }
    // Roles are guessed only when a header was detected, and only once; toggling the check box
    // later redraws the preview but leaves the roles alone.
    if (chkHeaders->isChecked())
        for (size_t i = 0; i < vsColumns.size(); ++i) {
            const Role r = GuessRole(Text(vsColumns[i]));
            // The first column that looks independent goes to the step 1 box, and later ones stay
            // "Not Used", so the guesses alone can't trip the check for several independent
            // variables. With Year, Time, Count, the box gets index 0, Time keeps its default and
            // Count gets ROLE_COUNT.
            if (r == ROLE_INDEPENDENT && cmbIndependent->currentIndex() < 0) cmbIndependent->setCurrentIndex(static_cast<int>(i));
            else if (r != ROLE_INDEPENDENT) vRoles[i]->setCurrentIndex(r);
        }
    Preview();
    ShowStep(0);

    // A change of delimiter emits toggled twice, once for the button going off and once for the
    // one going on. Reacting only to the latter reads the file once per change.
    for (QRadioButton* r : delims)
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this](bool b) {
                    if (b) Preview();
                }));
    connect(chkHeaders, &QCheckBox::toggled, this, Guarded("chkHeaders toggled", kClass, [this] { Preview(); }));
    connect(btnNext, &QPushButton::clicked, this,
            Guarded("btnNext clicked", kClass, [this] { ShowStep(stkSteps->currentIndex() + 1); }));
    connect(btnPrevious, &QPushButton::clicked, this,
            Guarded("btnPrevious clicked", kClass, [this] { ShowStep(stkSteps->currentIndex() - 1); }));
    // Skips a name already in the list, so one column name can't be added twice.
    connect(btnAdd, &QPushButton::clicked, this, Guarded("btnAdd clicked", kClass, [this] {
                if (cmbByVarColumn->currentIndex() >= 0 &&
                    lstByVars->findItems(cmbByVarColumn->currentText(), Qt::MatchExactly).isEmpty())
                    lstByVars->addItem(cmbByVarColumn->currentText());
            }));
    // Deleting a QListWidgetItem also takes it out of its list. With nothing selected the pointer
    // is null and the delete does nothing.
    connect(btnRemove, &QPushButton::clicked, this,
            Guarded("btnRemove clicked", kClass, [this] { delete lstByVars->currentItem(); }));
    // takeItem hands the item over and insertItem gives it back to the list. In A, B, C with row 2
    // selected, C is taken out and inserted at 1, giving A, C, B. The selection follows, so
    // repeated clicks keep moving the same entry.
    connect(btnUp, &QPushButton::clicked, this, Guarded("btnUp clicked", kClass, [this] {
                const int r = lstByVars->currentRow();
                if (r > 0) {
                    lstByVars->insertItem(r - 1, lstByVars->takeItem(r));
                    lstByVars->setCurrentRow(r - 1);
                }
            }));
    // The insert index applies to the list after the item was removed, so r + 1 moves it down by
    // exactly one: taking A from A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    connect(btnDown, &QPushButton::clicked, this, Guarded("btnDown clicked", kClass, [this] {
                const int r = lstByVars->currentRow();
                if (r >= 0 && r + 1 < lstByVars->count()) {
                    lstByVars->insertItem(r + 1, lstByVars->takeItem(r));
                    lstByVars->setCurrentRow(r + 1);
                }
            }));
    connect(rdoByVarsYes, &QRadioButton::toggled, this, Guarded("rdoByVarsYes toggled", kClass, [this](bool b) {
                for (QWidget* w : {static_cast<QWidget*>(lstByVars), static_cast<QWidget*>(cmbByVarColumn),
                                   static_cast<QWidget*>(btnAdd), static_cast<QWidget*>(btnRemove),
                                   static_cast<QWidget*>(btnUp), static_cast<QWidget*>(btnDown)})
                    w->setEnabled(b);
            }));
    // Puts the controls in the state that goes with "No", since the handler above runs only when
    // the choice changes.
    for (QWidget* w : {static_cast<QWidget*>(lstByVars), static_cast<QWidget*>(cmbByVarColumn), static_cast<QWidget*>(btnAdd),
                       static_cast<QWidget*>(btnRemove), static_cast<QWidget*>(btnUp), static_cast<QWidget*>(btnDown)})
        w->setEnabled(false);
    // The result of PressOk is dropped here; the dialog closes through accept() inside it.
    connect(btnOk, &QPushButton::clicked, this, Guarded("btnOk clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    bmScreenFit::Fit(this);
} catch (BmException& e) {
    // This handler also covers the initializer list. By the time it runs the members are already
    // destroyed, so it may touch only the exception and namespace-level constants, not the widgets
    // or the session reference.
    e.AddCallpath("frmTextImport()", kClass);
    throw;
}

// Affects only what is read for the header guess and the preview; PressOk still stores m_sDataFile
// itself. Both suffixes are tested because ".xlsx" does not end in ".xls".
QString frmTextImport::previewFile() const
{
    // A workbook is previewed through the session's text copy of it.
    if (m_sDataFile.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ||
        m_sDataFile.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return QString::fromUtf8(m_session.GetTempInputFileName());
    return m_sDataFile;
}

// Semi-colon is the answer when none of the other three is checked. The constructor checks one
// button, and the group keeps exactly one checked from then on.
int frmTextImport::delimiter() const
{
    if (rdoTab->isChecked()) return bmSession::DELIM_TAB;
    if (rdoSpace->isChecked()) return bmSession::DELIM_SPACE;
    if (rdoComma->isChecked()) return bmSession::DELIM_COMMA;
    return bmSession::DELIM_SEMICOLON;
}

// Period doubles as the fallback, in line with the constructor's default.
int frmTextImport::missing() const
{
    if (rdoMissingSpace->isChecked()) return bmSession::MISSING_BLANK;
    if (rdoNA->isChecked()) return bmSession::MISSING_NA;
    return bmSession::MISSING_PERIOD;
}

void frmTextImport::ShowStep(int iStep)
{
    // Clamping lets Next and Previous pass the current index plus or minus one without checking
    // it: with three pages, 3 becomes 2 and -1 becomes 0.
    iStep = std::clamp(iStep, 0, stkSteps->count() - 1);
    stkSteps->setCurrentIndex(iStep);
    btnPrevious->setEnabled(iStep > 0);
    btnNext->setEnabled(iStep + 1 < stkSteps->count());
}

// Rebuilds the grid from the file each time, using the delimiter and header options as they stand
// on screen. The missing character plays no part, which is why its buttons are not connected to
// this method.
void frmTextImport::Preview()
try {
    grdPreview->clear();
    // clear() drops the cells and header labels but keeps the grid's size. The rows must go too,
    // because the loop below uses rowCount() as its line counter.
    grdPreview->setRowCount(0);
    BmLineReader reader(previewFile().toUtf8().constData());
    BmString sLine;
    const QChar cDelimiter = QLatin1Char(bmSession::GetDelimiterChar(delimiter()));
    bool bFirst = true;
    int nColumns = 0;
    // The row limit is tested first, so no further line is read once the grid is full.
    while (grdPreview->rowCount() < kPreviewLines && reader.ReadLine(sLine)) {
        // Empty fields are kept: "1,,3" yields three fields, so the 3 stays in the third column.
        const QStringList fields = Text(sLine).split(cDelimiter);
        if (bFirst && chkHeaders->isChecked()) {
            // The column count has to be set before the labels, as Qt ignores labels beyond the
            // existing columns.
            grdPreview->setColumnCount(static_cast<int>(fields.size()));
            grdPreview->setHorizontalHeaderLabels(fields);
            nColumns = static_cast<int>(fields.size());
            bFirst = false;
            continue;
        }
        bFirst = false;
        // Widens the grid to the longest line so far and never narrows it within one run. Lines of
        // 3, 5 and 4 fields give 3, then 5, then still 5 columns. Since nColumns starts at 0, the
        // first line also replaces the count left by an earlier preview.
        if (fields.size() > nColumns) grdPreview->setColumnCount(nColumns = static_cast<int>(fields.size()));
        const int r = grdPreview->rowCount();
        grdPreview->insertRow(r);
        // The table takes ownership of each item. A row shorter than the grid simply has no items
        // in its last cells.
        for (int c = 0; c < fields.size(); ++c) grdPreview->setItem(r, c, new QTableWidgetItem(fields[c]));
    }
} catch (BmException& e) {
    e.AddCallpath("Preview()", kClass);
    throw;
}

// Runs in three stages: check the choices, write them to the session, then verify the file through
// frmReadData. Each false return leaves the dialog open so the user can change something and press
// Ok again.
bool frmTextImport::PressOk()
try {
    // The independent variable can come from the step 1 box or from a role box in step 3, so both
    // are counted. Choosing it in both places gives 2 and is refused, even when they name the same
    // column.
    int nIndependent = cmbIndependent->currentIndex() >= 0 ? 1 : 0;
    for (QComboBox* r : vRoles) nIndependent += r->currentIndex() == ROLE_INDEPENDENT ? 1 : 0;
    if (nIndependent == 0) {
        Prompter::Current().Message(QStringLiteral("Missing Independent Variable!"),
                                    QStringLiteral("You must define an Independent Variable!"), PromptIcon::Warning);
        return false;
    }
    if (nIndependent > 1) {
        Prompter::Current().Message(QStringLiteral("Multiple Indpendent Variables Selected!"),
                                    QStringLiteral("You have defined more than one Independent Variable!"), PromptIcon::Warning);
        return false;
    }
    // Refused before anything is stored, so that the session stays as it was.
    if (delimiter() == bmSession::DELIM_SPACE && missing() == bmSession::MISSING_BLANK) {
        Prompter::Current().Message(QStringLiteral("Notice"), QStringLiteral("Delimiter and Missing Character cannot be the same."),
                                    PromptIcon::Warning);
        return false;
    }
    bmSession& s = m_session;
    s.SetString(bmSession::STR_DATA_FILE, m_sDataFile.toUtf8().constData());
    s.SetBool(bmSession::HAS_HEADER_LINE, chkHeaders->isChecked());
    s.SetInt(bmSession::DELIMITER, delimiter());
    s.SetInt(bmSession::MISSING_CHARACTER, missing());
    // The file name, header flag, delimiter and missing character are stored before this, because
    // the rebuild takes no arguments and has only the session to go by. Everything below that
    // refers to a variable or a position needs the rebuilt list.
    s.ClearVariables();
    s.CreateVariblesFromDataFile();
    // The checks above left exactly one source. If it is a role box, the step 1 box is at -1 and
    // the loop supplies the index.
    int iIndependent = cmbIndependent->currentIndex();
    for (size_t i = 0; i < vRoles.size(); ++i)
        if (vRoles[i]->currentIndex() == ROLE_INDEPENDENT) iIndependent = static_cast<int>(i);
    // Positions are stored counting from 1, while combo box and vector indexes count from 0: the
    // third column has index 2 and position 3.
    s.SetBMVarPosition(bmSession::VAR_INDEPENDENT, iIndependent + 1);
    if (rdoByVarsYes->isChecked())
        for (int i = 0; i < lstByVars->count(); ++i) {
            // The list holds only names, so each is looked up in the column box to get its index
            // back. The range check guards GetVar in case the session has fewer variables than the
            // dialog has columns. By-variables are added in list order, which is what Up and Down
            // control.
            const int iColumn = cmbByVarColumn->findText(lstByVars->item(i)->text());
            if (iColumn >= 0 && iColumn < s.GetNumVars()) s.AddByVar(*s.GetVar(static_cast<int16_t>(iColumn)));
        }
    // Indexed by Role. The first two entries are only placeholders that keep the rest aligned, as
    // the loop below skips "Not Used" and the independent variable, whose position is already set.
    const bmSession::bmVars roleVars[kNumRoles] = {bmSession::VAR_INDEPENDENT,   bmSession::VAR_INDEPENDENT,
                                                    bmSession::VAR_COUNT,         bmSession::VAR_POPULATION,
                                                    bmSession::VAR_STD_POPULATION, bmSession::VAR_RESPONSE,
                                                    bmSession::VAR_STD_ERROR,     bmSession::VAR_ADJUSTMENT};
    for (size_t i = 0; i < vRoles.size(); ++i) {
        const int r = vRoles[i]->currentIndex();
        if (r > ROLE_INDEPENDENT) s.SetBMVarPosition(roleVars[r], static_cast<int>(i) + 1);
    }
    s.SetBool(bmSession::DEP_VAR_CALCULATED, rdoCalculated->isChecked());
    const int depTypes[] = {bmSession::DEP_COUNT, bmSession::DEP_CRUDE_RATE, bmSession::DEP_AGE_ADJUSTED_RATE,
                            bmSession::DEP_PROPORTION, bmSession::DEP_PERCENT, bmSession::DEP_OTHER};
    // The lower bound of 0 turns "nothing selected", index -1, into the first type, Count.
    s.SetInt(bmSession::DEP_VAR_TYPE, depTypes[std::max(0, cmbType->currentIndex())]);

    // frmReadData gets the addresses of these flags, so they are declared before it and outlive
    // it. The outcome is taken from them, not from the dialog's return code, which lets the shown
    // and silent paths share one test at the end.
    bool bDataError = false, bCancelled = false;
    frmReadData wait(&s, &bDataError, &bCancelled, "Verify Input File", "Reading Input File....", true, this);
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = QStringLiteral("frmReadData");
    request.title = QStringLiteral("Verify Input File");
    // Set only inside the callback, so it tells whether the prompter really ran the dialog or
    // answered the request by itself. That keeps the file from being processed a second time after
    // a shown dialog.
    bool bShown = false;
    Prompter::Current().RunDialog(request, [&] {
        bShown = true;
        wait.ProcessFile();
        return wait.exec() == QDialog::Accepted ? int(PromptOk) : int(PromptCancel);
    });
    if (!bShown) {
        // Answered without showing: the verification still runs, silently.
        wait.SetSilentExecution();
        wait.ProcessFile();
        wait.exec();
    }
    // The choices written above are not rolled back here. Pressing Ok again repeats the checks,
    // stores the settings anew and rebuilds the variables.
    if (bDataError || bCancelled) return false;
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PressOk()", kClass);
    throw;
}
