// dlgStandardPops: a viewer of the standard populations shipped with the program, or a column of the data file.
#include "ui/session/dlgStandardPops.h"

#include "app/bmGuardedHandler.h"
#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "foundation/BmLineReader.h"
#include "platform/NetworkStatus.h"
#include "platform/Prompter.h"
#include "platform/bmPaths.h"
#include "session/bmConstantTables.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr const char* kClass = "dlgStandardPops";
// The file names, display names and standard codes are parallel tables read with one index, so
// each needs at least this many entries in the same order.
constexpr int kNumStandards = 10;
QString Text(const BmString& s) { return QString::fromUtf8(s.GetCString()); }
} // namespace

QString dlgStandardPops::DefaultFolder() { return bmPaths::DataFolder() + QStringLiteral("/stdpops"); }

// The special cases must come before the formula, which would give index 1 as "0-4" for every row
// and index 18 as "85-89". Rows from 5 on have no separate group for the first year of life, so
// their index 1 covers 0-4 years.
QString dlgStandardPops::AgeGroupName(int iRow, int iIndex)
{
    if (iIndex == 0) return QStringLiteral("0 years");
    if (iIndex == 1) return iRow >= 5 ? QStringLiteral("0-4 years") : QStringLiteral("1-4 years");
    if (iIndex == 18) return QStringLiteral("85+ years");
    // An index outside 0 to 18 gives an empty name, which shows as a blank cell.
    if (iIndex < 0 || iIndex > 18) return QString();
    // Five-year groups start at index 2: 2 gives "5-9 years" and 17 gives "80-84 years".
    const int iLow = 5 * (iIndex - 1);
    return QString::number(iLow) + QLatin1Char('-') + QString::number(iLow + 4) + QStringLiteral(" years");
}

QString dlgStandardPops::WithThousands(const QString& sDigits)
{
    QString s = sDigits;
    const int iFirst = s.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Commas go in from the right, so an insertion does not shift the places still to come:
    // "1234567" becomes "1234,567" at 4, then "1,234,567" at 1. Stopping above iFirst keeps a
    // comma from following the sign: "-123456" becomes "-123,456".
    for (int i = static_cast<int>(s.size()) - 3; i > iFirst; i -= 3) s.insert(i, QLatin1Char(','));
    return s;
}

bool dlgStandardPops::NetworkAvailable()
{
    // A default install names no site: it never offers to download.
    return NetworkStatus::Current().IsAvailable() &&
           !bmRegistry().GetLocation(bmRegistry::DownloadPage).GetIsEmpty();
}

// Lists only the standards whose files are present, and connects the two choosers last, so filling
// them loads nothing. As this is a constructor's function try block, the members are already
// destroyed when the handler runs; it must not use them.
dlgStandardPops::dlgStandardPops(const std::vector<BmString>& vsColumns, const QString& sFolder, QWidget* parent)
try : QDialog(parent), m_sFolder(sFolder.isEmpty() ? DefaultFolder() : sFolder) {
    setWindowTitle(QStringLiteral("Choose Standard Populations"));
    auto* top = new QVBoxLayout(this);
    auto* choose = new QGroupBox(QStringLiteral("Choose a Standard Populations file"), this);
    auto* cl = new QVBoxLayout(choose);
    lstFiles = new QListWidget(choose);
    lstFiles->setMinimumSize(440, 170);
    cl->addWidget(lstFiles);
    top->addWidget(choose);
    auto* column = new QGroupBox(QStringLiteral("Or select a column from your data file"), this);
    auto* kl = new QVBoxLayout(column);
    cmbColumns = new QComboBox(column);
    kl->addWidget(cmbColumns);
    top->addWidget(column);
    auto* preview = new QGroupBox(QStringLiteral("Standard Populations Preview"), this);
    auto* pl = new QVBoxLayout(preview);
    grdPreview = new QTableWidget(0, 2, preview);
    grdPreview->setHorizontalHeaderLabels({QStringLiteral("Age Group"), QStringLiteral("Standard Population")});
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->verticalHeader()->setVisible(false);
    grdPreview->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grdPreview->setMinimumHeight(260);
    pl->addWidget(grdPreview);
    top->addWidget(preview, 1);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    buttons->addStretch();
    for (QPushButton* b : {btnOk, btnCancel, btnHelp}) buttons->addWidget(b);
    top->addLayout(buttons);
    // A viewer: "Ok" and "Help" do nothing, Cancel (and Escape) closes.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    bool bMissing = false;
    for (int i = 0; i < kNumStandards; ++i) {
        if (QFileInfo(m_sFolder + QLatin1Char('/') + Text(gvsStdPopFilenames[i])).isFile()) {
            lstFiles->addItem(Text(gvsStdPopDisplayNames[i]));
            // Goes in step with the list: entry n stands for table row m_viRows[n]. If only the
            // file of row 2 is missing, entries 0, 1 and 2 stand for rows 0, 1 and 3.
            m_viRows.push_back(i);
        } else {
            bMissing = true;
        }
    }
    // One message covers all missing files, however many there are.
    if (bMissing) {
        if (NetworkAvailable()) {
            // The re-download has nothing to fetch from: the answer changes nothing.
            Prompter::Current().Message(QStringLiteral("Warning!"),
                                        QStringLiteral("Some of the Standard Populations files were not found.  Would you "
                                                       "like to re-download them?"),
                                        PromptIcon::Question, PromptYes | PromptNo, PromptNo);
        } else {
            Prompter::Current().Message(QStringLiteral("Warning!"),
                                        QStringLiteral("Some of the Standard Populations files were not found.  You can "
                                                       "re-download them next time you are connected to the internet."),
                                        PromptIcon::Warning);
        }
    }
    for (const BmString& s : vsColumns) cmbColumns->addItem(Text(s));
    // Qt selects the first item added to an empty combo box; this puts it back to no choice.
    cmbColumns->setCurrentIndex(-1);
    connect(lstFiles, &QListWidget::currentRowChanged, this,
            Guarded("lstFiles currentRowChanged", kClass, [this](int iRow) {
                // The signal also comes with -1 when the list loses its current row, which is not
                // a choice of a file.
                if (iRow >= 0) ChooseFile(iRow);
            }));
    // activated is sent for the user's choice only, not for setCurrentIndex, so ChooseColumn() can
    // set the index without being called again.
    connect(cmbColumns, &QComboBox::activated, this,
            Guarded("cmbColumns activated", kClass, [this](int iColumn) { ChooseColumn(iColumn); }));
} catch (BmException& e) {
    e.AddCallpath("dlgStandardPops()", kClass);
    throw;
}

