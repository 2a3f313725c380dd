// The bendmark executable: the registrations of the windows above the shell, then the program.
#include "app/bmFileContent.h"
#include "app/bmProgram.h"
#include "app/bmStartup.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "export/bmExportDriver.h"
#include "foundation/BmFileName.h"
#include "foundation/BmIO_File.h"
#include "platform/bmReadExcel.h"
#include "results/bmCalcHandler.h"
#include "session/RDKExportDict.h"
#include "session/bmSession.h"
#include "ui/run/bmRunInterfaces.h"
#include "ui/output/bmOutputWindowContent.h"
#include "ui/output/bmSessionPrint.h"
#include "ui/run/frmProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>

#include <fstream>
#include <memory>
#include <string>

namespace {

// The shell as the run windows see it: the batch flag, the batch log and the batch's
// record of how each run ended.
class bmProgramRunShell : public bmRunShell {
public:
    void SetMain(frmMain* pMain) { m_pMain = pMain; }
    bool IsBatch() const override { return IsMultiSessionExecuteInProgress(); }
    void WriteLogLine(const QString& line) override { GoogleTestDebug(line); }
    void WriteErrorLine(const QString& line) override { GoogleTestException(line); }
    void RunEnded(const bmRunEndReport& report) override
    {
        if (m_pMain != nullptr && IsBatch()) m_pMain->MultipleSessionsRunEnded(report.eEnd == bmRunEnd::Succeeded);
    }
    // The run's output in a per-file window of kind 3 with the registered output content.
    bmFileWindow* CreateRunOutputWindow(frmMain& main, int fileIndex, const QString& outputFile,
                                        const QString& sessionFile, const QPoint& location) override
    {
        if (!IsBatch()) return bmRunShell::CreateRunOutputWindow(main, fileIndex, outputFile, sessionFile, location);
        return m_windows.Create(main, START_OUTPUT_RUN, fileIndex, outputFile, sessionFile, location);
    }

private:
    frmMain* m_pMain = nullptr;
    bmStartWindowFactory m_windows;
};

// The session editor's workbook conversion, row by row, over the platform's workbook reader.
class bmExcelConverter : public bmWorkbookConverter {
public:
    explicit bmExcelConverter(const bmSession& session) : m_reader(session) {}
    bool CreateTextFileBegin(const char* sTextFileName, int32_t* piRows) override
    {
        return m_reader.CreateTextFileBegin(sTextFileName, piRows);
    }
    bool CreateTextFileProcessLine() override { return m_reader.CreateTextFileProcessLine(); }
    bool CreateTextFileEnd() override { return m_reader.CreateTextFileEnd(); }

private:
    bmReadExcel m_reader;
};

// ---- the batch's session and output contents ----
// A batch run needs of the session editor only that it opens a session or dictionary,
// executes it silently and saves it, and of the output window that it saves the run's
// output and exports it. Until the session and output windows offer these themselves,
// a batch uses these window-less contents; the desktop keeps the shell's own.

// The observations of each cohort of the session's data: a cohort ends where the
// independent variable stops increasing; an age-adjusted session from age groups counts
// each year once, whatever the number of its age groups.
void CountCohortObservations(bmSession& s)
try {
    const bool bAgeGroups = s.GetBool(bmSession::DEP_VAR_CALCULATED) &&
                            s.GetInt(bmSession::DEP_VAR_TYPE) == bmSession::DEP_AGE_ADJUSTED_RATE &&
                            s.GetBMVarPosition(bmSession::VAR_ADJUSTMENT) > 0;
    if (!bAgeGroups) {
        bool bVarying = false;
        s.DetermineMaximumObservations(&bVarying);
        return;
    }
    BmString sData;
    s.GetString(bmSession::STR_DATA_FILE, &sData);
    std::ifstream in(sData.GetCString());
    if (!in) BmException::Generatef("The data file %s cannot be read.", "bendmark", sData.GetCString());
    const char cDelimiter = s.GetDelimiterChar(s.GetInt(bmSession::DELIMITER));
    const int iYear = s.GetBMVarPosition(bmSession::VAR_INDEPENDENT) - 1;
    std::string line;
    if (s.GetBool(bmSession::HAS_HEADER_LINE)) std::getline(in, line);
    std::vector<int> counts;
    std::string sPrevious;
    double dPrevious = 0.0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        size_t a = 0;
        for (int k = 0; k < iYear && a != std::string::npos; ++k) a = line.find(cDelimiter, a) + 1;
        if (a == std::string::npos || a > line.size()) continue;
        const std::string sYear = line.substr(a, line.find(cDelimiter, a) - a);
        const double dYear = std::atof(sYear.c_str());
        if (counts.empty() || dYear < dPrevious) counts.push_back(0);
        if (counts.back() == 0 || sYear != sPrevious) ++counts.back();
        sPrevious = sYear;
        dPrevious = dYear;
    }
    s.ClearCohortNumObservations();
    for (int n : counts) s.AddCohortNumObservations(n);
} catch (BmException& e) {
    e.AddCallpath("CountCohortObservations()", "bendmark");
    throw;
}

