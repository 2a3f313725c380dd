// Test support of the shell: process-wide set-up and file helpers.
#include "AppTestSupport.h"

#include "platform/bmPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>

namespace {

// Every test process gets its own home and config folder, so that no test reads or writes
// the settings of the person running the tests, and a QApplication for the dialogs.
class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Must precede the QApplication, which picks its platform plugin when constructed. A
        // platform already set in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home->path() + "/config").toUtf8());
        qputenv("XDG_DOCUMENTS_DIR", (m_home->path() + "/Documents").toUtf8());
        QDir().mkpath(m_home->path() + "/Documents");
        // QApplication keeps references to argc and argv for its whole life, so they must outlive
        // this function.
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // Comes after the QApplication, whose constructor adopts the user's locale on Unix and
        // could turn the decimal point into a comma.
        std::setlocale(LC_NUMERIC, "C");
    }
    void TearDown() override
    {
        // The application goes first, while its home folder still exists; resetting m_home deletes
        // that folder.
        m_app.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QApplication> m_app;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership and
// deletes the object, so it must not be deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace

namespace app_test {

QString SettingsFile() { return bmPaths::SettingsFile(); }

void RemoveSettings() { QFile::remove(SettingsFile()); }

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void WriteBytes(const QString& path, const std::string& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion returns from this helper only; the calling test carries on with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // Steps over the line end, so a final newline adds no empty line: "a\r\n\nb\n" gives "a",
        // "" and "b".
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> KeyLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string section;
    for (const std::string& line : Lines(text)) {
        if (line.empty()) continue;
        if (line.front() == '[') {
            // If the closing bracket is missing, the count becomes huge and substr takes the rest
            // of the line.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // Only the first equals sign splits, so "a=b=c" has key "a" and value "b=c". A line
        // without one becomes a key with an empty value.
        const size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? line : line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        lines.push_back(section + "|" + key + "|" + value);
    }
    return lines;
}

std::string ReadStream(std::FILE* stream)
{
    // Pushes out buffered writes before the position moves back to the start. Reading then runs to
    // the end of the file.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    return text;
}

QString FreshFolder()
{
    // Shared by all calls in the process; the counter keeps the folders apart as f1, f2 and so on.
    static QTemporaryDir root;
    static int count = 0;
    const QString folder = root.path() + "/f" + QString::number(++count);
    QDir().mkpath(folder);
    return folder;
}

} // namespace app_test
