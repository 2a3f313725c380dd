// dlgVarianceCovarianceMatrix: previews the variance-covariance matrix file and validates it as the run reads it.
#include "ui/session/dlgVarianceCovarianceMatrix.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/dlgWarning.h"
#include "foundation/BmException.h"
#include "foundation/BmIO_File.h"
#include "foundation/BmLineReader.h"
#include "platform/Prompter.h"
#include "session/bmSession.h"
#include "session/bmVarCovMatrixFile.h"
#include "ui/session/detail/DialogButtons.h"
#include "ui/session/detail/UniformColumnWidth.h"
#include "ui/session/detail/VarCovPreviewModel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr const char* kClass = "dlgVarianceCovarianceMatrix";
constexpr int kHelpTopic = 10;
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
BmString Bm(const QString& s) { return BmString(s.toUtf8().constData()); }
// An empty name and the name of a directory both count as a missing file.
bool Exists(const QString& s) { return !s.isEmpty() && QFileInfo(s).isFile(); }
} // namespace

// Only builds and connects the controls. The file is first read in Open, which showEvent or
// PressOk calls. The session is held by reference and must outlive the dialog; the list of
// independent values is kept as the dialog's own copy.
dlgVarianceCovarianceMatrix::dlgVarianceCovarianceMatrix(bmSession& session, const QString& sFile,
                                                         const QStringList& vsIndependentValues, QWidget* parent)
