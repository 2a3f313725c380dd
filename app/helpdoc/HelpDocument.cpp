// Build tool: typesets the help book (Markdown pages) into its HTML pages and the program's help document (PDF).
//
//   bm_helpdoc <book source folder> <HTML output folder> <output.pdf>
//
// The pages are index.md and every page that index.md links to, in the order of their first link; the
// PDF holds them in that order, each from a new sheet. Links between pages (name.md) become links
// between the HTML pages (name.html); the pictures of shots/ and the topic map go beside the pages.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>

#include <cstdio>

namespace {

// Widest picture on the printed sheet, in the writer's pixels (A4 at 96 dpi less the print margins).
constexpr double kMaxPictureWidth = 600.0;

bool readText(const QString& path, QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(file.readAll());
    return true;
}

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text.toUtf8()) >= 0 && file.flush();
}

const QRegularExpression& pageLink()
{
    static const QRegularExpression link(QStringLiteral("\\]\\(([A-Za-z0-9_-]+)\\.md\\)"));
    return link;
}

QStringList pageOrder(const QString& index)
{
    QStringList pages{QStringLiteral("index")};
    auto it = pageLink().globalMatch(index);
    while (it.hasNext()) {
        const QString page = it.next().captured(1);
        if (!pages.contains(page)) pages << page;
    }
    return pages;
}

QString firstHeading(const QString& markdown)
{
    for (const QString& line : markdown.split('\n')) {
        if (line.startsWith(QLatin1String("# "))) return line.mid(2).trimmed();
    }
    return QStringLiteral("Bendmark Help");
}

QString htmlPage(const QString& markdown, bool contents)
{
    QString linked = markdown;
    linked.replace(pageLink(), QStringLiteral("](\\1.html)"));
    QTextDocument document;
    // The size a browser shows body text at; the document's own default would be small there.
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    document.setMarkdown(linked);
    QString html = document.toHtml();
    QString title = firstHeading(markdown).toHtmlEscaped();
    html.replace(QLatin1String("</head>"),
                 QStringLiteral("<title>") + title +
                     QStringLiteral(" - Bendmark Help</title>\n<style type=\"text/css\">body { max-width: 56em; margin: 1em "
                                    "auto; padding: 0 1em; } img { max-width: 100%; height: auto; } td, th { padding: 2px 6px; "
                                    "}</style>\n</head>"));
    // Every page leads back to the contents page.
    if (!contents)
        html.replace(QLatin1String("</body>"),
                     QStringLiteral("<hr /><p><a href=\"index.html\">Bendmark Help: contents</a></p>\n</body>"));
    return html;
}

// Every picture is loaded into the document here (the printed document resolves no relative
// names itself); one wider than the sheet is drawn at the sheet's width, keeping its proportions.
void fitPictures(QTextDocument& document, const QString& folder)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QImage picture(folder + '/' + format.name());
            if (picture.isNull()) continue;
            document.addResource(QTextDocument::ImageResource, QUrl(format.name()), picture);
            const QSize size = picture.size();
            if (size.width() <= kMaxPictureWidth) continue;
            format.setWidth(kMaxPictureWidth);
            format.setHeight(kMaxPictureWidth * size.height() / size.width());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

bool copyFolder(const QString& from, const QString& to)
{
    QDir source(from);
    if (!source.exists()) return true;
    QDir().mkpath(to);
    for (const QFileInfo& entry : source.entryInfoList(QDir::Files)) {
        const QString target = to + '/' + entry.fileName();
        QFile::remove(target);
        if (!QFile::copy(entry.filePath(), target)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bm_helpdoc <book source folder> <HTML output folder> <output.pdf>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const QString pdf = QString::fromLocal8Bit(argv[3]);
    QString index;
    if (!readText(source + QStringLiteral("/index.md"), index)) {
        std::fprintf(stderr, "bm_helpdoc: cannot read %s/index.md\n", argv[1]);
        return 1;
    }
    QDir().mkpath(output);
    const QString map = output + QStringLiteral("/topics.txt");
    QFile::remove(map);
    if (!copyFolder(source + QStringLiteral("/shots"), output + QStringLiteral("/shots")) ||
        !QFile::copy(source + QStringLiteral("/topics.txt"), map)) {
        std::fprintf(stderr, "bm_helpdoc: cannot copy the pictures and the topic map to %s\n", argv[2]);
        return 1;
    }

    QTextDocument book;
    book.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    book.setBaseUrl(QUrl::fromLocalFile(source + '/'));
    QTextCursor cursor(&book);
    bool first = true;
    for (const QString& page : pageOrder(index)) {
        QString markdown;
        if (!readText(source + '/' + page + QStringLiteral(".md"), markdown)) {
            std::fprintf(stderr, "bm_helpdoc: index.md links to %s.md, which cannot be read\n", qPrintable(page));
            return 1;
        }
        if (!writeText(output + '/' + page + QStringLiteral(".html"), htmlPage(markdown, page == QLatin1String("index")))) {
            std::fprintf(stderr, "bm_helpdoc: cannot write %s/%s.html\n", argv[2], qPrintable(page));
            return 1;
        }
        QTextDocument sheet;
        sheet.setMarkdown(markdown);
        // Each page starts a sheet of its own, in a plain block (not inside the list that may
        // end the page before it).
        if (!first) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        const int start = cursor.position();
        cursor.insertFragment(QTextDocumentFragment(&sheet));
        QTextCursor head(&book);
        head.setPosition(start);
        if (QTextList* list = head.currentList()) list->remove(head.block());
        QTextBlockFormat format;
        format.setPageBreakPolicy(first ? QTextFormat::PageBreak_Auto : QTextFormat::PageBreak_AlwaysBefore);
        head.mergeBlockFormat(format);
        first = false;
    }
    fitPictures(book, source);

    QPdfWriter writer(pdf);
    writer.setTitle(QStringLiteral("Bendmark Help"));
    writer.setCreator(QStringLiteral("Bendmark"));
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // QTextDocument::print adds its own margin of 2 cm round the text.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    book.print(&writer);
    return 0;
}
