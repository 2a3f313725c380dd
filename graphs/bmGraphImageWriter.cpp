// bmGraphImageWriter: renders a chart model into an image of a given size and saves it as bmp, jpg, png or tiff at 96 dpi.
#include "graphs/bmGraphImageWriter.h"

#include "foundation/BmException.h"
#include "graphs/bmChartPainter.h"

#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <cmath>

// Draws a chart model into an image in memory and then encodes that image to disk, two stages that
// can also be used separately. Write joins them: it derives the format from the file name,
// confirms that Qt can encode it, has Render draw the picture and hands the result to WriteImage.
// The functions are static and keep nothing between calls. Errors travel as BmException, and
// Render, WriteImage and Write each add their name to its call path before passing it on. The size
// limits are applied in Render, so WriteImage takes an image of whatever size it is given.
void bmGraphImageWriter::CheckSize(int iWidth, int iHeight)
{
    if (iWidth < MIN_SIZE || iWidth > MAX_SIZE || iHeight < MIN_SIZE || iHeight > MAX_SIZE)
        BmException::Generatef("High Resolution Graphs must have a width and height greater than zero and less than "
                               "or equal to 10000. (The size asked for is %d x %d pixels.)",
                               "bmGraphImageWriter", iWidth, iHeight);
}

// Works on a lower-cased copy, so "Plot.PNG" gives "png". The result also serves as the Qt format
// name in WriteImage; "jpeg" and "tif" endings are not accepted.
std::string bmGraphImageWriter::FormatOfFileName(const std::string& sFileName)
{
    std::string sLower = sFileName;
    std::transform(sLower.begin(), sLower.end(), sLower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* sExt : {"bmp", "jpg", "png", "tiff"}) {
        std::string sDot = std::string(".") + sExt;
        // The strict comparison needs at least one character before the dot: ".png" alone has 4
        // characters, not more than 4, and ends in the error below.
        if (sLower.size() > sDot.size() && sLower.compare(sLower.size() - sDot.size(), sDot.size(), sDot) == 0)
            return sExt;
    }
    BmException::Generatef("Invalid graph file type: %s!", "bmGraphImageWriter", sFileName.c_str());
}

void bmGraphImageWriter::CheckFormatAvailable(const std::string& sFormat, const QList<QByteArray>& vSupported)
{
    // The match is exact, so the format has to be in lower case, as FormatOfFileName returns it.
    QByteArray b = QByteArray::fromStdString(sFormat);
    if (vSupported.contains(b)) return;
    if (sFormat == "tiff")
        BmException::Generate("The graph image format \"tiff\" cannot be written: Qt's TIFF image plugin is missing "
                              "(Debian package qt6-image-formats-plugins).",
                              "bmGraphImageWriter");
    BmException::Generatef("The graph image format \"%s\" cannot be written: no image plugin for it is installed.",
                           "bmGraphImageWriter", sFormat.c_str());
}

QImage bmGraphImageWriter::Render(const bmChartModel& model, int iWidth, int iHeight)
try {
    CheckSize(iWidth, iHeight);
    QImage image(iWidth, iHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        BmException::Generatef("The graph image of %d x %d pixels could not be allocated.", "bmGraphImageWriter",
                               iWidth, iHeight);
    // 96 dots per inch, so that a point is 4/3 of a pixel on every image.
    int iDotsPerMeter = static_cast<int>(std::lround(DOTS_PER_INCH / 0.0254));
    // 96 / 0.0254 is 3779.53, stored as 3780 because Qt keeps whole dots per metre. This is set
    // before the painter exists, since text sized in points depends on it.
    image.setDotsPerMeterX(iDotsPerMeter);
    image.setDotsPerMeterY(iDotsPerMeter);
    // A new QImage has uninitialised pixels, so the background must be filled before anything is
    // painted.
    image.fill(Qt::white);
    QPainter painter(&image);
    bmChartPainter::Paint(painter, QRectF(0, 0, iWidth, iHeight), model);
    // Ends the painting explicitly, so that no painter is active on the image when it is returned.
    painter.end();
    return image;
} catch (BmException& e) {
    e.AddCallpath("Render()", "bmGraphImageWriter");
    throw;
}

void bmGraphImageWriter::WriteImage(const QImage& image, const std::string& sFileName)
try {
    std::string sFormat = FormatOfFileName(sFileName);
    CheckFormatAvailable(sFormat, QImageWriter::supportedImageFormats());
    QSaveFile file(QString::fromStdString(sFileName));
    if (!file.open(QIODevice::WriteOnly))
        BmException::Generatef("The graph image \"%s\" could not be created: %s", "bmGraphImageWriter",
                               sFileName.c_str(), file.errorString().toStdString().c_str());
    QImageWriter writer(&file, QByteArray::fromStdString(sFormat));
    // Bitmaps and JPEG carry no alpha: the chart is drawn on white anyway.
    QImage out = (sFormat == "bmp" || sFormat == "jpg") ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (sFormat == "jpg") writer.setQuality(95);
    if (!writer.write(out)) {
        // Discards the partly encoded data; a file already present under this name stays as it
        // was.
        file.cancelWriting();
        BmException::Generatef("The graph image \"%s\" could not be written: %s", "bmGraphImageWriter",
                               sFileName.c_str(), writer.errorString().toStdString().c_str());
    }
    // The finished file takes its final name only here, so a failure at this last step must be
    // reported too.
    if (!file.commit())
        BmException::Generatef("The graph image \"%s\" could not be saved: %s", "bmGraphImageWriter",
                               sFileName.c_str(), file.errorString().toStdString().c_str());
} catch (BmException& e) {
    e.AddCallpath("WriteImage()", "bmGraphImageWriter");
    throw;
}

void bmGraphImageWriter::Write(const bmChartModel& model, const std::string& sFileName, int iWidth, int iHeight)
try {
    // The format is checked before the drawing, so a missing plugin costs no rendering.
    CheckFormatAvailable(FormatOfFileName(sFileName), QImageWriter::supportedImageFormats());
    WriteImage(Render(model, iWidth, iHeight), sFileName);
} catch (BmException& e) {
    e.AddCallpath("Write()", "bmGraphImageWriter");
    throw;
}
