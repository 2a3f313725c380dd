// The per-file window's opening size: as wide as its content plus its frame, the default
// height, never below its minimum and never larger than the screen's available area. The
// windows themselves on a wide and on a small screen: tests/app/screen.
#include "app/frmStart.h"

#include <gtest/gtest.h>

TEST(frmStartOpeningSize, ContentWidthDefaultHeightMinimumAndScreenAsATable)
{
    const QSize standard(947, 741);
    const QSize session(949, 741);
    const QSize output(1114, 741);
    struct Case {
        const char* what;
        int contentWidth;
        QSize minimum;
        QSize available;
        QSize size;
        QSize least;
    };
    const Case cases[] = {
        {"an editor 1035 wide: 1035 + the 10 of the frame", 1035, session, {1600, 1000}, {1045, 741}, session},
        {"a narrow editor keeps the minimum width", 900, session, {1600, 1000}, {949, 741}, session},
        {"a start page: the default width, raised to the minimum", 0, session, {1600, 1000}, {949, 741}, session},
        {"a saved output: the output minimum", 0, output, {1600, 1000}, {1114, 741}, output},
        {"a run's output 1200 wide", 1200, output, {1600, 1000}, {1210, 741}, output},
        {"exactly the screen's width", 1590, session, {1600, 1000}, {1600, 741}, session},
        {"one pixel wider than the screen", 1591, session, {1600, 1000}, {1600, 741}, session},
        {"a 1024 x 768 screen", 1035, session, {1024, 768}, {1024, 741}, session},
        {"a screen lower than the default height", 1035, session, {1280, 700}, {1045, 700}, {949, 700}},
        {"a screen smaller than the minimum", 1035, session, {800, 600}, {800, 600}, {800, 600}},
        {"an output on a screen narrower than its minimum", 0, output, {1024, 768}, {1024, 741}, {1024, 741}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const frmStart::OpeningSizes sizes = frmStart::OpeningSize(c.contentWidth, 10, standard, c.minimum, c.available);
        EXPECT_EQ(sizes.size, c.size);
        EXPECT_EQ(sizes.minimum, c.least);
    }
}
