// Pagination and painting of a render tree.
#include "report/ReportRenderer.h"

#include "foundation/BmException.h"
#include "report/detail/ReportErrors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <functional>
#include <mutex>

namespace Report {

using detail::Fail;

// Turns a render tree into printed pages in two passes. Layout walks the nodes, measures the texts
// with the target device's font metrics and records drawing operations page by page, while a
// cursor moves down the page. Render then replays those operations with a painter. Footers are
// added after the walk because they show the page total. WritePdf runs Render on a PDF writer
// whose file is committed only after painting. Resolution, page size and margins must be set
// before the layout, since positions are in device pixels. FontFamily registers the fonts once and
// names the family used for measuring and painting.
QString ReportRenderer::FontFamily()
{
    static QString family;
    static std::once_flag once;
    // Registration runs once per process, even when several threads ask at the same time; later
    // calls only read the stored family.
    std::call_once(once, [] {
        const char* const files[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
        for (const char* file : files) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            // addApplicationFont gives -1 for a file it cannot load. The first file that loads
            // names the family, and the second adds its face to it.
            if (id >= 0 && family.isEmpty())
                family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
    });
    // This check stands outside the once block, so every call raises the error while no family is
    // known, not just the first one.
    if (family.isEmpty())
        Fail(QStringLiteral("The report font \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" cannot be loaded; "
                            "it comes with the package fonts-dejavu-core"),
             "FontFamily()");
    return family;
}

namespace {

// Sizes in points and millimetres, turned into device pixels by Metrics.
constexpr double kMarginMm = 15.0;
constexpr double kTitlePt = 14.0, kCohortPt = 12.0, kCaptionPt = 10.0, kTextPt = 9.0, kNotePt = 8.0;
// Table() starts at 8 pt and goes down by 0.5 to 6.5 pt, so four sizes are tried before a table is
// split.
constexpr double kTablePt = 8.0, kSmallestTablePt = 6.5, kFooterPt = 7.5;
// A column is as wide as its text plus 1.2 mm padding on both sides plus 0.4 mm slack, 2.8 mm more
// than the text itself.
constexpr double kCellPadMm = 1.2, kCellVPadMm = 0.45, kSlackMm = 0.4;

// One recorded drawing step. Text uses rect, font, flags, text and color; FillRect uses rect and
// color; Picture uses rect and image. For Line the rect is no box: its top left and bottom right
// corners are the two end points.
struct DrawOp {
    enum Kind { Text, FillRect, Line, Picture };
    Kind kind = Text;
    QRectF rect;
    QFont font;
    int flags = 0;
    QString text;
    QColor color = Qt::black;
    QImage image;
};

// The operations are painted in the order they were added, so a background must be put before the
// text that stands on it.
struct Page {
    std::vector<DrawOp> ops;
};

// Places nodes from top to bottom. m_y is the next free position on the last page, and all placing
// methods move it on. Call Node() for the content first and Finish() once at the end, because
// Finish() gives the pages away.
class Layout {
public:
    Layout(QPaintDevice& device, const QSizeF& content)
        : m_device(device), m_width(content.width()), m_family(ReportRenderer::FontFamily())
    {
        // Font() reads m_family, which the initializer list has already set. Two footer lines are
        // held back, and m_bottom is the limit that content must keep to.
        m_footerHeight = Line(Font(kFooterPt)) * 2.0;
        m_bottom = content.height() - m_footerHeight;
        // Put() writes to the last page, so one must exist from the start. An empty report
        // therefore still gives one page with its footer.
        m_pages.emplace_back();
    }

    void Node(const RenderNode& n);
    std::vector<Page> Finish(const QString& footer);

private:
    // 25.4 mm are an inch: at 600 dpi, 15 mm become 15 * 600 / 25.4, about 354 pixels.
    double Px(double mm) const { return mm * m_device.logicalDpiY() / 25.4; }
    QFont Font(double pt, bool bold = false) const
    {
        QFont f(m_family);
        f.setPointSizeF(pt);
        f.setBold(bold);
        // No ligatures: text copied or searched in the PDF reads as typed.
        f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferNoShaping));
        return f;
    }
    double Line(const QFont& f) const { return QFontMetricsF(f, &m_device).lineSpacing(); }
    double TextHeight(const QFont& f, const QString& s, double width, int flags = Qt::TextWordWrap) const
    {
        // The box is practically endless in height, so the result depends only on the width and
        // the wrapping flags. The metrics are taken for the device so that the height matches what
        // is painted there.
        return QFontMetricsF(f, &m_device).boundingRect(QRectF(0, 0, width, 1e9), flags, s).height();
    }
    double TextWidth(const QFont& f, const QString& s) const
    {
        double w = 0;
        // horizontalAdvance measures a string as a single line, so each line is measured alone and
        // the widest one counts.
        for (const QString& line : s.split('\n'))
            w = std::max(w, QFontMetricsF(f, &m_device).horizontalAdvance(line));
        return w;
    }
    double LongestWord(const QFont& f, const QString& s) const
    {
        double w = 0;
        // The narrowest width at which word wrapping need not break inside a word; empty or blank
        // text gives 0.
        for (const QString& word : s.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            w = std::max(w, QFontMetricsF(f, &m_device).horizontalAdvance(word));
        return w;
    }
    void NewPage()
    {
        m_pages.emplace_back();
        m_y = 0;
    }
    // At the top of a page everything counts as fitting: a block taller than a page would fit no
    // better on the next one, and moving it would only leave an empty page.
    bool Fits(double h) const { return m_y + h <= m_bottom || m_y == 0; }
    void EnsureRoom(double h)
    {
        if (!Fits(h))
            NewPage();
    }
    void Put(DrawOp op) { m_pages.back().ops.push_back(std::move(op)); }
    void PutText(const QRectF& r, const QFont& f, const QString& s, int flags, QColor color = Qt::black)
    {
        DrawOp op;
        op.kind = DrawOp::Text;
        op.rect = r;
        op.font = f;
        op.flags = flags;
        op.text = s;
        op.color = color;
        Put(std::move(op));
    }
    void PutLine(double x1, double y1, double x2, double y2, QColor color)
    {
        DrawOp op;
        op.kind = DrawOp::Line;
        op.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        op.color = color;
        Put(std::move(op));
    }
    // A paragraph of plain text; keepWith asks for that much room below it too.
    void Paragraph(const QString& s, const QFont& f, double spaceAfter, double keepWith = 0, QColor color = Qt::black)
    {
        const double h = TextHeight(f, s, m_width);
        // keepWith only influences the page change. The cursor moves by the text height and
        // spaceAfter, so whatever follows uses the room that was asked for.
        EnsureRoom(h + keepWith);
        PutText(QRectF(0, m_y, m_width, h), f, s, Qt::TextWordWrap | Qt::AlignLeft, color);
        m_y += h + spaceAfter;
    }
    void Table(const RenderNode& n);
    bool FitColumns(const RenderNode& n, const std::vector<bool>& numeric, double pt, std::vector<double>& widths) const;
    void DrawTable(const RenderNode& n, const std::vector<bool>& numeric, const std::vector<double>& widths, double pt,
                   bool wrapAnywhere);
    void Picture(const RenderNode& n);

    QPaintDevice& m_device;
    double m_width;
    double m_bottom = 0;
    double m_footerHeight = 0;
    double m_y = 0;
    QString m_family;
    std::vector<Page> m_pages;
};

// Accepts an optional < or >, a sign, a decimal point or comma, an exponent and one trailing * or
// ^, such as "12", "< 0.001", "1.5e-3" or "0.04*". Texts such as "5%" or "n/a" do not match and
// make their column a text column.
bool LooksNumeric(const QString& s)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([<>]\\s*)?[-+]?(\\d+[.,]?\\d*|[.,]\\d+)([eE][-+]?\\d+)?[*^]?\\s*$"));
    return number.match(s).hasMatch();
}

void Layout::Node(const RenderNode& n)
{
    switch (n.kind) {
    case RenderNode::Section:
        // A section draws nothing itself; its children are placed in order on the same running
        // page.
        for (const RenderNode& c : n.children)
            Node(c);
        break;
    case RenderNode::Heading:
        if (n.level <= 1) {
            // Three text lines are kept with the title, and four with the lower headings, so that
            // a heading does not stand alone at the foot of a page.
            Paragraph(n.text, Font(kTitlePt, true), Px(1.5), Line(Font(kTextPt)) * 3);
        } else {
            const QFont f = Font(n.level == 2 ? kCohortPt : kCaptionPt, true);
            // The gap above a heading is left out at the top of a page. Adding it there would also
            // make m_y nonzero and so switch off the top-of-page rule in Fits().
            if (m_y > 0)
                m_y += Px(3);
            Paragraph(n.text, f, Px(0.8), Line(Font(kTextPt)) * 4);
            if (n.level == 2) {
                PutLine(0, m_y, m_width, m_y, QColor(90, 90, 90));
                m_y += Px(1.5);
            }
        }
        break;
    case RenderNode::Text:
        Paragraph(n.text, Font(kTextPt), Px(1.0));
        break;
    case RenderNode::Note:
        Paragraph(n.text, Font(kNotePt), Px(1.0), 0, QColor(40, 40, 40));
        break;
    case RenderNode::PageBreak:
        // A break at the top of a page does nothing, so two breaks in a row, or one right after an
        // automatic page change, leave no empty page.
        if (m_y > 0)
            NewPage();
        break;
    case RenderNode::Table:
        Table(n);
        break;
    case RenderNode::Image:
        Picture(n);
        break;
    }
}

void Layout::Picture(const RenderNode& n)
{
    QImage image;
    if (!image.loadFromData(n.image))
        Fail(QStringLiteral("A graph picture of the report (%1 bytes) is not a readable image").arg(n.image.size()),
             "Picture()");
    // A picture is at most 170 mm wide and never wider than the content; the height follows from
    // its proportions. An image of 800 by 600 pixels at 170 mm becomes 127.5 mm high.
    const double width = std::min(m_width, Px(170));
    const double height = width * image.height() / std::max(1, image.width());
    // The gap comes before the room check, so it vanishes when the picture moves to a new page.
    m_y += Px(2);
    EnsureRoom(height);
    DrawOp op;
    op.kind = DrawOp::Picture;
    op.rect = QRectF(0, m_y, width, height);
    op.image = image;
    Put(std::move(op));
    m_y += height + Px(1);
    for (const QString& c : n.captions)
        Paragraph(c, Font(kNotePt), Px(0.5));
    m_y += Px(2);
}

// Column widths for a table at a font size: the natural widths when they
// fit, else between each column's widest cell (headers wrapped) and its
// longest word. False when even the words do not fit.
bool Layout::FitColumns(const RenderNode& n, const std::vector<bool>& numeric, double pt,
                        std::vector<double>& widths) const
{
    const std::size_t cols = numeric.size();
    const QFont font = Font(pt), bold = Font(pt, true);
    const double pad = Px(kCellPadMm), slack = Px(kSlackMm);
    std::vector<double> natural(cols, 0), cells(cols, 0), least(cols, 0);
    for (std::size_t c = 0; c < cols; ++c) {
        double cellWide = 0, cellWord = 0, headWide = 0, headWord = 0;
        if (!n.header.isEmpty()) {
            headWide = TextWidth(bold, n.header[static_cast<int>(c)]);
            headWord = LongestWord(bold, n.header[static_cast<int>(c)]);
        }
        for (const QStringList& r : n.rows) {
            const QString cell = r.value(static_cast<int>(c));
            // Without a header row the first column holds the row labels and prints bold. It must
            // be measured bold too, as DrawTable() picks the font by the same condition.
            const QFont& f = c == 0 && n.header.isEmpty() ? bold : font;
            cellWide = std::max(cellWide, TextWidth(f, cell));
            // A numeric cell counts as one word, so that a value such as "< 0.001" is not wrapped
            // at its space.
            cellWord = std::max(cellWord, numeric[c] ? TextWidth(f, cell) : LongestWord(f, cell));
        }
        // A little slack so that a text measured to fit is never wrapped.
        natural[c] = std::max(cellWide, headWide) + 2 * pad + slack;
        cells[c] = std::max(cellWide, headWord) + 2 * pad + slack;
        least[c] = std::max(cellWord, headWord) + 2 * pad + slack;
    }
    double sumNatural = 0, sumCells = 0, sumLeast = 0;
    for (std::size_t c = 0; c < cols; ++c) {
        sumNatural += natural[c];
        sumCells += cells[c];
        sumLeast += least[c];
    }
    widths.assign(cols, 0);
    auto between = [&](const std::vector<double>& lo, double sumLo, const std::vector<double>& hi, double sumHi) {
        // Shares the spare width in proportion to what each column could still gain, so the widths
        // add up to the page width. With a page of 100, a low sum of 80 and a high sum of 120, k
        // is 20 / 40 = 0.5 and each column gets half of its possible gain.
        const double k = sumHi > sumLo ? (m_width - sumLo) / (sumHi - sumLo) : 0;
        for (std::size_t c = 0; c < cols; ++c)
            widths[c] = lo[c] + k * (hi[c] - lo[c]);
    };
    if (sumNatural <= m_width)
        widths = natural;
    else if (sumCells <= m_width)
        between(cells, sumCells, natural, sumNatural);
    else if (sumLeast <= m_width)
        between(least, sumLeast, cells, sumCells);
    else {
        // Even the longest words are too wide, so all columns shrink by the same factor to fill
        // the page exactly. The widths remain usable, but the caller must allow breaks inside
        // words.
        for (std::size_t c = 0; c < cols; ++c)
            widths[c] = least[c] * m_width / sumLeast;
        return false;
    }
    return true;
}

// The same table with only some of its columns.
static RenderNode Columns(const RenderNode& n, const std::vector<int>& keep)
{
    // The copy keeps captions and notes; only the header and the rows are rebuilt. Rows shorter
    // than the table give empty cells.
    RenderNode part = n;
    part.header.clear();
    part.rows.clear();
    if (!n.header.isEmpty())
        for (int c : keep)
            part.header << n.header[c];
    for (const QStringList& r : n.rows) {
        QStringList cells;
        for (int c : keep)
            cells << r.value(c);
        part.rows.push_back(cells);
    }
    return part;
}

void Layout::Table(const RenderNode& n)
{
    // The header decides the number of columns; without one, the first row does. A table with
    // neither draws nothing, not even its captions.
    const std::size_t cols = n.header.isEmpty() ? (n.rows.empty() ? 0 : n.rows.front().size())
                                                : static_cast<std::size_t>(n.header.size());
    if (cols == 0)
        return;
    // A column is numeric until a cell that is not blank says otherwise. Blank cells are ignored,
    // so a column with missing values stays right-aligned.
    std::vector<bool> numeric(cols, true);
    for (const QStringList& r : n.rows)
        for (std::size_t c = 0; c < cols; ++c)
            if (!r.value(static_cast<int>(c)).trimmed().isEmpty() && !LooksNumeric(r.value(static_cast<int>(c))))
                numeric[c] = false;

    std::vector<double> widths;
    for (double pt = kTablePt; pt >= kSmallestTablePt; pt -= 0.5) {
        if (FitColumns(n, numeric, pt, widths)) {
            DrawTable(n, numeric, widths, pt, false);
            return;
        }
    }
    // Too wide for the page even in the smallest font: the columns are split
    // into parts printed one below the other, each repeating the leading
    // label columns, so that no cell is broken inside a word.
    std::vector<int> keys{0};
    // A second text column is taken as a label too, but only when at least one further column
    // remains to be split.
    if (cols > 2 && !numeric[1])
        keys.push_back(1);
    const double pt = kTablePt - 1.0;
    std::vector<std::vector<int>> parts;
    std::vector<int> current = keys;
    for (int c = static_cast<int>(keys.size()); c < static_cast<int>(cols); ++c) {
        std::vector<int> tryCols = current;
        tryCols.push_back(c);
        std::vector<bool> tryNumeric;
        for (int k : tryCols)
            tryNumeric.push_back(numeric[k]);
        // A part is closed only when it holds more than the label columns, so each part takes at
        // least one new column. With labels 0 and 1 and columns up to 5, if column 4 no longer
        // fits, the parts are 0, 1, 2, 3 and 0, 1, 4, 5.
        if (!FitColumns(Columns(n, tryCols), tryNumeric, pt, widths) && current.size() > keys.size()) {
            parts.push_back(current);
            current = keys;
            current.push_back(c);
        } else {
            current = tryCols;
        }
    }
    parts.push_back(current);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        RenderNode part = Columns(n, parts[i]);
        if (i > 0 && !part.captions.isEmpty())
            part.captions = QStringList{n.captions.front() + QStringLiteral(" (continued)")};
        // The notes belong to the whole table and are printed once, below its last part.
        if (i + 1 < parts.size())
            part.notes.clear();
        std::vector<bool> partNumeric;
        for (int k : parts[i])
            partNumeric.push_back(numeric[k]);
        // The widths left by the trials above belong to other column sets, so they are computed
        // again. If a part still does not fit, its cells may break anywhere.
        const bool fits = FitColumns(part, partNumeric, pt, widths);
        DrawTable(part, partNumeric, widths, pt, !fits);
    }
}

