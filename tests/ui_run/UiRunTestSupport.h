// Test support of the run windows: a recording run shell, a small by-group session, event-loop waiting.
#pragma once

#include "ui/run/bmRunInterfaces.h"

#include "tests/app/AppTestSupport.h"

#include "app/bmFileWindow.h"
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ui_run_test {

// Pumps the event loop until the condition holds; false after a generous deadline (the
// test then fails: nothing here asserts on how long anything takes).
inline bool WaitFor(const std::function<bool()>& condition, int iSeconds = 60)
{
    QDeadlineTimer deadline(iSeconds * 1000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Records what the run windows tell the shell.
class RecordingShell : public bmRunShell {
public:
    bool bBatch = false;
    bool IsBatch() const override { return bBatch; }
    void WriteLogLine(const QString& line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        log.push_back(line);
    }
    void WriteErrorLine(const QString& line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        errors.push_back(line);
    }
    void RunEnded(const bmRunEndReport& report) override { ends.push_back(report); }
    std::vector<QString> log;
    std::vector<QString> errors;
    std::vector<bmRunEndReport> ends;

private:
    std::mutex m_mutex;
};

// Installs the shell and an answering prompter for one test.
class Scope {
public:
    Scope() : m_prompter(m_answers) { bmRunShell::Install(&shell); }
    ~Scope() { bmRunShell::Install(nullptr); }
    RecordingShell shell;
    AnsweringPrompter& Answers() { return m_answers; }

private:
    AnsweringPrompter m_answers;
    ScopedPrompter m_prompter;
};

// A per-file window factory that builds nothing (the tests open no session windows).
class NoWindows : public bmFileWindowFactory {
public:
    bmFileWindow* Create(frmMain&, StartType, int, const QString&, const QString&, const QPoint&) override
    {
        return nullptr;
    }
    bmFileWindow* CreateRetrieved(frmMain&, int, const bmSession&, const QString&, const QPoint&) override
    {
        return nullptr;
    }
};

using app_test::FreshFolder;
// Writes the text into the folder's file; its path.
std::string WriteFile(const QString& folder, const char* name, const std::string& text);
// grp,year,value,se for nGroups by-groups of 12 years; a log-linear session with standard
// errors over it (by-groups of nYears), 0 .. 1 bendmarks, nThreads threads.
std::string GroupData(int nGroups);
void ConfigureSession(bmSession& s, const std::string& file, int nGroups, int nThreads, int nYears = 12);
// grp,month,value,se for one by-group of nMonths monthly values with bends at months 40 and 85.
std::string MonthlyData(int nMonths);

} // namespace ui_run_test
