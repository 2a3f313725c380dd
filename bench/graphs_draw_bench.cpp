// Drawing one cohort's bendmark graph into a 1399 x 800 image (and encoding it as PNG).
#include "graphs/bmGraphImageWriter.h"
#include "presentation/bmGraphRules.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// A cohort of 40 years with three bendmarks, labelled, with its legend and footnote: the
// chart a person sees for a long series.
bmChartModel cohortChart()
{
    bmChartModel m;
    m.iWidth = 1399;
    m.iHeight = 800;
    m.title.sText = "Scotland: Colorectal, Male\n3 Bendmarks";
    m.footnote.sText = "* Indicates that the Annual Percent Change (APC) is significantly different from zero at the "
                       "alpha = 0.05 level.";
    m.xAxis.sTitle = "Year";
    // The points run from 1975 to 2014, so the axis leaves one year free at either end.
    m.xAxis.dMinimum = 1974;
    m.xAxis.dMaximum = 2015;
    m.xAxis.dInterval = 4;
    m.yAxis.sTitle = "Rate per 100,000";
    m.yAxis.dMinimum = 20;
    m.yAxis.dMaximum = 80;
    m.yAxis.dInterval = 5;
    bmChartSeries obs;
    obs.eKind = bmChartSeries::POINTS;
    obs.colour = bmChartColour::Named("DarkRed");
    obs.eMarker = bmMarkerKind::Square;
    obs.dMarkerSize = 6;
    obs.sLegendText = "Observed";
    const double bendmarks[] = {1985, 1996, 2006};
    // Three bendmarks split the series into four segments.
    std::vector<bmChartSeries> segments(4);
    for (int k = 0; k < 4; ++k) {
        segments[k].colour = bmChartColour::Named(bmGraphRules::ColourName(k));
        segments[k].sLegendText = "Segment " + std::to_string(k) + " APC = 1.25*";
    }
    int iSeg = 0;
    for (int i = 0; i < 40; ++i) {
        double x = 1975 + i;
        // The remainder term cycles through 0, 1.2, 2.4, 0.6 and 1.8, a repeatable scatter whose
        // mean is 1.2. That is why the segment lines below are raised by 1.2.
        double y = 30 + 0.8 * i + ((i * 7) % 5) * 0.6;
        obs.vPoints.push_back({x, y, ""});
        segments[iSeg].vPoints.push_back({x, 30 + 0.8 * i + 1.2, ""});
        // The test on iSeg comes first and keeps the array read in bounds after the last bendmark.
        // Comparing doubles with == works because whole years are exact. The bendmark's point goes
        // into both neighbouring segments so that the lines meet: in 1985 (i = 10) both get y =
        // 39.2, and the second copy carries the label.
        if (iSeg < 3 && x == bendmarks[iSeg]) {
            ++iSeg;
            segments[iSeg].vPoints.push_back({x, 30 + 0.8 * i + 1.2, "Bendmark " + std::to_string(iSeg) + ":  " +
                                                                         std::to_string(static_cast<int>(x))});
        }
    }
    m.vSeries.push_back(obs);
    for (auto& s : segments) m.vSeries.push_back(s);
    return m;
}

// QGuiApplication keeps references to argc and argv, so they must be static. The platform has to
// be set before construction, and the final 0 keeps a value already in the environment. The object
// is never deleted, so no Qt teardown runs at exit.
QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "graphs_draw_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication* p = new QGuiApplication(argc, argv);
    return *p;
}

void BM_DrawCohortGraph1399x800(benchmark::State& state)
{
    app();
    bmChartModel m = cohortChart();
    for (auto _ : state) {
        QImage img = bmGraphImageWriter::Render(m, 1399, 800);
        // constBits() reads the pixels without detaching, so no copy of the image enters the
        // timing.
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_DrawCohortGraph1399x800)->Unit(benchmark::kMillisecond);

void BM_DrawAndEncodePng1399x800(benchmark::State& state)
{
    app();
    bmChartModel m = cohortChart();
    for (auto _ : state) {
        QImage img = bmGraphImageWriter::Render(m, 1399, 800);
        QByteArray bytes;
        // The buffer writes into bytes, which must therefore be declared first and outlive it.
        // Both are new in each iteration, so every encoding starts from an empty array.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.write(img);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_DrawAndEncodePng1399x800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
