// The bendmark executable: the registrations of the windows above the shell, then the program.
#include "app/bmFileContent.h"
#include "app/bmProgram.h"
#include "app/bmStartup.h"
#include "app/frmMain.h"
#include "platform/bmReadExcel.h"
#include "ui/run/bmRunInterfaces.h"

#include <memory>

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

private:
    frmMain* m_pMain = nullptr;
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
    // open, execute, save and export files (kinds 1 to 4); until then the shell shows
    // its placeholders and a batch entry fails with its error line.
    RegisterContentFactories(bmContentFactories{});
    const int status = RunBendmark(argc, argv, [&shell](frmMain& main) { shell.SetMain(&main); });
    shell.SetMain(nullptr);
    bmRunShell::Install(nullptr);
    SetWorkbookConverterFactory({});
    return status;
}
