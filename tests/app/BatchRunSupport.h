// The real program's batch as a user starts it, and the line and field helpers of its tab-delimited exports.
#pragma once

#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace app_test {

inline constexpr int kWait = 600000;

struct BatchRun {
    int exitCode = -1;
    QString out;
};

// How a batch is started beyond its arguments.
struct BatchStart {
    // The folder it starts in (else its home).
    QString workingFolder;
    // The desktop locale (LC_ALL and LANG, with LANGUAGE and LC_NUMERIC removed); empty: the
    // test's own.
    QString locale;
    // Its temporary files in a folder of its home (else where the test's own go).
    bool ownTemporaryFolder = true;
    // The text of the settings file written into its home before it starts; empty: none.
    std::string settings;
    // Variables added to its environment.
    std::map<QString, QString> env;
    // Run in the child before the program starts (limits of the process).
    std::function<void()> childSetup;
    // How long it may take before the test gives up on it.
    int waitMs = kWait;
    // The program started (else the one built here).
    QString program;
};

// The program as a user starts it from a terminal without a display: no platform chosen,
// its settings in a home of its own.
inline QProcessEnvironment BatchEnvironment(const QString& home, const BatchStart& start = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromLatin1(name));
    QDir().mkpath(home + "/config");
    QDir().mkpath(home + "/data");
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    if (start.ownTemporaryFolder) {
        QDir().mkpath(home + "/tmp");
        env.insert("TMPDIR", home + "/tmp");
    }
    if (!start.locale.isEmpty()) {
        for (const char* name : {"LANGUAGE", "LC_NUMERIC"}) env.remove(QString::fromLatin1(name));
        env.insert("LC_ALL", start.locale);
        env.insert("LANG", start.locale);
    }
    if (!start.settings.empty()) {
        QDir().mkpath(home + "/config/Zorvel/Bendmark");
        WriteBytes(home + "/config/Zorvel/Bendmark/Settings.ini", start.settings);
    }
    for (const auto& [name, value] : start.env) env.insert(name, value);
    return env;
}

inline BatchRun RunBatch(const QString& home, const QStringList& arguments, const BatchStart& start = {})
{
    QProcess p;
    p.setProcessEnvironment(BatchEnvironment(home, start));
    p.setWorkingDirectory(start.workingFolder.isEmpty() ? home : start.workingFolder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (start.childSetup) p.setChildProcessModifier(start.childSetup);
    p.start(start.program.isEmpty() ? QStringLiteral(BM_BENDMARK) : start.program, arguments);
    BatchRun r;
    if (!p.waitForFinished(start.waitMs)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringLiteral("(the batch did not end)\n") + QString::fromUtf8(p.readAll());
        return r;
    }
    r.out = QString::fromUtf8(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// One entry run by "-fes" in the given desktop locale, its temporary files where the test's own go.
inline BatchRun RunBatch(const QString& home, const QString& entry, const QString& locale)
{
    BatchStart start;
    start.locale = locale;
    start.ownTemporaryFolder = false;
    return RunBatch(home, {QStringLiteral("-fes"), entry}, start);
}

inline std::string Text(const QString& path) { return ReadBytes(path); }

inline std::vector<std::string> Fields(const std::string& line, char delimiter = '\t')
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(delimiter, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

} // namespace app_test