void Layout::DrawTable(const RenderNode& n, const std::vector<bool>& numeric, const std::vector<double>& widths,
                       double pt, bool wrapAnywhere)
{
    const std::size_t cols = numeric.size();
    const QFont font = Font(pt), bold = Font(pt, true);
    const double pad = Px(kCellPadMm), vpad = Px(kCellVPadMm);
    double tableWidth = 0;
    for (double w : widths)
        tableWidth += w;
    const int wrap = wrapAnywhere ? Qt::TextWrapAnywhere : Qt::TextWordWrap;

    // Measures with the same font, inner width and wrap mode that putRow draws with; if the two
    // differ, text runs out of its row.
    auto rowHeight = [&](const QStringList& cells, bool header) {
        double h = 0;
        for (std::size_t c = 0; c < cols; ++c) {
            const QFont& f = header || (c == 0 && n.header.isEmpty()) ? bold : font;
            h = std::max(h, TextHeight(f, cells.value(static_cast<int>(c)), widths[c] - 2 * pad, wrap));
        }
        return h + 2 * vpad;
    };
    auto putRow = [&](const QStringList& cells, double h, bool header) {
        // The fill is recorded first so that the header text is painted over it.
        if (header) {
            DrawOp fill;
            fill.kind = DrawOp::FillRect;
            fill.rect = QRectF(0, m_y, tableWidth, h);
            fill.color = QColor(228, 232, 238);
            Put(std::move(fill));
        }
        double x = 0;
        for (std::size_t c = 0; c < cols; ++c) {
            const QFont& f = header || (c == 0 && n.header.isEmpty()) ? bold : font;
            const int align = (numeric[c] ? Qt::AlignRight : Qt::AlignLeft) | (header ? Qt::AlignBottom : Qt::AlignTop);
            PutText(QRectF(x + pad, m_y + vpad, widths[c] - 2 * pad, h - 2 * vpad), f,
                    cells.value(static_cast<int>(c)), wrap | align);
            x += widths[c];
        }
        PutLine(0, m_y + h, tableWidth, m_y + h, header ? QColor(90, 90, 90) : QColor(200, 200, 200));
        m_y += h;
    };

    const QFont captionFont = Font(kCaptionPt, true);
    const double headerH = n.header.isEmpty() ? 0 : rowHeight(n.header, true);
    const double firstRowH = n.rows.empty() ? 0 : rowHeight(n.rows.front(), false);
    double captionsH = 0;
    for (const QString& c : n.captions)
        captionsH += TextHeight(captionFont, c, m_width) + Px(0.6);
    m_y += Px(2);
    // Captions, header and first row are kept together, so that no page ends with a header without
    // data. The captions are all measured in the large caption font, although those after the
    // first print smaller.
    EnsureRoom(captionsH + headerH + firstRowH);
    for (int i = 0; i < n.captions.size(); ++i)
        Paragraph(n.captions[i], i == 0 ? captionFont : Font(kTextPt), Px(0.6));
    if (!n.header.isEmpty()) {
        PutLine(0, m_y, tableWidth, m_y, QColor(90, 90, 90));
        putRow(n.header, headerH, true);
    }
    for (const QStringList& r : n.rows) {
        const double h = rowHeight(r, false);
        if (!Fits(h)) {
            // The table goes on: its caption and header row again.
            NewPage();
            if (!n.captions.isEmpty()) {
                const QString& first = n.captions.front();
                const QString more = QStringLiteral(" (continued)");
                // A later part of a split table already carries the suffix, so it is not added a
                // second time.
                Paragraph(first.endsWith(more) ? first : first + more, captionFont, Px(0.6));
            }
            if (!n.header.isEmpty()) {
                PutLine(0, m_y, tableWidth, m_y, QColor(90, 90, 90));
                // The widths do not change between pages, so the header height measured at the
                // start still holds.
                putRow(n.header, headerH, true);
            }
        }
        putRow(r, h, false);
    }
    m_y += Px(1);
    for (const QString& note : n.notes)
        Paragraph(note, Font(kNotePt), Px(0.5), 0, QColor(40, 40, 40));
    m_y += Px(1.5);
}

