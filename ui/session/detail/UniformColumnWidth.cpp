// UniformColumnWidth: the one width of every column of the matrix preview, the widest heading or cell, found without measuring every cell.
//
// The view sizes a cell as its delegate does, from the width of the cell's text laid out in
// the view's font (the text's width rounded up, plus fixed margins, plus the grid line), so
// a wider text never gets a narrower cell. Laying out millions of texts is what froze the
// window. Instead a text of printable ASCII gets the width the text engine gives it: one
// glyph advance per character plus the font's kerning of each pair of neighbours, both
// taken from the font once (the engine shapes such text by its glyphs' advances and pair
// kerning); a text with any other byte is measured. Only the cells of the four largest
// widths found are then given to the delegate, so the width is the delegate's own and a
// rounding difference between the two measures cannot pick a narrower cell.
#include "ui/session/detail/UniformColumnWidth.h"

#include "ui/session/detail/VarCovPreviewModel.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace bm_ui_session_detail {

namespace {

constexpr int kFirst = 0x20, kLast = 0x7e, kCount = kLast - kFirst + 1;

// The advances and pair kernings of the printable ASCII characters in one font.
class TextWidths {
public:
    explicit TextWidths(const QFontMetricsF& metrics)
    {
        for (int a = 0; a < kCount; ++a) m_advance[a] = metrics.horizontalAdvance(QChar(kFirst + a));
        for (int a = 0; a < kCount; ++a)
            for (int b = 0; b < kCount; ++b) {
                const QChar pair[2] = {QChar(kFirst + a), QChar(kFirst + b)};
                m_kerning[a][b] = metrics.horizontalAdvance(QString(pair, 2)) - m_advance[a] - m_advance[b];
            }
    }

    qreal Of(std::string_view s, const QFontMetricsF& metrics) const
    {
        qreal w = 0.0;
        int iPrevious = -1;
        for (const char ch : s) {
            const int i = static_cast<unsigned char>(ch) - kFirst;
            if (i < 0 || i >= kCount)
                return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
            w += m_advance[i];
            if (iPrevious >= 0) w += m_kerning[iPrevious][i];
            iPrevious = i;
        }
        return w;
    }

private:
    std::array<qreal, kCount> m_advance{};
    std::array<std::array<qreal, kCount>, kCount> m_kerning{};
};

// A cell of one of the largest text widths met so far, one per width, widest first.
struct Widest {
    qreal dWidth;
    int r, c;
};
constexpr size_t kKept = 4;

} // namespace

int UniformColumnWidth(const QTableView& view, const VarCovPreviewModel& model)
{
    const QHeaderView* header = view.horizontalHeader();
    int iWidest = 0;
    for (int c = 0; c < model.columnCount(); ++c) iWidest = std::max(iWidest, header->sectionSizeHint(c));

    // The font's tables take some 9,000 measurements: kept while the view's font, and the
    // screen's size of it, stay.
    const QFontMetricsF metrics(view.font());
    static std::unique_ptr<TextWidths> pWidths;
    static QString sFontKey;
    const QString sKey = view.font().key() + QLatin1Char('/') + QString::number(metrics.height()) + QLatin1Char('/') +
                         QString::number(metrics.horizontalAdvance(QStringLiteral("0123456789.-")));
    if (!pWidths || sFontKey != sKey) {
        pWidths = std::make_unique<TextWidths>(metrics);
        sFontKey = sKey;
    }
    const TextWidths& widths = *pWidths;
    std::vector<Widest> vKept;
    model.ForEachCellText([&](int r, int c, std::string_view s) {
        const qreal w = widths.Of(s, metrics);
        if (vKept.size() == kKept && w <= vKept.back().dWidth) return;
        auto it = std::find_if(vKept.begin(), vKept.end(), [w](const Widest& k) { return w >= k.dWidth; });
        if (it != vKept.end() && it->dWidth == w) return;
        vKept.insert(it, Widest{w, r, c});
        if (vKept.size() > kKept) vKept.pop_back();
    });
    const int iGrid = view.showGrid() ? 1 : 0;
    for (const Widest& k : vKept)
        iWidest = std::max(iWidest, view.sizeHintForIndex(model.index(k.r, k.c)).width() + iGrid);
    return iWidest;
}

} // namespace bm_ui_session_detail
