// frmReportCohort: the "Report Viewer" window: builds the printed report of an output (or of a session alone) when shown, previews it, prints it and exports it as PDF.
#pragma once

#include "report/RenderTree.h"
#include "report/bmPrintOptions.h"
#include "report/bmReportContent.h"

#include <QPageLayout>
#include <QWidget>

#include <memory>

class bmCalcHandler;
class QAction;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;

class frmReportCohort : public QWidget {
    Q_OBJECT
public:
    // The record is copied; the server is read once, when the window is first shown, and
    // never again: the caller may delete both (and close its own window) right after showing.
    frmReportCohort(const bmPrintOptions& options, bmCalcHandler* pHandler, QWidget* pParent = nullptr);
    ~frmReportCohort() override;

    // ---- the selection, set before showing ----
    void SetCurrentCohort(int i) { m_sel.iCurrentCohort = i; }
    void SetCurrentBM(int i) { m_sel.iCurrentBM = i; }
    void SetCurrentNonDelayBM(int i) { m_sel.iCurrentNonDelayBM = i; }
    void SetCurrentJCRBM(int iSubModel, int iBendmarks);
    void SetCurrentJCRDelayBM(int iSubCohort, int iBendmarks);
    void SetComparisonCohort(int i) { m_sel.iComparisonCohort = i; }
    void SetComparisonBM(int i) { m_sel.iComparisonBM = i; }
    void SetComparisonRelationship(int i) { m_sel.iComparisonRelationship = i; }
    void SetComparisonActualCohortIndex(int i) { m_sel.iComparisonActualCohort = i; }
    void SetDelayAdjDataDisplayOption(bool bPrimary, bool bSecondary);
    void SetSessionPrint(bool b) { m_sel.bSessionPrint = b; }
    void SetTitle(const QString& s) { m_sel.sTitle = s.toStdString(); }

    // Showing the window the first time builds the report; when that fails the error is
    // shown through the error display and the window does not appear (and deletes itself).
    void setVisible(bool bVisible) override;
    // True once the report was built.
    bool IsLoaded() const { return m_pContent != nullptr; }
    const bmReportContent* GetContent() const { return m_pContent.get(); }
    const Report::RenderTree& GetRenderTree() const { return m_tree; }
    QPrintPreviewWidget* GetPreview() const { return m_pPreview; }
    // The page the report is laid out on (page set-up changes it).
    QPageLayout GetPageLayout() const;

    // ---- the commands of the tool bar (public for the tests) ----
    // Asks for a file name through the prompter and writes the PDF there; false when
    // cancelled or failed (the failure is shown through the error display).
    bool ExportPdf();
    // Writes the PDF to that file; the number of pages. Raises on failure.
    int WritePdf(const QString& sPath) const;
    // The print dialog, then the report on the chosen printer; without any printer a note
    // says so. False when nothing was printed.
    bool Print();
    // The page set-up dialog; the preview is laid out again from the window's own report.
    bool PageSetup();

private:
    bool load();
    void paintPreview(QPrinter* pPrinter);

    bmPrintOptions m_options;
    bmCalcHandler* m_pHandler;  // only until the report is built
    bmReportSelection m_sel;
    std::unique_ptr<bmReportContent> m_pContent;
    Report::RenderTree m_tree;
    std::unique_ptr<QPrinter> m_pPrinter;
    QPrintPreviewWidget* m_pPreview = nullptr;
    QLabel* m_pPages = nullptr;
    bool m_bLoadTried = false;
};
