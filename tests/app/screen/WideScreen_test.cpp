// The per-file window's opening size on a 1600 x 1000 screen, wide enough for the session
// editor: the content area holds the content's width, the window the default height.
#include "WindowSizeSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace window_size_test;

TEST(WindowOnAWideScreen, TheScreenIsTheOneConfigured) { EXPECT_EQ(Available(), QSize(1600, 1000)); }

TEST(WindowOnAWideScreen, ASessionAndARunsOutputOpenAsWideAsTheirContent)
{
    SizingShell shell;
    struct Case {
        StartType kind;
        int width;
        QSize minimum;
    };
    const Case cases[] = {
        {START_SESSION, 1035, {949, 741}},
        {START_RETRIEVED_SESSION, 1035, {949, 741}},
        {START_OUTPUT_RUN, 1300, {1114, 741}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const auto w = shell.Open(c.kind, QSize(c.width, 902));
        EXPECT_EQ(ContentArea(*w)->width(), c.width);
        EXPECT_EQ(w->height(), frmMain::DEFAULT_HEIGHT);
        EXPECT_EQ(w->minimumSize(), c.minimum);
    }
}

TEST(WindowOnAWideScreen, AStartPageAndASavedOutputKeepTheirDefaultWidth)
{
    SizingShell shell;
    EXPECT_EQ(shell.Open(START_PAGE, QSize(1400, 902))->size(), QSize(949, 741));
    EXPECT_EQ(shell.Open(START_OUTPUT_FILE, QSize(1400, 902))->size(), QSize(1114, 741));
}

TEST(WindowOnAWideScreen, AContentWiderThanTheScreenGetsTheScreensWidth)
{
    SizingShell shell;
    EXPECT_EQ(shell.Open(START_SESSION, QSize(2000, 902))->size(), QSize(1600, 741));
}

// The real editor: the window is as wide as the editor asks (plus the two 5-pixel edges),
// at least the minimum 949, and the editor fills the content area.
TEST(WindowOnAWideScreen, TheSampleSessionGetsTheEditorsWidth)
{
    SizingShell shell;
    frmStart* w = shell.OpenSample();
    ASSERT_NE(w, nullptr);
    QWidget* editor = w->GetFrmSession()->Widget();
    EXPECT_EQ(w->size(), QSize(std::max(949, editor->sizeHint().width() + 10), frmMain::DEFAULT_HEIGHT));
    EXPECT_EQ(editor->size(), ContentArea(*w)->size());
}

