// Lays a render tree out on pages and paints them on any paged device
// (QPdfWriter, QPrinter): tables split between rows and repeat their header
// row and caption on every page they reach, and each page carries the footer
// line and "Page n of m".
#pragma once

#include "report/RenderTree.h"

#include <QPageSize>

class QPagedPaintDevice;

namespace Report {

class ReportRenderer {
public:
    explicit ReportRenderer(const RenderTree& tree) : m_tree(tree) {}

    // Sets the device's page size and margins, lays the report out and paints
    // it; returns the number of pages.
    int Render(QPagedPaintDevice& device, const QPageSize& pageSize) const;

    // The report as a PDF file with its fonts embedded; an existing file is
    // replaced only once the new one is complete.
    int WritePdf(const QString& path, const QPageSize& pageSize) const;

    // The font family the report prints in, loaded from the Debian font
    // package's files (fonts-dejavu-core) so that pages do not depend on the
    // fonts a machine happens to have.
    static QString FontFamily();

private:
    const RenderTree& m_tree;
};

}  // namespace Report