try : QDialog(parent), m_session(session), m_sFile(sFile), m_vsValues(vsIndependentValues) {
    setWindowTitle(QStringLiteral("Variance-Covariance Matrix Preview"));
    auto* top = new QVBoxLayout(this);
    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Matrix File"), this));
    edtFile = new QLineEdit(sFile, this);
    edtFile->setReadOnly(true);
    btnBrowse = new QPushButton(QStringLiteral("&Browse..."), this);
    file->addWidget(edtFile, 1);
    file->addWidget(btnBrowse);
    top->addLayout(file);

    auto* options = new QHBoxLayout;
    auto* delimiters = new QGroupBox(QStringLiteral("Delimiters"), this);
    auto* dl = new QHBoxLayout(delimiters);
    rdoTab = new QRadioButton(QStringLiteral("Tab"), delimiters);
    rdoSpace = new QRadioButton(QStringLiteral("Space"), delimiters);
    rdoComma = new QRadioButton(QStringLiteral("Comma"), delimiters);
    rdoSemiColon = new QRadioButton(QStringLiteral("Semi-colon"), delimiters);
    // The shared group box makes the four buttons exclusive, so checking one in setDelimiter
    // unchecks the one before it.
    for (QRadioButton* r : {rdoTab, rdoSpace, rdoComma, rdoSemiColon}) dl->addWidget(r);
    options->addWidget(delimiters);
    // The header flags carry the session's options; they are not shown.
    chkColumnHeaders = new QCheckBox(QStringLiteral("File contains column headers"), this);
    chkRowHeaders = new QCheckBox(QStringLiteral("File contains row headers"), this);
    chkColumnHeaders->setVisible(false);
    chkRowHeaders->setVisible(false);
    auto* counts = new QGridLayout;
    lblObservations = new QLabel(this);
    lblRows = new QLabel(this);
    lblColumns = new QLabel(this);
    counts->addWidget(new QLabel(QStringLiteral("Number of Observations:"), this), 0, 0);
    counts->addWidget(lblObservations, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("Number of Rows:"), this), 1, 0);
    counts->addWidget(lblRows, 1, 1);
    counts->addWidget(new QLabel(QStringLiteral("Number of Columns:"), this), 2, 0);
    counts->addWidget(lblColumns, 2, 1);
    options->addStretch();
    options->addLayout(counts);
    top->addLayout(options);

    grdPreview = new QTableView(this);
    m_pRows = new bm_ui_session_detail::VarCovPreviewModel(grdPreview);
    grdPreview->setModel(m_pRows);
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setMinimumSize(560, 300);
    top->addWidget(grdPreview, 1);

    bm_ui_session_detail::AddButtonRow(top, this, {{&btnOK, "&OK"}, {&btnCancel, "&Cancel"}, {&btnHelp, "&Help"}});
    // This number comes from the independent values handed in and not from the matrix file.
    // PressOk passes the same number to the matrix check.
    lblObservations->setText(QString::number(m_vsValues.size()));

    connect(btnBrowse, &QPushButton::clicked, this, Guarded("btnBrowse clicked", kClass, [this] { Browse(); }));
    connect(btnOK, &QPushButton::clicked, this, Guarded("btnOK clicked", kClass, [this] { PressOk(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, Guarded("btnHelp clicked", kClass, [] { LoadHelpPage(kHelpTopic); }));
    for (QRadioButton* r : {rdoTab, rdoSpace, rdoComma, rdoSemiColon})
        connect(r, &QRadioButton::toggled, this, Guarded("option toggled", kClass, [this](bool bOn) {
                    if (bOn && !m_bSettingUp) Preview();
                }));
    for (QCheckBox* c : {chkColumnHeaders, chkRowHeaders})
        connect(c, &QCheckBox::toggled, this, Guarded("option toggled", kClass, [this] {
                    if (!m_bSettingUp) Preview();
                }));
} catch (BmException& e) {
    e.AddCallpath("dlgVarianceCovarianceMatrix()", kClass);
    throw;
}

char dlgVarianceCovarianceMatrix::GuessDelimiter(const QString& sFile)
{
    // Looks at the first line only, and the order of the tests matters. In "0,5;0,1" the semicolon
    // wins over the comma, so decimal commas are not taken for delimiters. A line with none of the
    // three gives a blank.
    BmLineReader reader(sFile.toUtf8().constData());
    BmString sLine;
    reader.ReadLine(sLine);
    const char* p = sLine.GetCString();
    if (std::strchr(p, '\t')) return '\t';
    if (std::strchr(p, ';')) return ';';
    if (std::strchr(p, ',')) return ',';
    return ' ';
}

// Gives the character that the reader and the check split by; delimiterOption gives the session's
// code for the same choice. Both fall back to the blank, so a new delimiter has to be added to
// both and to setDelimiter.
char dlgVarianceCovarianceMatrix::delimiter() const
{
    if (rdoTab->isChecked()) return '\t';
    if (rdoComma->isChecked()) return ',';
    if (rdoSemiColon->isChecked()) return ';';
    return ' ';
}

int dlgVarianceCovarianceMatrix::delimiterOption() const
{
    if (rdoTab->isChecked()) return bmSession::DELIM_TAB;
    if (rdoComma->isChecked()) return bmSession::DELIM_COMMA;
    if (rdoSemiColon->isChecked()) return bmSession::DELIM_SEMICOLON;
    return bmSession::DELIM_SPACE;
}

// Checking a button sends its toggled signal, so the callers set m_bSettingUp around this call to
// avoid an extra reading of the file.
void dlgVarianceCovarianceMatrix::setDelimiter(char c)
{
    switch (c) {
    case '\t': rdoTab->setChecked(true); break;
    case ',': rdoComma->setChecked(true); break;
    case ';': rdoSemiColon->setChecked(true); break;
    default: rdoSpace->setChecked(true); break;
    }
}

void dlgVarianceCovarianceMatrix::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Open runs at the first showing, unless PressOk has already run it. The reject waits for the
    // event loop, so the dialog is not closed in the middle of its own show event.
    if (!m_bOpened && !Open()) QTimer::singleShot(0, this, &QDialog::reject);
}

bool dlgVarianceCovarianceMatrix::Open()
try {
    // Set before anything can fail, so a failed opening also counts and its message is not
    // repeated by a later showing.
    m_bOpened = true;
    if (!Exists(m_sFile)) {
        Prompter::Current().Message(QStringLiteral("Warning!"),
                                    QStringLiteral("Could not load matrix.  The selected file: ") + m_sFile +
                                        QStringLiteral(" does not exist."),
                                    PromptIcon::Warning);
        return false;
    }
    // While this flag is up, setting the delimiter and the header flags starts no previews, and
    // the file is read once by the call below.
    m_bSettingUp = true;
    setDelimiter(GuessDelimiter(m_sFile));
    chkColumnHeaders->setChecked(false);
    chkRowHeaders->setChecked(false);
    m_bSettingUp = false;
    // A file that cannot be read ends the opening here, before the session's header flags are
    // taken over.
    if (!preview(true)) return false;
    const bool bColumns = m_session.GetBool(bmSession::VCM_COLUMN_HEADERS);
    const bool bRows = m_session.GetBool(bmSession::VCM_ROW_HEADERS);
    m_bSettingUp = true;
    chkColumnHeaders->setChecked(bColumns);
    chkRowHeaders->setChecked(bRows);
    m_bSettingUp = false;
    // The rows are already in the model, so this call only lays them out again. With both flags
    // off the first layout is right already.
    if (bColumns || bRows) preview(false);
    return true;
} catch (BmException& e) {
    e.AddCallpath("Open()", kClass);
    throw;
}

void dlgVarianceCovarianceMatrix::Preview() { preview(true); }

// bRead false shows the rows already read under the current header flags (the first
// showing's second preview, a moment after the first).
bool dlgVarianceCovarianceMatrix::preview(bool bRead)
try {
    if (bRead) {
        BmString sMessage;
        if (!m_pRows->Read(Bm(m_sFile), delimiter(), sMessage)) {
            Prompter::Current().Message(QStringLiteral("Error in file!"),
                                        QStringLiteral("Cannot load ") + QString::fromLatin1(VARIANCE_COVARIANCE_MATRIX_NAME) +
                                            QStringLiteral(" file.\n\n") + Text(sMessage),
                                        PromptIcon::Error);
            // The counts go to 0 so that the numbers of an earlier file do not stand beside a
            // failed one.
            lblRows->setText(QStringLiteral("0"));
            lblColumns->setText(QStringLiteral("0"));
            return false;
        }
    }
    // The layout must be set before the counts and the width are taken, since those describe the
    // model as it is now laid out.
    m_pRows->SetLayout(chkColumnHeaders->isChecked(), chkRowHeaders->isChecked(), m_vsValues);
    const int nRows = m_pRows->rowCount(), nColumns = m_pRows->columnCount();
    const int iWidest = bm_ui_session_detail::UniformColumnWidth(*grdPreview, *m_pRows);
    for (int c = 0; c < nColumns; ++c) grdPreview->setColumnWidth(c, iWidest);
    lblRows->setText(QString::number(nRows));
    lblColumns->setText(QString::number(nColumns));
    return true;
} catch (BmException& e) {
    e.AddCallpath("Preview()", kClass);
    throw;
}

void dlgVarianceCovarianceMatrix::Browse()
{
    const QString sChosen = Prompter::Current().OpenFile(
        QStringLiteral("Open Variance-Covariance Matrix File"), m_sStartDirectory,
        QStringLiteral("Matrix Files (*.csv, *.gz, *.txt, *.xlsx, *.xls)|*.csv; *.gz; *.txt; *.xlsx; *.xls;"));
    // A cancelled choice gives an empty name and leaves the present file in place.
    if (!sChosen.isEmpty()) BrowseTo(sChosen);
}

void dlgVarianceCovarianceMatrix::BrowseTo(const QString& sFile)
{
    // Tested before m_sFile changes, so a refused name leaves the dialog on its old file.
    if (!Exists(sFile)) {
        Prompter::Current().Message(QStringLiteral("Warning!"),
                                    QStringLiteral("The selected file: ") + sFile + QStringLiteral(" does not exist."),
                                    PromptIcon::Warning);
        return;
    }
    m_sFile = sFile;
    edtFile->setText(sFile);
    // Only the delimiter is guessed anew; the header flags carry over to the new file. The
    // explicit Preview below reads the file even when the guess matches the button already
    // checked.
    m_bSettingUp = true;
    setDelimiter(GuessDelimiter(sFile));
    m_bSettingUp = false;
    Preview();
}

bool dlgVarianceCovarianceMatrix::PressOk()
try {
    // Covers a call made before the dialog was ever shown: no delimiter has been guessed then, so
    // the opening has to come first.
    if (!m_bOpened && !Open()) {
        reject();
        return false;
    }
    // The checks of the run's reader in one reading of the file, with its verdict and messages.
    BmString sMessage;
    // The layout takes the delimiter and header flags from the controls as they stand now, and the
    // separators from the session.
    const bmVarCovLayout layout{delimiter(), chkColumnHeaders->isChecked(), chkRowHeaders->isChecked(),
                                m_session.GetThousandSeparatorChar(), m_session.GetDecimalSeparatorChar()};
    const bool bValid =
        CheckVarianceCovarianceMatrix(Bm(m_sFile), layout, static_cast<int>(m_vsValues.size()), sMessage, nullptr);
    if (!bValid) {
        const int iAnswer = dlgWarning::Ask(Text(sMessage) + QStringLiteral("\nClick 'Browse' to provide vaild matrix file."),
                                            HELP_LINK_VARIANCE_COVARIANCE_FILE);
        // Agreeing to browse only loads another file. The result is still false, so the new file
        // is checked when OK is pressed again.
        if (iAnswer == PromptOk) Browse();
        return false;
    }
    // The session is changed only after the file has passed. The file name is not stored here; the
    // caller gets it from GetMatrixFilename.
    m_session.SetInt(bmSession::VCM_DELIMITER, delimiterOption());
    m_session.SetBool(bmSession::VCM_COLUMN_HEADERS, chkColumnHeaders->isChecked());
    m_session.SetBool(bmSession::VCM_ROW_HEADERS, chkRowHeaders->isChecked());
    accept();
    return true;
} catch (BmException& e) {
    e.AddCallpath("PressOk()", kClass);
    throw;
}