// Only the wording and the buttons depend on the network. The answer is not used, so ChooseFile()
// carries on the same way after either message.
void dlgStandardPops::warnFile(const QString& sProblem, const QString& sOffline)
{
    if (NetworkAvailable())
        Prompter::Current().Message(QStringLiteral("Warning!"), sProblem, PromptIcon::Question, PromptYes | PromptNo, PromptNo);
    else
        Prompter::Current().Message(QStringLiteral("Warning!"), sOffline, PromptIcon::Warning);
}

// Serves both a click in the list and a direct call with an entry number. A file and a column
// exclude each other, so the column choice is dropped first.
void dlgStandardPops::ChooseFile(int iListEntry)
try {
    {
        const QSignalBlocker block(cmbColumns);
        cmbColumns->setCurrentIndex(-1);
    }
    // Cleared before the range check, so an entry number out of range leaves an empty preview and
    // not the previous file's rows.
    grdPreview->setRowCount(0);
    if (iListEntry < 0 || iListEntry >= static_cast<int>(m_viRows.size())) return;
    if (lstFiles->currentRow() != iListEntry) {
        // Needed for a direct call only, as a click has already moved the row. Without the block,
        // setCurrentRow would start ChooseFile() a second time from within itself.
        const QSignalBlocker block(lstFiles);
        lstFiles->setCurrentRow(iListEntry);
    }
    const int iRow = m_viRows[iListEntry];
    const QString sFile = m_sFolder + QLatin1Char('/') + Text(gvsStdPopFilenames[iRow]);
    if (!QFileInfo(sFile).isFile()) return; // gone since the list was made
    const QString sCode = Text(gvsStdPopStandards[iRow]);
    BmLineReader reader(sFile.toUtf8().constData());
    BmString sLine;
    reader.ReadLine(sLine); // the header
    bool bMismatch = false;
    while (reader.ReadLine(sLine)) {
        const QString s = Text(sLine);
        // A blank line ends the table; whatever follows it is not read.
        if (s.trimmed().isEmpty()) break;
        const QStringList fields = s.split(QLatin1Char('\t'));
        // A line needs at least three tab-separated fields: the standard's code, the age group
        // index and the population. Comparing the code on every line catches a file that holds
        // another standard.
        if (fields.size() < 3 || fields[0].trimmed() != sCode) {
            bMismatch = true;
            break;
        }
        // The row count before the insertion is the index of the new last row.
        const int r = grdPreview->rowCount();
        grdPreview->insertRow(r);
        grdPreview->setItem(r, 0, new QTableWidgetItem(AgeGroupName(iRow, fields[1].trimmed().toInt())));
        // The population stays text throughout, so its size is not bound by an integer type.
        auto* pop = new QTableWidgetItem(WithThousands(fields[2].trimmed()));
        pop->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdPreview->setItem(r, 1, pop);
    }
    // One bad line rejects the whole file: the rows already shown are removed too, so a partial
    // table never stays on view.
    if (bMismatch) {
        warnFile(QStringLiteral("There was something wrong with the Standard Populations file you selected.  Would you like "
                                "to re-download it?"),
                 QStringLiteral("There was something wrong with the Standard Populations file you selected.  You can "
                                "re-download them next time you are connected to the internet."));
        const QSignalBlocker block(lstFiles);
        // Without a current row, clicking the same entry again counts as a change and reads the
        // file anew.
        lstFiles->setCurrentRow(-1);
        lstFiles->clearSelection();
        grdPreview->setRowCount(0);
    }
} catch (BmException& e) {
    e.AddCallpath("ChooseFile()", kClass);
    throw;
}

// The counterpart of ChooseFile(): it drops the file choice and empties the preview, which stays
// empty for a column. The blocker lasts to the end of the method.
void dlgStandardPops::ChooseColumn(int iColumn)
{
    const QSignalBlocker block(lstFiles);
    lstFiles->setCurrentRow(-1);
    lstFiles->clearSelection();
    grdPreview->setRowCount(0);
    // After a user's choice the index already matches, so this matters for direct calls. A
    // negative number leaves the combo box as it is.
    if (iColumn >= 0 && cmbColumns->currentIndex() != iColumn) cmbColumns->setCurrentIndex(iColumn);
}
