// frmReportCohort: the report window: built once when first shown, then previewed, printed and exported from its own copy.
#include "ui/output/frmReportCohort.h"

#include "app/bmErrorDisplay.h"
#include "app/bmScreenFit.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "report/ReportRenderer.h"

#include <QDir>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QVBoxLayout>

// Builds a report tree from calculation results and feeds that one tree to the on-screen preview,
// the printer and the PDF export. The constructor only prepares widgets and a printer; the first
// setVisible(true) runs load(), which passes the collected selections to the content builder. The
// SetCurrent and display-option setters therefore have to be called before the window is shown, as
// later calls do not alter the built tree. One QPrinter is shared by the preview and both dialogs,
// so a page setting accepted in either applies to later output.
frmReportCohort::frmReportCohort(const bmPrintOptions& options, bmCalcHandler* pHandler, QWidget* pParent)
    : QWidget(pParent, Qt::Window), m_options(options), m_pHandler(pHandler)
{
    setWindowTitle("Report Viewer");
    setAttribute(Qt::WA_DeleteOnClose);
    // A letter page's height where the screen has it, else the screen's available height.
    bmScreenFit::Fit(this, QSize(900, 1000));
    m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_pPrinter->setPageSize(QPageSize(QPageSize::Letter));
    m_pPrinter->setPageOrientation(QPageLayout::Portrait);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    layout->addWidget(bar);
    // The preview widget borrows the printer without owning it; m_pPrinter has to stay the same
    // object while the widget is in use.
    m_pPreview = new QPrintPreviewWidget(m_pPrinter.get(), this);
    layout->addWidget(m_pPreview, 1);
    // The widget draws nothing itself: each time it needs pages it emits paintRequested, and
    // paintPreview renders the tree into the printer passed along.
    connect(m_pPreview, &QPrintPreviewWidget::paintRequested, this, &frmReportCohort::paintPreview);

    bar->addAction("&Print...", this, [this] { Print(); })->setObjectName("actPrint");
    bar->addAction("Page Set&up...", this, [this] { PageSetup(); })->setObjectName("actPageSetup");
    bar->addAction("Export PDF...", this, [this] { ExportPdf(); })->setObjectName("actExportPdf");
    bar->addSeparator();
    bar->addAction("Zoom &In", m_pPreview, [this] { m_pPreview->zoomIn(); });
    bar->addAction("Zoom &Out", m_pPreview, [this] { m_pPreview->zoomOut(); });
    bar->addAction("Fit &Width", m_pPreview, [this] { m_pPreview->fitToWidth(); });
    bar->addAction("&Whole Page", m_pPreview, [this] { m_pPreview->fitInView(); });
    bar->addSeparator();
    // On page 1 this asks for page 0; no clamping happens here, so keeping to the valid range is
    // left to the widget.
    bar->addAction("Pre&vious Page", m_pPreview, [this] { m_pPreview->setCurrentPage(m_pPreview->currentPage() - 1); });
    bar->addAction("&Next Page", m_pPreview, [this] { m_pPreview->setCurrentPage(m_pPreview->currentPage() + 1); });
    m_pPages = new QLabel(this);
    bar->addWidget(m_pPages);
    // previewChanged fires for page moves as well as regenerated previews, so this one handler
    // keeps both numbers current.
    connect(m_pPreview, &QPrintPreviewWidget::previewChanged, this, [this] {
        m_pPages->setText(QString("  Page %1 of %2").arg(m_pPreview->currentPage()).arg(m_pPreview->pageCount()));
    });
    m_pPreview->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_pPreview->fitToWidth();
}

frmReportCohort::~frmReportCohort() = default;

void frmReportCohort::SetCurrentJCRBM(int iSubModel, int iBendmarks)
{
    // Valid indexes are 0 to 2; others, such as -1 or 3, are ignored without an error.
    if (iSubModel >= 0 && iSubModel < 3) m_sel.aiJCRBM[iSubModel] = iBendmarks;
}

void frmReportCohort::SetCurrentJCRDelayBM(int iSubCohort, int iBendmarks)
{
    // Six slots here, so 5 is the last index stored and 6 is dropped silently.
    if (iSubCohort >= 0 && iSubCohort < 6) m_sel.aiJCRDelayBM[iSubCohort] = iBendmarks;
}

void frmReportCohort::SetDelayAdjDataDisplayOption(bool bPrimary, bool bSecondary)
{
    m_sel.bDelayPrimary = bPrimary;
    m_sel.bDelaySecondary = bSecondary;
}

QPageLayout frmReportCohort::GetPageLayout() const { return m_pPrinter->pageLayout(); }