std::vector<Page> Layout::Finish(const QString& footer)
{
    const QFont f = Font(kFooterPt);
    // The total is final only now, after all content is placed; each page needs it for "Page n of
    // m".
    const int count = static_cast<int>(m_pages.size());
    for (int i = 0; i < count; ++i) {
        std::vector<DrawOp>& ops = m_pages[i].ops;
        // The footer lies below m_bottom, where Fits() lets no content begin or end unless a block
        // is taller than the page.
        const double top = m_bottom + m_footerHeight * 0.35;
        DrawOp line;
        line.kind = DrawOp::Line;
        line.rect = QRectF(QPointF(0, top), QPointF(m_width, top));
        line.color = QColor(150, 150, 150);
        ops.push_back(line);
        const QRectF r(0, top + Px(0.8), m_width, m_footerHeight * 0.6);
        DrawOp left;
        left.rect = r;
        left.font = f;
        left.flags = Qt::AlignLeft | Qt::AlignTop;
        left.text = footer;
        left.color = QColor(60, 60, 60);
        ops.push_back(left);
        DrawOp right = left;
        right.flags = Qt::AlignRight | Qt::AlignTop;
        right.text = QStringLiteral("Page %1 of %2").arg(i + 1).arg(count);
        ops.push_back(right);
    }
    // A member is not moved on return by itself. The explicit move avoids copying all the pages
    // and leaves the layout without any.
    return std::move(m_pages);
}

}  // namespace

