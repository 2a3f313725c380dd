// frmOutput: Save, Save As, the block-by-block rewrite of the output file, the batch save with its fixed settings.
#include "ui/output/frmOutput.h"

#include "app/bmFileWindow.h"
#include "app/bmRegistry.h"
#include "app/frmMain.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "results/bmCalcHandler.h"
#include "results/bmDisplayOptions.h"
#include "run/CalcThreadPool.h"
#include "run/bmProgressTracker.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/run/frmDisplayMessage.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>


namespace {

constexpr const char* kClass = "frmOutput";

// The save window hands the rewrite back to the window; the export steps are not its business.
class bmSaveJobs final : public bmOutputWindowJobs {
public:
    explicit bmSaveJobs(frmOutput& w) : m_w(w) {}
    void ExecuteExportOption(int, dlgExport*) override {}
    void ExecuteExportExcelOption(int, dlgExportExcel*, bmWriteExcel*) override {}
    int GetExportGraphCount(dlgExport*) override { return 0; }
    void ExportSpecificGraphBegin(dlgExport*) override {}
    void ExportSpecificGraph(dlgExport*, int) override {}
    void ExportSpecificGraphEnd(dlgExport*) override {}
    void ReWrite(bmProgressTracker* pTracker, const char* sNewFile) override { m_w.ReWrite(pTracker, sNewFile); }
    // A cancelled or failed save keeps the window open: closing would delete a run's only output.
    void CloseAttempt() override {}

private:
    frmOutput& m_w;
};

}  // namespace

// The handler's rule, which the exports follow too: after a rewrite the numeric block carries
// the current file version, while the results follow the rules (missing standard errors,
// WBIC, ...) of the program that computed them.
double frmOutput::computingVersion() const { return gpHandler->GetComputingVersion(); }

void frmOutput::giveHandlerToManagers()
{
    // The managers take the computing version when they are given the handler; the handler
    // keeps its own for reading the records.
    const double dOwn = gpHandler->GetNumericData(bmCalcHandler::PROGRAM_VERSION);
    gpHandler->SetNumericData(bmCalcHandler::PROGRAM_VERSION, computingVersion());
    m_DisplayManager.SetCalcHandler(gpHandler.get());
    m_GraphManager.SetCalcHandler(gpHandler.get());
    gpHandler->SetNumericData(bmCalcHandler::PROGRAM_VERSION, dOwn);
}

void frmOutput::ReWrite(bmProgressTracker* pTracker, const char* sNewFile)
try {
    gpHandler->SetProgressTracker(pTracker);
    struct Detach {
        bmCalcHandler* h;
        ~Detach() { h->SetProgressTracker(nullptr); }
    } detach{gpHandler.get()};
    gpHandler->ReWrite(sNewFile);
} catch (BmException& e) {
    e.AddCallpath("ReWrite()", kClass);
    throw;
}

int frmOutput::ReaderThreads() const
{
    return CalcThreadPool::WorkerCount(static_cast<int16_t>(std::clamp(m_Registry.GetNumThreads(), 0, 32767)));
}

// After every save: the handler read its file again, with a fresh session. A save that
// copied the results as they were stored leaves the tree's facts and the observation counts
// as they stand; any other reads every result again.
void frmOutput::afterSave()
try {
    if (!gpHandler->ReWriteKeptTheRecords())
        m_Tree.SetResultFacts(bmCohortTree::LoadSessionCohortNumberOfObservations(gpHandler.get(), ReaderThreads()));
    giveHandlerToManagers();
    repaintTree();
} catch (BmException& e) {
    e.AddCallpath("AfterSave()", kClass);
    throw;
}

bool frmOutput::runSaveWindow(const QString& sNew, const QString& sOld, bool bNewFile)
try {
    bool bCancel = false;
    bmSaveJobs jobs(*this);
    frmDisplayMessage dlg("Saving Output", "Saving Output to File.  Please wait...", this);
    // The rewrite makes its own temporary file beside the target; the old file is never touched.
    dlg.SetSaveInfo(&jobs, gpHandler.get(), &bCancel, sNew, bNewFile ? QString() : sOld, QString(), bNewFile);
    const int r = m_fnRunSaveWindow ? m_fnRunSaveWindow(dlg) : dlg.exec();
    return r == QDialog::Accepted && !bCancel;
} catch (BmException& e) {
    e.AddCallpath("RunSaveWindow()", kClass);
    throw;
}