void frmReportCohort::setVisible(bool bVisible)
{
    if (bVisible && !m_bLoadTried) {
        // Set before load() runs, so neither a nested show nor a later one starts a second build.
        m_bLoadTried = true;
        // load() has already displayed a BmException when it returns false. The base setVisible is
        // skipped, so the window stays hidden and no close will come to trigger WA_DeleteOnClose;
        // deletion is requested by hand, and deferred because this object's method is still
        // running.
        if (!load()) {
            // A report that could not be built is never shown as if it were one.
            if (testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
            return;
        }
    }
    QWidget::setVisible(bVisible);
}

bool frmReportCohort::load()
try {
    // The dereference below relies on Generate throwing for a null handler.
    if (m_pHandler == nullptr) BmException::Generate("The report has no results to print.", "frmReportCohort");
    // Whatever exception type escapes the build, the partly used content is dropped before the
    // error travels on to the outer handler.
    try {
        m_pContent = std::make_unique<bmReportContent>(m_options, *m_pHandler, m_sel);
        m_tree = m_pContent->Build();
    } catch (...) {
        m_pContent.reset();
        throw;
    }
    // From here on the window lives on its own copy.
    m_pHandler = nullptr;
    // Has to follow the assignment of m_tree, because it triggers paintPreview, which renders from
    // it.
    m_pPreview->updatePreview();
    return true;
} catch (BmException& e) {
    // The failure path lets go of the handler too, so the window does not hold on to results it
    // will not use again.
    m_pHandler = nullptr;
    e.AddCallpath("frmReportCohort_Load()", "frmReportCohort");
    DisplayBasisException(e);
    return false;
}

void frmReportCohort::paintPreview(QPrinter* pPrinter)
{
    if (!IsLoaded()) return;
    // Errors are shown here because this runs as a slot, and exceptions must not pass through Qt's
    // signal dispatch.
    try {
        Report::ReportRenderer(m_tree).Render(*pPrinter, pPrinter->pageLayout().pageSize());
    } catch (BmException& e) {
        e.AddCallpath("paintPreview()", "frmReportCohort");
        DisplayBasisException(e);
    }
}

int frmReportCohort::WritePdf(const QString& sPath) const
try {
    if (!IsLoaded()) BmException::Generate("The report was not built; there is nothing to export.", "frmReportCohort");
    // The size comes from the shared printer: after switching from Letter to A4 in Page Setup, the
    // PDF is written as A4 too.
    return Report::ReportRenderer(m_tree).WritePdf(sPath, m_pPrinter->pageLayout().pageSize());
} catch (BmException& e) {
    e.AddCallpath("WritePdf()", "frmReportCohort");
    // Rethrown rather than displayed, so direct callers decide how to report it; ExportPdf() shows
    // it to the user.
    throw;
}

bool frmReportCohort::ExportPdf()
{
    const QString sPath = Prompter::Current().SaveFile("Export PDF", QDir::homePath(), "PDF Files (*.pdf)|*.pdf", "Report.pdf");
    // An empty path counts as a cancelled prompt: false, with no message.
    if (sPath.isEmpty()) return false;
    try {
        WritePdf(sPath);
        return true;
    } catch (BmException& e) {
        e.AddCallpath("ExportPdf()", "frmReportCohort");
        DisplayBasisException(e);
        return false;
    }
}

bool frmReportCohort::Print()
{
    if (!IsLoaded()) return false;
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        Prompter::Current().Message("Print",
                                    "No printer is installed on this computer. Use \"Export PDF...\" to save the "
                                    "report as a PDF file.",
                                    PromptIcon::Information);
        return false;
    }
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = "QPrintDialog";
    request.title = "Print";
    request.buttons = PromptOk | PromptCancel;
    request.defaultButton = PromptCancel;
    // The dialog is created only if the prompter runs the callback. It edits m_pPrinter directly,
    // so the accepted choices are already in place for the Render call below.
    const int answer = Prompter::Current().RunDialog(request, [this] {
        QPrintDialog dialog(m_pPrinter.get(), this);
        return dialog.exec() == QDialog::Accepted ? PromptOk : PromptCancel;
    });
    if (answer != PromptOk) return false;
    // The printer state is checked inside this try, so a refused job and a rendering error take
    // the same route: call path added, message shown, false returned.
    try {
        Report::ReportRenderer(m_tree).Render(*m_pPrinter, m_pPrinter->pageLayout().pageSize());
        // A spooler that refused the pages leaves the printer in its error state: never a finished print.
        if (m_pPrinter->printerState() == QPrinter::Error || m_pPrinter->printerState() == QPrinter::Aborted)
            BmException::Generate(("The report could not be printed on \"" + m_pPrinter->printerName().toStdString() + "\".")
                                      .c_str(),
                                  "frmReportCohort");
        return true;
    } catch (BmException& e) {
        e.AddCallpath("Print()", "frmReportCohort");
        DisplayBasisException(e);
        return false;
    }
}

bool frmReportCohort::PageSetup()
{
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = "QPageSetupDialog";
    request.title = "Page Setup";
    request.buttons = PromptOk | PromptCancel;
    request.defaultButton = PromptCancel;
    const int answer = Prompter::Current().RunDialog(request, [this] {
        QPageSetupDialog dialog(m_pPrinter.get(), this);
        return dialog.exec() == QDialog::Accepted ? PromptOk : PromptCancel;
    });
    if (answer != PromptOk) return false;
    // Only the layout has changed, so the existing tree is rendered again without a rebuild; a
    // cancelled dialog returns before this and leaves the preview as it was.
    m_pPreview->updatePreview();
    return true;
}
