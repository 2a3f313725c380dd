// Tests of the graph images: four formats at four sizes, resolution, probe pixels, bad sizes and formats.
#include "foundation/BmException.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "graphs/bmChartPainter.h"
#include "graphs/bmGraphImageWriter.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Qt Gui needs an application object for fonts; one for the whole test program.
QGuiApplication& app() { return bm_test::QtApp<QGuiApplication>(); }

// A chart with one observed point series (red squares) and one blue line; no legend so
// that the probes are not covered.
bmChartModel probeChart(int w, int h)
{
    bmChartModel m;
    m.iWidth = w;
    m.iHeight = h;
    m.title.sText = "Probe";
    m.xAxis.dMinimum = 0, m.xAxis.dMaximum = 10, m.xAxis.dInterval = 1;
    m.yAxis.dMinimum = 0, m.yAxis.dMaximum = 10, m.yAxis.dInterval = 1;
    m.legend.bVisible = false;
    bmChartSeries obs;
    obs.eKind = bmChartSeries::POINTS;
    obs.colour = bmChartColour::Named("Red");
    obs.eMarker = bmMarkerKind::Square;
    obs.dMarkerSize = 12;
    obs.vPoints = {{2, 8, ""}};
    bmChartSeries line;
    line.colour = bmChartColour::Named("Blue");
    line.dLineWidth = 5;
    line.vPoints = {{0, 2, ""}, {10, 2, ""}};
    m.vSeries = {obs, line};
    return m;
}

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
bool isBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }
bool isWhite(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }

}  // namespace

TEST(GraphImageWriter, FourFormatsAtFourSizes)
{
    // The application object has to exist before the first painter asks for a font.
    app();
    bm_test::TempDir dir;
    const struct {
        int w, h;
    } sizes[] = {{765, 431}, {1399, 800}, {2000, 1000}, {2100, 1500}};
    const char* formats[] = {"bmp", "jpg", "png", "tiff"};
    for (auto s : sizes) {
        // The model carries the image size as well, so it is built anew for each size and shared
        // by the four formats.
        bmChartModel m = probeChart(s.w, s.h);
        for (const char* f : formats) {
            SCOPED_TRACE(testing::Message() << f << " " << s.w << "x" << s.h);
            // The width is enough to tell the files apart, as no two sizes share one: the first is
            // g.765.bmp.
            std::string path = dir.Path() + "/g." + std::to_string(s.w) + "." + f;
            bmGraphImageWriter::Write(m, path, s.w, s.h);
            QImageReader reader(QString::fromStdString(path));
            // The extension jpg is reported by Qt's reader as "jpeg"; the other three names match.
            // Comparing with a std::string compares the text and not the pointers.
            EXPECT_EQ(QByteArray(f == std::string("jpg") ? "jpeg" : f), reader.format());
            QImage img = reader.read();
            // A null image has no pixels to probe, so the test stops here rather than going on to
            // the checks below.
            ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(s.w, img.width());
            EXPECT_EQ(s.h, img.height());
            // 96 dots per inch = 3779.5 dots per metre, stored rounded by each format.
            EXPECT_NEAR(3780, img.dotsPerMeterX(), 2);
            EXPECT_NEAR(3780, img.dotsPerMeterY(), 2);

            // Probe pixels where the marker and the line must be, and a corner that is white.
            QImage scratch(s.w, s.h, QImage::Format_ARGB32);
            // Text given in points takes its pixel size from the device's resolution, and the plot
            // area depends on the text. The scratch image therefore gets the resolution of the
            // written file, or the computed positions could miss the drawn ones.
            scratch.setDotsPerMeterX(3780);
            scratch.setDotsPerMeterY(3780);
            QPainter painter(&scratch);
            bmChartPainter::Layout L = bmChartPainter::ComputeLayout(painter, QRectF(0, 0, s.w, s.h), m);
            painter.end();
            QPointF marker, line;
            // The marker is probed at its own point (2, 8). The line runs level at y = 2 from x =
            // 0 to 10, so (5, 2) is its middle, far from both the marker and the axes' ends.
            ASSERT_TRUE(bmChartPainter::MapPoint(L, m, 2, 8, &marker));
            ASSERT_TRUE(bmChartPainter::MapPoint(L, m, 5, 2, &line));
            EXPECT_TRUE(isRed(img.pixel(marker.toPoint()))) << std::hex << img.pixel(marker.toPoint());
            EXPECT_TRUE(isBlue(img.pixel(line.toPoint()))) << std::hex << img.pixel(line.toPoint());
            // The last pixel is (w - 1, h - 1); one step further in lies in the outer margin,
            // which nothing is drawn on.
            EXPECT_TRUE(isWhite(img.pixel(s.w - 2, s.h - 2)));
        }
    }
}

