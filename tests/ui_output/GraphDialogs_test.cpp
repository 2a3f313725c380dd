// Tests of the graph dialogs: graph size checks, data-point labels with their placeholder, line colours.
#include "ui/output/dlgDataPointLabels.h"
#include "ui/output/dlgGraphSize.h"
#include "ui/output/dlgSelectGraphLineColors.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/NumberBoxEvents.h"

#include "platform/AnsweringPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Drives three dialogs without a user: text is set in their boxes, focus and key events are sent
// straight to the widgets, accept() is called, and the outcome is read from the dialog or from the
// chart model it edits. Warnings go to a prompter that records them, so a refused entry can be
// checked by count and text. Each test first makes sure the QApplication exists, because no widget
// can be built without it.
QApplication& app() { return bm_test::QtApp<QApplication>(); }

void focusIn(QLineEdit* e)
{
    // Sent directly, so the box needs neither a visible window nor real keyboard focus; sendEvent
    // returns only after the handlers have run, and the caller can check the text at once.
    QFocusEvent ev(QEvent::FocusIn);
    QApplication::sendEvent(e, &ev);
}

void focusOut(QLineEdit* e)
{
    QFocusEvent ev(QEvent::FocusOut);
    QApplication::sendEvent(e, &ev);
}

// Two models of three series each (observed, two segments), as a multi-view chart holds them.
bmChartModel twoModelChart()
{
    bmChartModel m;
    for (int k = 0; k < 2; ++k) {
        bmChartSeries obs;
        obs.eKind = bmChartSeries::POINTS;
        // Only the observed series carries a legend text; the segment series that follow it have
        // none.
        obs.sLegendText = k == 0 ? "Male - 1 Bendmark" : "Female - 2 Bendmarks";
        obs.vPoints = {{2000, 10.123, ""}, {2001, 11.5, ""}, {2002, 12.25, ""}};
        m.vSeries.push_back(obs);
        for (int j = 0; j < 2; ++j) {
            bmChartSeries line;
            line.colour = bmChartColour::Named(k == 0 ? "Blue" : "Red");
            line.vPoints = {{2000, 10, ""}};
            m.vSeries.push_back(line);
        }
    }
    return m;
}

}  // namespace

TEST(GraphSizeDialog, ChecksAndDefaults)
{
    app();
    dlgGraphSize notSet(dlgGraphSize::NOT_SET, dlgGraphSize::NOT_SET);
    if (const char* sDir = std::getenv("BM_SHOTS_DIR")) notSet.grab().save(QString(sDir) + "/graph_size.png");
    EXPECT_EQ("1024", notSet.GetWidthBox()->text().toStdString());
    EXPECT_EQ("768", notSet.GetHeightBox()->text().toStdString());
    EXPECT_EQ(5, notSet.GetWidthBox()->maxLength());
    EXPECT_EQ("Export Graph High Resolution Width", notSet.GetWidthBox()->accessibleName().toStdString());
    EXPECT_EQ("Export Graph High Resolution Height", notSet.GetHeightBox()->accessibleDescription().toStdString());

    // The limits are tested from both sides: 0 and 10001 are refused, 1 and 10000 accepted. Signs,
    // fractions and letters are refused too, while blanks around a number are tolerated.
    struct Case {
        const char* w;
        const char* h;
        bool bAccepted;
    } cases[] = {{"0", "768", false},     {"10001", "768", false}, {"1024", "0", false}, {"abc", "768", false},
                 {"-5", "768", false},    {"12.5", "768", false},  {"10000", "10000", true},
                 {" 2100 ", "1500", true}, {"1", "1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // A new prompter for each case keeps the warning count at 0 or 1, independent of the cases
        // before it.
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        dlgGraphSize d(2100, 1500);
        d.GetWidthBox()->setText(c.w);
        d.GetHeightBox()->setText(c.h);
        d.accept();
        EXPECT_EQ(c.bAccepted, d.result() == QDialog::Accepted);
        if (c.bAccepted) {
            EXPECT_EQ(dlgGraphSize::ParseSize(c.w), d.GetWidth());
            EXPECT_EQ(0u, prompter.Count());
        } else {
            ASSERT_EQ(1u, prompter.Count());
            EXPECT_EQ("Warning", prompter.Last().title.toStdString());
            EXPECT_EQ("High Resolution Graphs must have a width and height greater than zero and less than or equal "
                      "to 10000.",
                      prompter.Last().text.toStdString());
            EXPECT_EQ(2100, d.GetWidth());   // unchanged while the dialog stays open
        }
    }
}

TEST(DataPointLabelsDialog, PlaceholderRowsAndOk)
{
    app();
    bmChartModel m = twoModelChart();
    std::vector<std::vector<std::string>> labels = {{"first", "", ""}};
    dlgDataPointLabels d(&m, 2, &labels, 3);
    // Two models: each once, by its legend text cut before "Bendmark" (less five characters).
    ASSERT_EQ(2, d.GetSeriesBox()->count());
    // "Male - 1 Bendmark" has nine characters before "Bendmark"; less five, the four of "Male"
    // remain. "Female - 2 Bendmarks" gives eleven less five, the six of "Female".
    EXPECT_EQ("Male", d.GetSeriesBox()->itemText(0).toStdString());
    EXPECT_EQ("Female", d.GetSeriesBox()->itemText(1).toStdString());
    ASSERT_EQ(3, d.GetNumRows());
    // The dialog's second argument sets the decimals: with 2 the value 10.123 reads 10.12, and
    // with 0, further down, it reads 10.
    EXPECT_EQ("2000/10.12", d.GetPointLabel(0)->text().toStdString());
    EXPECT_EQ("2002/12.25", d.GetPointLabel(2)->text().toStdString());
    EXPECT_EQ("first", d.GetLabelBox(0)->text().toStdString());
    EXPECT_EQ("<No Label Set>", d.GetLabelBox(1)->text().toStdString());
    EXPECT_TRUE(dlgDataPointLabels::ShowsPlaceholder(d.GetLabelBox(1)));

    // Clicking into a placeholder clears it; leaving it blank brings it back.
    focusIn(d.GetLabelBox(1));
    EXPECT_EQ("", d.GetLabelBox(1)->text().toStdString());
    // Blanks alone count as no label, so leaving the box must restore the placeholder instead of
    // keeping three spaces.
    d.GetLabelBox(1)->setText("   ");
    focusOut(d.GetLabelBox(1));
    EXPECT_EQ("<No Label Set>", d.GetLabelBox(1)->text().toStdString());
    focusIn(d.GetLabelBox(2));
    d.GetLabelBox(2)->setText("peak");
    focusOut(d.GetLabelBox(2));
    if (const char* sDir = std::getenv("BM_SHOTS_DIR")) d.grab().save(QString(sDir) + "/data_point_labels.png");
    // Set without a focus event, so no placeholder comes back and accept() meets a truly empty
    // box; it must overwrite the earlier "first".
    d.GetLabelBox(0)->setText("");
    d.accept();
    EXPECT_EQ("", m.vSeries[0].vPoints[0].sLabel);
    EXPECT_EQ("", m.vSeries[0].vPoints[1].sLabel);   // the placeholder writes an empty label
    EXPECT_EQ("peak", m.vSeries[0].vPoints[2].sLabel);
    // The caller's label list is updated along with the chart's points, and row 1's placeholder
    // text must reach neither.
    EXPECT_EQ((std::vector<std::string>{"", "", "peak"}), labels[0]);

    // One model only: the drop-down is hidden and reads "Observed"; the help hook gets page 15.
    bmChartModel one = twoModelChart();
    // Keeps the first model's three series, the observed one and its two segments.
    one.vSeries.resize(3);
    dlgDataPointLabels d1(&one, 0, &labels, 3);
    EXPECT_EQ(1, d1.GetSeriesBox()->count());
    EXPECT_EQ("Observed", d1.GetSeriesBox()->itemText(0).toStdString());
    EXPECT_TRUE(d1.GetSeriesBox()->isHidden());
    EXPECT_EQ("2000/10", d1.GetPointLabel(0)->text().toStdString());
    int iPage = -1;
    d1.SetHelpHook([&](int p) { iPage = p; });
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&d1, &f1);
    EXPECT_EQ(15, iPage);
}