class bmBatchSessionContent : public bmSessionContent, public bmProgressOwner {
public:
    bmBatchSessionContent(frmMain& main, int fileIndex) : m_main(main), m_iFileIndex(fileIndex) {}
    QWidget* Widget() override
    {
        if (!m_pWidget) m_pWidget = std::make_unique<QLabel>(m_sPath);
        return m_pWidget.get();
    }
    bool SetupSession(const QString& path, double) override
    {
        try {
            m_sPath = path;
            const QByteArray file = path.toUtf8();
            if (path.endsWith(QLatin1String(".dic"), Qt::CaseInsensitive)) {
                RDKExportDict dictionary(file.constData());
                m_pSession = std::make_unique<bmSession>(dictionary, true, false);
            } else {
                m_pSession = std::make_unique<bmSession>(file.constData());
            }
            // The data file: as named when that is a full path that exists (an old
            // Windows path converted first), else the file of that name beside the
            // session; never one found through the working folder.
            BmString sData;
            m_pSession->GetString(bmSession::STR_DATA_FILE, &sData);
            BmString sLocal = BmFileName::ToLocalPath(sData.GetCString());
            const QString named = QString::fromUtf8(sLocal.GetCString());
            if (!QFileInfo(named).isAbsolute() || !QFileInfo(named).isFile()) {
                const QString beside = QFileInfo(path).absoluteDir().filePath(QFileInfo(named).fileName());
                if (named.isEmpty() || !QFileInfo(beside).isFile())
                    BmException::Generatef("The data file %s of the session %s does not exist.", "bendmark",
                                           sData.GetCString(), file.constData());
                sLocal = beside.toUtf8().constData();
            }
            m_pSession->SetString(bmSession::STR_DATA_FILE, sLocal.GetCString());
            CountCohortObservations(*m_pSession);
            return true;
        } catch (BmException& e) {
            GoogleTestException(QStringLiteral("  SetupSession - Exception: ") + QString::fromUtf8(e.what()) +
                                QStringLiteral(" ") + QString::fromUtf8(e.GetCallpath()));
            return false;
        }
    }
    bool SetupSession(const bmSession& session, const QString& sessionFile, double) override
    {
        m_pSession = std::make_unique<bmSession>(session);
        m_sPath = sessionFile;
        return true;
    }
    bool Execute(bool) override
    {
        if (!m_pSession) return false;
        auto* progress = new frmProgress(1.0, true, this, &m_main, m_iFileIndex);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->SetSessionFileName(m_sPath);
        progress->SetSessionRunInfo(m_sPath, 1);
        ++m_iRunning;
        m_progress = progress;
        progress->StartJob(*m_pSession);
        return true;
    }
    bool Save() override { return false; }
    bool SaveAs() override { return false; }
    bool SaveAsSilent(const QString& path) override
    {
        try {
            if (!m_pSession) return false;
            m_pSession->Write(path.toUtf8().constData());
            return true;
        } catch (BmException& e) {
            GoogleTestException(QStringLiteral("  SaveAsSilent - Exception: ") + QString::fromUtf8(e.what()));
            return false;
        }
    }
    void PrintSession() override {}
    void SessionPreferencesClick() override {}
    bool CloseAttempt() override { return m_iRunning <= 0; }
    void ProgressCompleted() override { --m_iRunning; }

private:
    frmMain& m_main;
    int m_iFileIndex;
    QString m_sPath;
    std::unique_ptr<bmSession> m_pSession;
    std::unique_ptr<QLabel> m_pWidget;
    QPointer<frmProgress> m_progress;
    int m_iRunning = 0;
};