// Draws every marker code on its own white canvas with the same centre, size and colour, so a
// difference between two images can only come from the shape.
TEST(GraphImageWriter, MarkerKindsAreDrawnDistinctly)
{
    app();
    // Each kind covers its own set of pixels; None covers none.
    std::vector<QImage> images;
    // The codes are cast from plain numbers, so this range has to follow the enumeration: 0 is
    // None and 1 to 9 are the shapes.
    for (int k = 0; k <= 9; ++k) {
        QImage img(40, 40, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        bmChartPainter::DrawMarker(p, static_cast<bmMarkerKind>(k), QPointF(20, 20), 16, Qt::black);
        p.end();
        images.push_back(img);
    }
    // The alpha byte is masked out and set to opaque, so only the colour is compared with white.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_EQ(qRgb(255, 255, 255), (images[0].pixel(x, y) & 0xFFFFFF) | 0xFF000000);
    // Starts at 1 to leave None out; the nine shapes give 36 pairs.
    for (size_t a = 1; a < images.size(); ++a)
        for (size_t b = a + 1; b < images.size(); ++b) EXPECT_NE(images[a], images[b]) << a << " " << b;
}

// Every refusal is a BmException whose text is checked, since the message is what tells the user
// which value was wrong.
TEST(GraphImageWriter, BadSizesAndFormatsAreRefused)
{
    app();
    bm_test::TempDir dir;
    bmChartModel m = probeChart(100, 100);
    // Each case breaks one side only and keeps the other valid, so width and height are both shown
    // to be checked. 10001 is the first value above the limit and 0 the last one below the valid
    // range.
    const struct {
        int w, h;
    } bad[] = {{0, 768}, {10001, 768}, {1024, 0}, {1024, -5}, {1024, 10001}};
    for (auto s : bad) {
        try {
            bmGraphImageWriter::Write(m, dir.Path() + "/x.png", s.w, s.h);
            // Records the failure without leaving the loop, so the remaining sizes are still
            // tried.
            ADD_FAILURE() << "size accepted " << s.w << "x" << s.h;
        } catch (const BmException& e) {
            std::string msg = e.GetErrorMessage();
            EXPECT_NE(std::string::npos, msg.find("High Resolution Graphs must have a width and height greater than "
                                                  "zero and less than or equal to 10000."));
            // The message must also repeat the refused values, for example "0 x 768".
            EXPECT_NE(std::string::npos, msg.find(std::to_string(s.w) + " x " + std::to_string(s.h))) << msg;
        }
    }
    // All the sizes used the same path, so one check shows that none of the refused calls left a
    // file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x.png"));

    try {
        // The size is valid here, so the extension is the only reason left to refuse.
        bmGraphImageWriter::Write(m, dir.Path() + "/x.gif", 100, 100);
        ADD_FAILURE() << "gif accepted";
    } catch (const BmException& e) {
        EXPECT_EQ("Invalid graph file type: " + dir.Path() + "/x.gif!", std::string(e.GetErrorMessage()));
    }
    // The format is the text after the last dot in lower case: "a.Export.Graph.TIFF" gives "tiff"
    // in spite of its inner dots.
    EXPECT_EQ("tiff", bmGraphImageWriter::FormatOfFileName("a.Export.Graph.TIFF"));
    EXPECT_EQ("jpg", bmGraphImageWriter::FormatOfFileName("a.jpg"));

    // A writer without the TIFF plugin: a clear error naming the format and the package.
    QList<QByteArray> withoutTiff = {"bmp", "jpg", "png"};
    try {
        // The list of formats is passed in, so a missing plugin can be tested on a machine that
        // has it.
        bmGraphImageWriter::CheckFormatAvailable("tiff", withoutTiff);
        ADD_FAILURE() << "missing tiff plugin not reported";
    } catch (const BmException& e) {
        std::string msg = e.GetErrorMessage();
        EXPECT_NE(std::string::npos, msg.find("\"tiff\"")) << msg;
        EXPECT_NE(std::string::npos, msg.find("qt6-image-formats-plugins")) << msg;
    }
    EXPECT_NO_THROW(bmGraphImageWriter::CheckFormatAvailable("png", withoutTiff));
    // The real plugin must be installed where the tests run, because the first test writes TIFF
    // files.
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains("tiff"));
}

TEST(GraphImageWriter, AFailedWriteKeepsTheOldFile)
{
    app();
    bm_test::TempDir dir;
    std::string path = dir.Path() + "/keep.png";
    bmGraphImageWriter::Write(probeChart(50, 50), path, 50, 50);
    auto size = std::filesystem::file_size(path);
    bmChartModel bad = probeChart(50, 50);
    // The unknown colour name makes the write fail over the chart's content, with a valid size,
    // format and folder.
    bad.vSeries[0].colour = bmChartColour::Named("NoSuchColour");
    // The failed write asks for 80 x 80, so a replaced file would show in the width read back
    // below, which must still be 50.
    EXPECT_THROW(bmGraphImageWriter::Write(bad, path, 80, 80), BmException);
    EXPECT_EQ(size, std::filesystem::file_size(path));
    QImage img(QString::fromStdString(path));
    EXPECT_EQ(50, img.width());
    // A folder that does not exist: an error, never a silent skip.
    EXPECT_THROW(bmGraphImageWriter::Write(probeChart(50, 50), dir.Path() + "/missing/a.png", 50, 50), BmException);
}