TEST(LineColorsDialog, OneRowPerCohortPreselected)
{
    app();
    bmChartModel m = twoModelChart();
    // Three entries, the first two of the same cohort: two rows.
    std::vector<MultiView_Cohort_Storage> list;
    // The cohort is the first argument: 0, 0 and 4.
    for (int c : {0, 0, 4}) list.emplace_back(c, 1, "", "", "", "", c, 0);
    bmChartModel chart;
    // m = 1 bendmark: 3 series per entry; entry 2's observed series is series 6.
    for (int e = 0; e < 3; ++e)
        for (int k = 0; k < 3; ++k) {
            bmChartSeries s = m.vSeries[static_cast<size_t>(k)];
            s.sLegendText = k == 0 ? "Entry " + std::to_string(e) : "";
            // Entry 2 gets its own colour, so a row that read the wrong entry's series would show
            // Blue instead of Crimson.
            s.colour = bmChartColour::Named(e == 2 ? "Crimson" : "Blue");
            chart.vSeries.push_back(s);
        }
    dlgSelectGraphLineColors d(chart, 1, list);
    if (const char* sDir = std::getenv("BM_SHOTS_DIR")) d.grab().save(QString(sDir) + "/line_colors.png");
    ASSERT_EQ(2, d.GetNumRows());
    EXPECT_EQ("Entry 0", d.GetRowLabel(0)->text().toStdString());
    // The second row belongs to entry 2, not entry 1, since entry 1 repeats cohort 0. Rows
    // therefore can't be used as entry indexes.
    EXPECT_EQ("Entry 2", d.GetRowLabel(1)->text().toStdString());
    EXPECT_EQ(107, d.GetRowCombo(0)->count());
    EXPECT_EQ("Blue", d.GetRowCombo(0)->currentText().toStdString());
    EXPECT_EQ("Crimson", d.GetRowCombo(1)->currentText().toStdString());
    EXPECT_EQ(25, d.GetRowLabel(1)->y() - d.GetRowLabel(0)->y());
    d.GetRowCombo(0)->setCurrentIndex(2);
    d.accept();
    // The list holds one colour index per row: 2 is the choice just made, 38 the preselected
    // Crimson that nobody touched.
    EXPECT_EQ((std::vector<int>{2, 38}), d.GetColorIndexList());   // Red, Crimson
}

TEST(OutputNumberBoxes, GraphSizeDialog)
{
    bm_test::QtApp<QApplication>();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    dlgGraphSize d(2100, 1500);
    d.show();
    const std::vector<QLineEdit*> boxes = number_box_test::NumberBoxes(&d);
    ASSERT_EQ(boxes.size(), 2u);
    // Both boxes share one prompter, so the check on its last message has to come before the
    // second box is exercised.
    number_box_test::ExpectWholeNumberBox(prompter, boxes[0], boxes[0]->accessibleName());
    EXPECT_TRUE(prompter.Last().text.startsWith("Export Graph High Resolution"));
    number_box_test::ExpectWholeNumberBox(prompter, boxes[1], boxes[1]->accessibleName());
}