int ReportRenderer::Render(QPagedPaintDevice& device, const QPageSize& pageSize) const
try {
    device.setPageSize(pageSize);
    device.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    // The paint rectangle is taken at the same dpi that Px() uses, so millimetres and page size
    // share one scale.
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiY());
    Layout layout(device, QSizeF(paint.width(), paint.height()));
    layout.Node(m_tree.root);
    // The layout is complete before the painter starts, so an unreadable picture or a missing font
    // raises its error before anything is drawn.
    const std::vector<Page> pages = layout.Finish(m_tree.footer);

    QPainter painter;
    if (!painter.begin(&device))
        Fail(QStringLiteral("The report cannot be painted on its device"), "Render()");
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Starting the painter already opens the first page, so a new one is asked for only before
        // the second and later pages.
        if (i > 0)
            device.newPage();
        for (const DrawOp& op : pages[i].ops) {
            switch (op.kind) {
            case DrawOp::Text:
                painter.setFont(op.font);
                painter.setPen(op.color);
                // drawText with a plain string: never read as markup.
                painter.drawText(op.rect, op.flags, op.text);
                break;
            case DrawOp::FillRect:
                painter.fillRect(op.rect, op.color);
                break;
            case DrawOp::Line:
                // The pen scales with the resolution to 1/300 inch: 2 pixels at 600 dpi.
                painter.setPen(QPen(op.color, device.logicalDpiY() / 300.0));
                painter.drawLine(op.rect.topLeft(), op.rect.bottomRight());
                break;
            case DrawOp::Picture:
                painter.drawImage(op.rect, op.image);
                break;
            }
        }
    }
    painter.end();
    return static_cast<int>(pages.size());
} catch (BmException& e) {
    e.AddCallpath("Render()", "ReportRenderer");
    throw;
}

int ReportRenderer::WritePdf(const QString& path, const QPageSize& pageSize) const
try {
    QSaveFile file(path);
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("The PDF file \"%1\" cannot be written: %2").arg(path, file.errorString()), "WritePdf()");
    int pages = 0;
    {
        // The block ends the writer's life before the commit, so nothing can write to the file
        // after that. If Render() raises, commit() is not reached and an existing file stays as it
        // was.
        QPdfWriter writer(&file);
        // Must come before Render(), which takes its whole pixel scale from the writer's dpi.
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Bendmark"));
        writer.setTitle(m_tree.root.children.empty() ? QString() : m_tree.root.children.front().text);
        pages = Render(writer, pageSize);
    }
    if (!file.commit())
        Fail(QStringLiteral("The PDF file \"%1\" cannot be written: %2").arg(path, file.errorString()), "WritePdf()");
    return pages;
} catch (BmException& e) {
    e.AddCallpath("WritePdf()", "ReportRenderer");
    throw;
}

}  // namespace Report
