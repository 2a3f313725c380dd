// Tests of the per-file window's keys: Alt+F opens the File tab over the session window and over the output
// window with its filter panel open, F5 executes the session.
#include "WindowSizeSupport.h"

#include "app/bmFileContent.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "ui/output/bmDisplayFilterPanel.h"
#include "ui/output/frmOutput.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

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

// The visible accelerators of a window, each letter with the first caption that takes it; a
// failure for every caption whose letter another already took, or that has more than one "&".
std::map<QChar, QString> UniqueAccelerators(QWidget* w)
{
    std::map<QChar, QString> seen;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        const QChar c = Mnemonic(b->text());
        if (c.isNull() || !b->isVisibleTo(w)) continue;
        EXPECT_EQ(b->text().count(QChar('&')) - 2 * b->text().count(QStringLiteral("&&")), 1)
            << "\"" << b->text().toStdString() << "\" has more than one accelerator";
        const auto [it, fresh] = seen.emplace(c, b->text());
        EXPECT_TRUE(fresh) << "Alt+" << QString(c).toStdString() << " is taken by \"" << it->second.toStdString()
                           << "\" and \"" << b->text().toStdString() << "\"";
    }
    return seen;
}

// The output window of an engine run of the bundled sample, on its Graph tab with the filter panel
// open: the panel, the Graph tab's option strip and the menu tabs each keep their own letter, and
// Alt+F opens the File tab.
TEST(Keys, AltFOpensTheFileTabAndEveryAcceleratorOfTheOutputWindowWithItsFilterPanelIsUnique)
{
    SizingShell shell;
    const std::string out =
        ui_output_test::RunBundledSample("Sample.Session.bms", "Sample.Data.txt", shell.Folder().toStdString());
    ASSERT_FALSE(out.empty());
    frmStart* w = shell.OpenOutput(QString::fromStdString(out));
    ASSERT_NE(w, nullptr);
    auto* output = w->findChild<frmOutput*>();
    ASSERT_NE(output, nullptr);
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    output->FilterButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(output->IsDisplayFilterVisible());
    bmDisplayFilterPanel* panel = output->FilterPanel();
    // The panel's buttons and the Graph tab's copy of the multiple-model box are all on the screen.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             panel->chkFilterValid, panel->rbtnFilterAllModels, panel->rbtnFilterFinalSelectedModel,
             panel->rbtnFilterSpecificModel, panel->chkFilterBadData, panel->chkFilterExcludedCohorts,
             panel->chkFilterInvalidModel, panel->chkFilterByVars, panel->btnDispFilterSelectByVars,
             panel->chkFilterViewMultipleCohorts, panel->btnApply, panel->btnClose, panel->btnLoadDefaults,
             panel->btnSetDefaults})
        EXPECT_TRUE(b->isVisibleTo(w)) << b->text().toStdString();
    auto* strip = output->findChild<QAbstractButton*>(QStringLiteral("chkViewMultipleModels"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisibleTo(w));

    std::map<QChar, QString> seen = UniqueAccelerators(w);
    EXPECT_EQ(seen[QChar('F')], "&File");
    EXPECT_EQ(seen[QChar('V')], "&View");
    EXPECT_EQ(seen[QChar('H')], "&Help");
    ASSERT_NE(w->GetMenuTab(), TAB_FILE);
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    for (int i = 0; i < 50 && w->GetMenuTab() != TAB_FILE; ++i) QTest::qWait(20);
    EXPECT_EQ(w->GetMenuTab(), TAB_FILE);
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