bool frmOutput::Save()
try {
    if (gbIsBMOTempFile) return SaveAs();
    bool bSaved = false;
    if (gpHandler->GetNumCalcData() > kDirectSaveLimit) {
        bSaved = runSaveWindow(QString(), gsOutputFileName, false);
    } else {
        bmProgressTracker tracker;
        ReWrite(&tracker, nullptr);
        bSaved = true;
    }
    if (bSaved) {
        gbHasChanged = false;
        gbIsBMOTempFile = false;
        gbSaveDlg = true;
        UpdateMRUList(gsOutputFileName);
    }
    afterSave();
    return bSaved;
} catch (BmException& e) {
    e.AddCallpath("Save()", kClass);
    afterSave();
    throw;
}

bool frmOutput::SaveAs()
try {
    // The proposed name: the open file when it is an output file, else the session's name.
    QString sProposed;
    BmString sOpen;
    gpHandler->GetFileName(&sOpen);
    const QString sOpenName = QString::fromUtf8(sOpen.GetCString());
    if (!gbIsBMOTempFile && QFileInfo(sOpenName).suffix().compare(QLatin1String("bmo"), Qt::CaseInsensitive) == 0)
        sProposed = sOpenName;
    else if (!gsSessionSavedName.isEmpty())
        sProposed = QFileInfo(gsSessionSavedName).path() + "/" + QFileInfo(gsSessionSavedName).completeBaseName() + ".bmo";
    QString sChosen = Prompter::Current().SaveFile(QStringLiteral("Save Output As..."),
                                                   sProposed.isEmpty() ? QString() : QFileInfo(sProposed).path(),
                                                   QStringLiteral("Bendmark Output (*.bmo)|*.bmo"),
                                                   sProposed.isEmpty() ? QString() : QFileInfo(sProposed).fileName());
    if (sChosen.isEmpty()) {
        gbSaveDlg = false;
        return false;
    }
    if (QFileInfo(sChosen).suffix().isEmpty()) sChosen += QStringLiteral(".bmo");
    const bool bSameFile = frmMain::SameFile(sChosen, sOpenName);
    const bool bLarge = gpHandler->GetNumCalcData() > kDirectSaveLimit;
    bool bSaved = false;
    if (bLarge) {
        bSaved = runSaveWindow(bSameFile ? QString() : sChosen, sOpenName, !bSameFile);
    } else {
        bmProgressTracker tracker;
        // Also a small output is written again: the copy carries the options shown now.
        ReWrite(&tracker, bSameFile ? nullptr : sChosen.toUtf8().constData());
        bSaved = true;
    }
    if (bSaved) {
        gbHasChanged = false;
        gbIsBMOTempFile = false;
        if (!bSameFile) {
            gsOutputFileName = sChosen;
            setWindowTitle(sChosen);
            if (m_pFileWindow != nullptr) m_pFileWindow->SetCaption(QStringLiteral("Bendmark Output - ") + sChosen);
            if (m_pMain != nullptr)
                m_pMain->UpdateFileTitle(giOpenFileIndex, frmMain::EntryTitle(START_OUTPUT_FILE, giOpenFileIndex, sChosen));
        }
        UpdateMRUList(gsOutputFileName);
    }
    gbSaveDlg = bSaved;
    gbSavedFile = gbSavedFile || bSaved;
    afterSave();
    return gbSaveDlg;
} catch (BmException& e) {
    e.AddCallpath("SaveAs()", kClass);
    afterSave();
    throw;
}

