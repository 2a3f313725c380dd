// Test environment of the session window tests: one offscreen application, a private home, C-locale numbers.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

namespace {

// Gives the test program one QApplication and a temporary home directory for its whole run,
// created before the first test and torn down after the last.
class SessionWindowEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home->path() + "/config").toUtf8());
        // QApplication keeps references to argc and argv, so they must outlive SetUp.
        static int argc = 1;
        static char name[] = "ui_session_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // QApplication adopts the user's locale on Unix, so this has to come after its
        // construction.
        std::setlocale(LC_NUMERIC, "C");
    }
    void TearDown() override
    {
        m_app.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QApplication> m_app;
};

// Registered during static initialization; googletest owns and deletes the object.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SessionWindowEnvironment);

} // namespace
