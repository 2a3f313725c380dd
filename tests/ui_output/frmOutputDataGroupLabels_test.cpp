// The Data grid's group labels over their column groups, in the bundled jump sample run by the engine as a jump, comparability-ratio and standard run: column widths, a column widened by the mouse and a horizontal scroll.
#include "ui/output/frmOutput.h"

#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/bmSlotAdapters.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using M = bmOutputDisplayManager;
using Env = ui_output_test::OutputWindowEnv<>;

void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Where each visible group label stands against the first shown column of its group, in the
// coordinates of what the panel shows (its scrolled viewport).
struct Placement {
    int iLabelX, iSectionX, iLabelRight, iSectionRight, iLabelBottom, iHeaderTop;
};
std::vector<Placement> Placements(frmOutput& w, std::vector<std::string>* pTexts = nullptr)
{
    auto* pPanel = static_cast<QScrollArea*>(w.TabPanel(frmOutput::TabData));
    QWidget* pView = pPanel->viewport();
    bmGridView* g = w.Grid(M::dgvDataGrid);
    QHeaderView* h = g->horizontalHeader();
    std::vector<Placement> v;
    const char* names[3] = {"lblGroup1Label", "lblGroup2Label", "lblGroup3Label"};
    for (int k = 0; k < 3; ++k) {
        auto* l = w.findChild<bmLabelAdapter*>(QString::fromLatin1(names[k]));
        if (l == nullptr || !l->isVisibleTo(&w)) continue;
        if (pTexts != nullptr) pTexts->push_back(l->text().toStdString());
        int first = -1, last = -1;
        for (int c = 1 + 5 * k; c <= 5 + 5 * k; ++c) {
            if (g->isColumnHidden(c)) continue;
            if (first < 0 || h->visualIndex(c) < h->visualIndex(first)) first = c;
            if (last < 0 || h->visualIndex(c) > h->visualIndex(last)) last = c;
        }
        if (first < 0) {
            ADD_FAILURE() << names[k] << " shows over no column";
            continue;
        }
        const QPoint at = h->mapTo(pView, QPoint(h->sectionViewportPosition(first), 0));
        const QPoint end = h->mapTo(pView, QPoint(h->sectionViewportPosition(last) + h->sectionSize(last), 0));
        const QPoint label = l->mapTo(pView, QPoint(0, 0));
        v.push_back({label.x(), at.x(), label.x() + l->width(), end.x(), label.y() + l->height(), at.y()});
    }
    return v;
}

void ExpectOverTheirGroups(const std::vector<Placement>& v)
{
    for (size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].iLabelX, v[i].iSectionX);
        EXPECT_EQ(v[i].iLabelRight, v[i].iSectionRight);
        // Right above the grid's header.
        EXPECT_LE(v[i].iLabelBottom, v[i].iHeaderTop);
        EXPECT_GE(v[i].iLabelBottom, v[i].iHeaderTop - 12);
    }
}

}  // namespace

TEST(frmOutputDataGroupLabels, EachGroupLabelStandsOverItsColumnsThroughWidthChangesAndScrolling)
{
    Env env;
    // The sample's jump at the coding change, with a comparability ratio and the standard
    // model beside it: three models of each by-group side by side.
    const std::string path = ui_output_test::RunBundledSample(
        "Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt", env.dir.Path(), [](bmSession& s) {
            s.SetInt(bmSession::JUMP_COMP_TYPE, bmSession::JUMP_COMPARABILITY_STANDARD);
            s.SetDouble(bmSession::COMPARABILITY_RATIO, 1.25);
            s.SetDouble(bmSession::CR_VARIANCE, 0.0004);
        });
    ASSERT_FALSE(path.empty());
    auto w = env.Open(path);
    // Narrow enough that the grid's columns do not fit: the panel scrolls sideways.
    w->resize(900, 700);
    w->show();
    Settle();
    QTest::mouseClick(w->TabButton(frmOutput::TabData), Qt::LeftButton);
    Settle();

    std::vector<std::string> texts;
    std::vector<Placement> v = Placements(*w, &texts);
    // The run's three models, one column group each, named over their groups.
    ASSERT_EQ(v.size(), 3u);
    for (const std::string& t : texts) EXPECT_FALSE(t.empty());
    ExpectOverTheirGroups(v);
    EXPECT_LT(v[0].iLabelX, v[1].iLabelX);
    EXPECT_LT(v[1].iLabelX, v[2].iLabelX);

    // The user widens the first group's observed column by dragging its header's right edge.
    bmGridView* g = w->Grid(M::dgvDataGrid);
    QHeaderView* h = g->horizontalHeader();
    const int c = M::DGC_ObsYValue;
    const int iEdge = h->sectionViewportPosition(c) + h->sectionSize(c) - 1;
    const int iWidth = h->sectionSize(c);
    const int y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(iEdge, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(iEdge + 60, y), h->viewport()->mapToGlobal(QPointF(iEdge + 60, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &move);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(iEdge + 60, y));
    Settle();
    EXPECT_GT(h->sectionSize(c), iWidth);
    const std::vector<Placement> wider = Placements(*w);
    ASSERT_EQ(wider.size(), 3u);
    ExpectOverTheirGroups(wider);
    EXPECT_GT(wider[1].iLabelX, v[1].iLabelX);

    // A sideways turn of the mouse wheel over the panel scrolls grid and labels together.
    auto* pPanel = static_cast<QScrollArea*>(w->TabPanel(frmOutput::TabData));
    QScrollBar* pBar = pPanel->horizontalScrollBar();
    ASSERT_GT(pBar->maximum(), 0) << "the grid fits the panel: nothing to scroll";
    const QPointF at(100, 100);
    QWheelEvent wheel(at, pPanel->viewport()->mapToGlobal(at), QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(pPanel->viewport(), &wheel);
    Settle();
    const int iScrolled = pBar->value();
    ASSERT_GT(iScrolled, 0);
    const std::vector<Placement> scrolled = Placements(*w);
    ASSERT_EQ(scrolled.size(), 3u);
    ExpectOverTheirGroups(scrolled);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(scrolled[i].iLabelX, wider[i].iLabelX - iScrolled) << i;
}
