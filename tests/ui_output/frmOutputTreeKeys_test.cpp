// The cohort tree and the grids as the keyboard and the mouse meet them, over an engine run: the status icon's tool tip after an arrow or Page key, a click in a grid closing the filter panel.
#include "ui/output/frmOutput.h"

#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/bmSlotAdapters.h"

#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using M = bmOutputDisplayManager;
using Env = ui_output_test::OutputWindowEnv<>;

void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The window over an engine run of the colorectal series, shown.
std::unique_ptr<frmOutput> Shown(Env& env, const char* sName)
{
    const std::string path = ui_output_test::RunColorectal(nullptr, env.dir.Path(), sName);
    if (path.empty()) return nullptr;
    auto w = env.Open(path);
    w->resize(1200, 800);
    w->show();
    Settle();
    return w;
}

}  // namespace

// Walking down the first cohort's models with the Down key shows "Final Selected Model" on
// the final selected model's node and no tip on the others; Page Up goes to the top, where
// the cohort node has no icon and the tip goes.
TEST(frmOutputTreeKeys, AKeyShowsTheToolTipOfTheSelectedNodesIcon)
{
    Env env;
    auto w = Shown(env, "keys.bmo");
    ASSERT_NE(w, nullptr);
    QTreeWidget* tree = w->CohortTree();
    tree->setFocus();
    tree->expandAll();
    tree->setCurrentItem(tree->topLevelItem(0));
    Settle();
    int nFinal = 0, nPlain = 0;
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(tree, Qt::Key_Down);
        Settle();
        const int i = w->SelectedRecord();
        ASSERT_GE(i, 0);
        const Cohort_Tree_Storage& r = w->Tree().Record(i);
        SCOPED_TRACE(r.gsText);
        if (r.gbShowBestFitBendmarkIcon && !r.gbBestFitBendmarkIconIsDark) {
            ++nFinal;
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text().toStdString(), "Final Selected Model");
        } else if (!r.gbShowBadCohortIcon && !r.gbShowExcludedByUserIcon && !r.gbShowInvalidModelIcon &&
                   !r.gbShowBestFitBendmarkIcon) {
            ++nPlain;
            // A tip that goes fades out.
            EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        }
    }
    EXPECT_EQ(nFinal, 1);
    EXPECT_GE(nPlain, 1);
    QTest::keyClick(tree, Qt::Key_PageUp);
    Settle();
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

// The filter panel closes when a grid is clicked, as when the tree is.
TEST(frmOutputTreeKeys, AClickInAGridClosesTheFilterPanel)
{
    Env env;
    auto w = Shown(env, "grid.bmo");
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->TabButton(frmOutput::TabData), Qt::LeftButton);
    Settle();
    w->ToggleDisplayFilterControls();
    Settle();
    ASSERT_TRUE(w->IsDisplayFilterVisible());
    bmGridView* g = w->Grid(M::dgvDataGrid);
    ASSERT_TRUE(g->isVisible());
    const QRect cell = g->visualRect(g->model()->index(0, 0));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    Settle();
    EXPECT_FALSE(w->IsDisplayFilterVisible());
}
