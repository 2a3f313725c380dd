// Tests of the per-file window's keys: Alt+F opens the File tab over the session window, F5 executes the session.
#include "WindowSizeSupport.h"

#include "app/bmFileContent.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace window_size_test;

namespace {

// The accelerator letter of a caption ("De&fine..." gives 'F'); none for a caption without one.
QChar Mnemonic(const QString& caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QChar('&')) continue;
        if (caption[i + 1] == QChar('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return QChar();
}

TEST(Keys, AltFOpensTheFileTabAndEveryAcceleratorOfTheSessionWindowIsUnique)
{
    SizingShell shell;
    frmStart* w = shell.OpenSample();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    ASSERT_NE(w, nullptr);
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    // The buttons a user sees together: the menu tabs, the open menu panel and the session window's area.
    std::map<QChar, QString> seen;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        const QChar c = Mnemonic(b->text());
        if (c.isNull() || !b->isVisibleTo(w)) continue;
        SCOPED_TRACE(b->text().toStdString());
        const auto [it, fresh] = seen.emplace(c, b->text());
        EXPECT_TRUE(fresh) << "Alt+" << QString(c).toStdString() << " is taken by \"" << it->second.toStdString()
                           << "\" and \"" << b->text().toStdString() << "\"";
    }
    ASSERT_EQ(seen.count(QChar('F')), 1u);
    EXPECT_EQ(seen[QChar('F')], "&File");
    EXPECT_EQ(w->TabButton(TAB_FILE)->text(), "&File");
    ASSERT_NE(w->GetMenuTab(), TAB_FILE);
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    // An accelerator presses its button as a click seen on the screen: after a short moment.
    for (int i = 0; i < 50 && w->GetMenuTab() != TAB_FILE; ++i) QTest::qWait(20);
    EXPECT_EQ(w->GetMenuTab(), TAB_FILE);
    // No variable dialog was asked for by the key.
    for (const PromptRequest& r : prompter.Asked()) EXPECT_NE(r.dialog, "dlgVariableDefine") << r.text.toStdString();
}

int g_iExecuted = 0;

class ExecutingSession : public bmInertSessionContent {
public:
    QWidget* Widget() override { return &m_widget; }
    bool SetupSession(const QString&, double) override { return true; }
    bool SetupSession(const bmSession&, const QString&, double) override { return true; }
    bool Execute(bool silent) override
    {
        if (!silent) ++g_iExecuted;
        return true;
    }

private:
    QWidget m_widget;
};

TEST(Keys, F5ExecutesTheSession)
{
    app_test::RemoveSettings();
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    RegisterContentFactories({[](frmMain&, int) -> std::unique_ptr<bmSessionContent> {
                                  return std::make_unique<ExecutingSession>();
                              },
                              nullptr});
    bmStartWindowFactory factory;
    auto main = std::make_unique<frmMain>(QStringList(), factory);
    {
        frmStart w(*main, 1, bmSession(), app_test::FreshFolder() + "/run.bmo", QPoint(0, 0));
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
        g_iExecuted = 0;
        QTest::keyClick(&w, Qt::Key_F5);
        QApplication::processEvents();
        EXPECT_EQ(g_iExecuted, 1);
    }
    RegisterContentFactories({});
}

} // namespace
