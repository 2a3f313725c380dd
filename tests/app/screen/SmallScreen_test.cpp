// The per-file window's opening size on a 1000 x 700 screen, narrower than the session
// editor's window and lower than the default height: every window opens within the screen,
// and the content's scroll areas take over.
#include "WindowSizeSupport.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

using namespace window_size_test;

TEST(WindowOnASmallScreen, TheScreenIsTheOneConfigured) { EXPECT_EQ(Available(), QSize(1000, 700)); }

TEST(WindowOnASmallScreen, EveryKindOpensWithinTheScreen)
{
    SizingShell shell;
    struct Case {
        StartType kind;
        QSize size;
        QSize minimum;
    };
    const Case cases[] = {
        {START_PAGE, {949, 700}, {949, 700}},
        {START_SESSION, {1000, 700}, {949, 700}},
        {START_RETRIEVED_SESSION, {1000, 700}, {949, 700}},
        {START_OUTPUT_FILE, {1000, 700}, {1000, 700}},
        {START_OUTPUT_RUN, {1000, 700}, {1000, 700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const auto w = shell.Open(c.kind, QSize(1035, 902));
        EXPECT_EQ(w->size(), c.size);
        EXPECT_EQ(w->minimumSize(), c.minimum);
    }
}

TEST(WindowOnASmallScreen, TheSampleSessionScrollsInsideTheScreen)
{
    SizingShell shell;
    frmStart* w = shell.OpenSample();
    ASSERT_NE(w, nullptr);
    EXPECT_LE(w->width(), 1000);
    EXPECT_EQ(w->height(), 700);
    // The editor fills the content area; its Input File area scrolls rather than overflow.
    QWidget* editor = w->GetFrmSession()->Widget();
    EXPECT_EQ(editor->size(), ContentArea(*w)->size());
    auto* input = editor->findChild<QScrollArea*>(QStringLiteral("pnlInputFile"));
    ASSERT_NE(input, nullptr);
    EXPECT_GT(input->verticalScrollBar()->maximum(), 0);
}
