// bmGraphImageWriter: renders a chart model into an image of a given size and saves it as bmp, jpg, png or tiff at 96 dpi.
#pragma once

#include "presentation/bmChartModel.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <string>

class bmGraphImageWriter {
public:
    // The size limits of a graph image, those of the graph-size dialog.
    static constexpr int MIN_SIZE = 1;
    static constexpr int MAX_SIZE = 10000;
    static constexpr int DOTS_PER_INCH = 96;

    // Refuses a size outside 1..10000 in either direction with the graph-size message.
    static void CheckSize(int iWidth, int iHeight);
    // The image kind of a file name by its ending in lower case: "bmp", "jpg", "png",
    // "tiff"; anything else raises "Invalid graph file type: <name>!".
    static std::string FormatOfFileName(const std::string& sFileName);
    // Raises a clear error when the format is not among those the image writer can write
    // (for tiff: Qt's image-format plugins are missing).
    static void CheckFormatAvailable(const std::string& sFormat, const QList<QByteArray>& vSupported);

    // A white image of that size at 96 dpi with the chart drawn over it. An image that
    // cannot be allocated raises an error naming its size.
    static QImage Render(const bmChartModel& model, int iWidth, int iHeight);
    // Renders and saves; the file is written through a temporary file in its folder and
    // only replaces an existing one when complete. Any failure raises an error.
    static void Write(const bmChartModel& model, const std::string& sFileName, int iWidth, int iHeight);
    static void WriteImage(const QImage& image, const std::string& sFileName);
};
