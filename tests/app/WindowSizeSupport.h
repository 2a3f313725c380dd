// Test support for the per-file window's opening size: contents of a given size hint and a
// shell that opens windows on them or on a bundled sample with the real session editor.
#pragma once

#include "AppTestSupport.h"

#include "app/bmFileContent.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "session/bmSession.h"
#include "ui/output/bmOutputWindowContent.h"
#include "ui/session/bmSessionWindowContent.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>

#include <memory>
#include <vector>

namespace window_size_test {

// A content that asks for the given size.
class HintedWidget : public QWidget {
public:
    explicit HintedWidget(const QSize& hint) : m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

class HintedSession : public bmInertSessionContent {
public:
    explicit HintedSession(const QSize& hint) : m_hint(hint) {}
    QWidget* Widget() override { return m_widget; }
    bool SetupSession(const QString&, double) override { return make(); }
    bool SetupSession(const bmSession&, const QString&, double) override { return make(); }

private:
    bool make()
    {
        m_widget = new HintedWidget(m_hint);
        return true;
    }
    QSize m_hint;
    QWidget* m_widget = nullptr;
};

class HintedOutput : public bmInertOutputContent {
public:
    explicit HintedOutput(const QSize& hint) : m_hint(hint) {}
    QWidget* Widget() override { return m_widget; }
    bool Setup(const QString&, bool, const QString&, double) override
    {
        m_widget = new HintedWidget(m_hint);
        return true;
    }
    QString SessionFileName() const override { return QStringLiteral("/data/s.bms"); }

private:
    QSize m_hint;
    QWidget* m_widget = nullptr;
};

// An application object with the contents registered; the windows it opened go with it.
class SizingShell {
public:
    SizingShell() : m_scope(m_prompter)
    {
        app_test::RemoveSettings();
        m_main = std::make_unique<frmMain>(QStringList(), m_factory);
    }
    ~SizingShell()
    {
        for (const openFiles& entry : std::vector<openFiles>(m_main->GetOpenFilesVector()))
            if (auto* w = dynamic_cast<frmStart*>(entry.theStartForm)) {
                w->setAttribute(Qt::WA_DeleteOnClose, false);
                delete w;
            }
        RegisterContentFactories({});
    }
    // A window of the kind on contents that ask for the given size, shown.
    std::unique_ptr<frmStart> Open(StartType kind, const QSize& hint)
    {
        RegisterContentFactories(
            {[hint](frmMain&, int) -> std::unique_ptr<bmSessionContent> { return std::make_unique<HintedSession>(hint); },
             [hint](frmMain&, int) -> std::unique_ptr<bmOutputContent> { return std::make_unique<HintedOutput>(hint); }});
        auto w = kind == START_RETRIEVED_SESSION
                     ? std::make_unique<frmStart>(*m_main, 1, bmSession(), m_folder + "/f.bmo", QPoint(0, 0))
                     : std::make_unique<frmStart>(kind, m_folder + "/f.bms", *m_main, 1,
                                                  QStringLiteral("/data/s.bms"), QPoint(0, 0));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QApplication::processEvents();
        return w;
    }
    // The bundled sample session in the real session editor, as the program opens it.
    frmStart* OpenSample()
    {
        RegisterContentFactories({MakeSessionWindowContent, nullptr});
        for (const char* name : {"Sample.Session.bms", "Sample.Data.txt"})
            if (!QFile::copy(QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples/") + name, m_folder + '/' + name))
                return nullptr;
        m_main->OpenBendmarkFile(m_folder + "/Sample.Session.bms", QPoint(0, 0));
        if (m_main->GetOpenFilesVector().empty()) return nullptr;
        auto* w = dynamic_cast<frmStart*>(m_main->GetOpenFilesVector().back().theStartForm);
        if (w == nullptr || w->GetFrmSession() == nullptr) return nullptr;
        w->show();
        QApplication::processEvents();
        return w;
    }

    // An output file in the real output window, as the program opens it.
    frmStart* OpenOutput(const QString& path)
    {
        RegisterContentFactories({MakeSessionWindowContent, MakeOutputWindowContent});
        m_main->OpenBendmarkFile(path, QPoint(0, 0));
        if (m_main->GetOpenFilesVector().empty()) return nullptr;
        auto* w = dynamic_cast<frmStart*>(m_main->GetOpenFilesVector().back().theStartForm);
        if (w == nullptr) return nullptr;
        w->show();
        QApplication::processEvents();
        return w;
    }
    const QString& Folder() const { return m_folder; }

private:
    AnsweringPrompter m_prompter;
    ScopedPrompter m_scope;
    bmStartWindowFactory m_factory;
    std::unique_ptr<frmMain> m_main;
    QString m_folder = app_test::FreshFolder();
};

inline QWidget* ContentArea(const frmStart& w) { return w.findChild<QStackedWidget*>(QStringLiteral("contentArea")); }

inline QSize Available() { return QGuiApplication::primaryScreen()->availableGeometry().size(); }

} // namespace window_size_test
