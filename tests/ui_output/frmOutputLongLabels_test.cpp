// A cohort label of 60,000 characters in the output window of a real run: its grids and tree show the first 256 characters and "…", their columns stay as wide as that, and the grids keep the whole label for copies and exports.
#include "ui/output/frmOutput.h"

#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/bmSlotAdapters.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <string>

namespace {

using M = bmOutputDisplayManager;
using Env = ui_output_test::OutputWindowEnv<>;

void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(frmOutputLongLabels, ALongCohortLabelShowsItsFirst256CharactersInNarrowColumnsAndStaysWholeBehind)
{
    Env env;
    // Near the longest label a session holds (64 KiB): "ü" (two bytes, one character) and
    // 59,999 letters.
    const std::string label = "\xC3\xBC" + std::string(59999, 'L');
    const std::string shown = "\xC3\xBC" + std::string(255, 'L') + "\xE2\x80\xA6";
    const std::string path = ui_output_test::RunColorectal(
        [&](bmSession& s) {
            BmFormat groups;
            groups.SetDataType('I');
            groups.AddLine("1", label.c_str(), -1);
            groups.AddLine("2", "Group 2", -1);
            s.GetVar(0)->SetFormat(&groups);
        },
        env.dir.Path(), "long.bmo");
    ASSERT_FALSE(path.empty());
    auto w = env.Open(path);
    w->resize(1300, 900);
    w->show();
    Settle();

    const QString qShown = QString::fromStdString(shown);
    int nCells = 0;
    for (int tab : {frmOutput::TabData, frmOutput::TabModelEstimates, frmOutput::TabTrends, frmOutput::TabModelSelection}) {
        SCOPED_TRACE(tab);
        QTest::mouseClick(w->TabButton(tab), Qt::LeftButton);
        Settle();
        for (int e = 0; e < M::enNumGridControls; ++e) {
            bmGridView* g = w->Grid(static_cast<M::GridControlsInvolved>(e));
            if (g == nullptr || !g->isVisibleTo(w.get())) continue;
            SCOPED_TRACE(g->objectName().toStdString());
            // The width of the shown text in the grid's font, with room for a cell's margins.
            const int iBound = QFontMetrics(g->font()).horizontalAdvance(qShown) + 40;
            for (int r = 0; r < g->GetRowCount(); ++r)
                for (int c = 0; c < g->GetColumnCount(); ++c) {
                    const std::string whole = g->GetCellText(c, r);
                    const QString text = g->model()->index(r, c).data(Qt::DisplayRole).toString();
                    EXPECT_LE(text.size(), 257) << "row " << r << ", column " << c;
                    if (whole.find(std::string(300, 'L')) == std::string::npos) continue;
                    ++nCells;
                    EXPECT_EQ(whole, label) << "row " << r << ", column " << c;
                    EXPECT_EQ(text.toStdString(), shown) << "row " << r << ", column " << c;
                    EXPECT_LE(g->columnWidth(c), iBound) << "column " << c;
                    EXPECT_LE(g->width(), 20 * iBound);
                }
        }
    }
    // The label stands in the cohort column of the tables of every tab visited.
    EXPECT_GE(nCells, 4);

    // The tree's node of the cohort shows the same prefix and is measured by it.
    QTreeWidget* tree = w->CohortTree();
    const QFontMetrics fm(tree->font());
    int nNodes = 0;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        const QString text = (*it)->text(0).trimmed();
        EXPECT_LE(text.size(), 257);
        if (text.startsWith(QString::fromStdString("\xC3\xBC" + std::string(200, 'L')))) {
            ++nNodes;
            EXPECT_EQ(text.toStdString(), shown);
            // What the node asks for, as the view lays it out.
            QStyleOptionViewItem option;
            option.initFrom(tree);
            const QModelIndex index = tree->indexFromItem(*it);
            EXPECT_LE(tree->itemDelegate()->sizeHint(option, index).width(), fm.horizontalAdvance(qShown) + 200);
        }
    }
    EXPECT_EQ(nNodes, 1);
}
