// The real program's batch as a user starts it, and the line and field helpers of its tab-delimited exports.
#pragma once

#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <string>
#include <vector>

namespace app_test {

inline constexpr int kWait = 300000;

struct BatchRun {
    int exitCode = -1;
    QString out;
};

// The program as a user starts it from a terminal without a display, in the given locale,
// its settings in a home of its own.
inline BatchRun RunBatch(const QString& home, const QString& entry, const QString& locale)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE", "LC_NUMERIC"})
        env.remove(QString::fromLatin1(name));
    QDir().mkpath(home + "/config");
    QDir().mkpath(home + "/data");
    QDir().mkpath(home + "/runtime");
    QFile::setPermissions(home + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(BM_BENDMARK), {QStringLiteral("-fes"), entry});
    BatchRun r;
    if (!p.waitForFinished(kWait)) {
        p.kill();
        p.waitForFinished();
        r.out = QStringLiteral("(the batch did not end)\n") + QString::fromUtf8(p.readAll());
        return r;
    }
    r.out = QString::fromUtf8(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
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