void frmOutput::UpdateSilentSettings()
try {
    using OO = OutputDisplayOptions;
    OutputDisplayOptions o = *gpHandler->GetOutputDisplayOptions();
    for (OO::OutputOption e :
         {OO::DATA_X_PREC, OO::DATA_Y_PREC, OO::DATA_APC_PREC, OO::DATA_SE_PREC, OO::COMPARISON_PVALUE_PREC,
          OO::COMPARISON_SIG_LEVEL_PREC, OO::MODEL_SSE_PREC, OO::MODEL_JUMP_PREC, OO::MODEL_CR_PREC,
          OO::MODEL_BENDMARK_PREC, OO::MODEL_ESTIMATE_PREC, OO::MODEL_COVARIANCE_PREC, OO::MODEL_CORRELATION_PREC,
          OO::TREND_APC_PREC, OO::MODEL_AAPC_PREC, OO::MODEL_SEGMENT_RANGE_PREC, OO::TREND_BENDMARK_PREC,
          OO::TRENDS_APC_RANGE_PREC, OO::TRENDS_PVALUE_PREC, OO::TRENDS_T_PVALUE_PREC, OO::MODEL_F_STAT_PREC})
        o.SetInt(e, 9);
    for (OO::OutputOption e : {OO::DATA_SHOW_APCS, OO::DATA_SHOW_SES, OO::MODEL_SHOW_INFO, OO::MODEL_SHOW_JUMP,
                               OO::MODEL_SHOW_CR, OO::MODEL_SHOW_BENDMARKS, OO::MODEL_SHOW_COEFFICIENTS,
                               OO::MODEL_SHOW_COVARIANCE, OO::MODEL_SHOW_CORRELATION, OO::MODEL_SHOW_APCS,
                               OO::MODEL_SHOW_AAPCS, OO::TREND_SHOW_BENDMARKS})
        o.SetBool(e, true);
    gpHandler->SetOutputDisplayOptions(&o);
    bmAAPCRanges r;
    r.SetFullRange(true);
    BmVector<int32_t> vLast;
    vLast.AddElement(5);
    vLast.AddElement(10);
    r.SetLastObsVector(vLast);
    gpHandler->GetSession()->SetAAPCRanges(r);
} catch (BmException& e) {
    e.AddCallpath("UpdateSilentSettings()", kClass);
    throw;
}

bool frmOutput::SaveAsSilent(const QString& sNewFile, bool bExportAll, bool bCloseWindow, bmFileWindow* pFileWindow)
try {
    gbSaveDlg = false;
    try {
        UpdateSilentSettings();
    } catch (BmException& e) {
        bmRunShell::Current().WriteErrorLine(QStringLiteral("  UpdateSilentSettings - Exception: ") +
                                             QString::fromUtf8(e.GetCallpath()));
        throw;
    }
    if (sNewFile.isEmpty()) return false;
    // The output must never replace the files the run was made from.
    const bmSession* s = gpHandler->GetSession();
    BmString sData;
    s->GetString(bmSession::STR_DATA_FILE, &sData);
    for (const QString& sSource : {gsSessionSavedName, QString::fromUtf8(sData.GetCString())}) {
        if (!sSource.isEmpty() && frmMain::SameFile(sNewFile, sSource)) {
            bmRunShell::Current().WriteErrorLine(QStringLiteral("  The output file ") + sNewFile +
                                                 QStringLiteral(" would replace the run's session or data file: not saved."));
            return false;
        }
    }
    bmProgressTracker tracker;
    // Through a temporary file beside the target and a rename: an existing output of that
    // name stays as it was until the new one is complete.
    ReWrite(&tracker, sNewFile.toUtf8().constData());
    gbHasChanged = false;
    gbIsBMOTempFile = false;
    gsOutputFileName = sNewFile;
    setWindowTitle(sNewFile);
    afterSave();
    UpdateMRUList(sNewFile);
    gbSaveDlg = true;
    bool bOk = true;
    if (bExportAll && m_fnExportAll) bOk = m_fnExportAll();
    if (bCloseWindow && pFileWindow != nullptr) pFileWindow->CloseWindow();
    return bOk;
} catch (BmException& e) {
    e.AddCallpath("SaveAsSilent()", kClass);
    throw;
}

void frmOutput::UpdateMRUList(const QString& sFile)
try {
    if (m_pMain == nullptr) return;
    m_pMain->UpdateMRUList(sFile);
    m_pMain->SaveMRUList();
} catch (BmException& e) {
    e.AddCallpath("UpdateMRUList()", kClass);
    throw;
}