// The fixed display settings of batch output: every precision the tables print at 9,
// every part of the model tables shown, and the AAPCs over the full range and the last 5
// and the last 10 observations.
void ApplyBatchDisplaySettings(bmCalcHandler& handler)
{
    bmAAPCRanges ranges;
    ranges.SetFullRange(true);
    BmVector<int32_t> vLast;
    vLast.AddElement(5);
    vLast.AddElement(10);
    ranges.SetLastObsVector(vLast);
    handler.GetSession()->SetAAPCRanges(ranges);
    using O = OutputDisplayOptions;
    OutputDisplayOptions* p = handler.GetOutputDisplayOptions();
    for (O::OutputOption e :
         {O::DATA_X_PREC, O::DATA_Y_PREC, O::DATA_APC_PREC, O::DATA_SE_PREC, O::COMPARISON_PVALUE_PREC,
          O::COMPARISON_SIG_LEVEL_PREC, O::MODEL_SSE_PREC, O::MODEL_JUMP_PREC, O::MODEL_CR_PREC,
          O::MODEL_BENDMARK_PREC, O::MODEL_ESTIMATE_PREC, O::MODEL_COVARIANCE_PREC, O::MODEL_CORRELATION_PREC,
          O::TREND_APC_PREC, O::MODEL_AAPC_PREC, O::MODEL_SEGMENT_RANGE_PREC, O::TREND_BENDMARK_PREC,
          O::TRENDS_APC_RANGE_PREC, O::TRENDS_PVALUE_PREC, O::TRENDS_T_PVALUE_PREC, O::MODEL_F_STAT_PREC})
        p->SetInt(e, 9);
    for (O::OutputOption e : {O::DATA_SHOW_APCS, O::DATA_SHOW_SES, O::MODEL_SHOW_INFO, O::MODEL_SHOW_JUMP,
                              O::MODEL_SHOW_CR, O::MODEL_SHOW_BENDMARKS, O::MODEL_SHOW_COEFFICIENTS,
                              O::MODEL_SHOW_COVARIANCE, O::MODEL_SHOW_CORRELATION, O::MODEL_SHOW_APCS,
                              O::MODEL_SHOW_AAPCS, O::TREND_SHOW_BENDMARKS})
        p->SetBool(e, true);
}

class bmBatchOutputContent : public bmOutputContent {
public:
    ~bmBatchOutputContent() override
    {
        m_pHandler.reset();
        // A run's temporary output goes with its window.
        if (m_bFromRun && !m_sTempFile.isEmpty()) QFile::remove(m_sTempFile);
    }
    QWidget* Widget() override
    {
        if (!m_pWidget) m_pWidget = std::make_unique<QLabel>(m_sTempFile);
        return m_pWidget.get();
    }
    bool Setup(const QString& path, bool fromRun, const QString& sessionFile, double) override
    {
        try {
            m_sTempFile = path;
            m_bFromRun = fromRun;
            m_sSessionFile = sessionFile;
            m_pHandler = std::make_unique<bmCalcHandler>(path.toUtf8().constData(), nullptr);
            return true;
        } catch (BmException& e) {
            GoogleTestException(QStringLiteral("  Setup - Exception: ") + QString::fromUtf8(e.what()));
            return false;
        }
    }
    bool Save() override { return false; }
    bool SaveAs() override { return false; }
    bool SaveAsSilent(const QString& path, bool exportAll) override
    {
        try {
            if (!m_pHandler) return false;
            ApplyBatchDisplaySettings(*m_pHandler);
            if (!m_pHandler->ReWrite(path.toUtf8().constData())) return false;
            m_pHandler = std::make_unique<bmCalcHandler>(path.toUtf8().constData(), nullptr);
        } catch (BmException& e) {
            GoogleTestException(QStringLiteral("  SaveAsSilent - Exception: ") + QString::fromUtf8(e.what()) +
                                QStringLiteral(" ") + QString::fromUtf8(e.GetCallpath()));
            return false;
        }
        if (!exportAll) return true;
        return bmExportDriver::ExportSilent(m_pHandler.get(), path, [](const QString& line) { GoogleTestException(line); });
    }
    bool Print() override { return false; }
    bool CloseAttempt() override { return true; }
    QString SessionFileName() const override { return m_sSessionFile; }

private:
    QString m_sTempFile;
    QString m_sSessionFile;
    bool m_bFromRun = false;
    std::unique_ptr<bmCalcHandler> m_pHandler;
    std::unique_ptr<QLabel> m_pWidget;
};

}  // namespace

int main(int argc, char** argv)
{
    bmProgramRunShell shell;
    bmRunShell::Install(&shell);
    SetWorkbookConverterFactory(
        [](const bmSession& session) -> std::unique_ptr<bmWorkbookConverter> {
            return std::make_unique<bmExcelConverter>(session);
        });
    // The session editor and the output window register their contents here once they
    // open, execute, save and export files (kinds 1 to 4); until then the desktop shows
    // the shell's placeholders and a batch uses its window-less contents.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    bmContentFactories contents;
    contents.output = MakeOutputWindowContent;
    RegisterSessionReportWindow();
    if (ParseCommandLine(arguments).batch) {
        contents.session = [](frmMain& main, int fileIndex) -> std::unique_ptr<bmSessionContent> {
            return std::make_unique<bmBatchSessionContent>(main, fileIndex);
        };
        contents.output = [](frmMain&, int) -> std::unique_ptr<bmOutputContent> {
            return std::make_unique<bmBatchOutputContent>();
        };
    }
    RegisterContentFactories(contents);
    const int status = RunBendmark(argc, argv, [&shell](frmMain& main) { shell.SetMain(&main); });
    shell.SetMain(nullptr);
    bmRunShell::Install(nullptr);
    SetWorkbookConverterFactory({});
    return status;
}
