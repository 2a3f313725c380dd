// The render tree as indented text.
#include "report/RenderTree.h"

namespace Report {

namespace {

// Writes a render tree as text for reading and comparing: Dump starts at the root, DumpNode writes
// a node and calls itself for the children of a section, and Quote and Cells format the texts.
// Depth becomes two blanks a level, and the lines that belong to a table or image stand one step
// deeper than the node. Quote escapes quotes, backslashes and line breaks, so a text stays on its
// own line.
QString Quote(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out + '"';
}

// Quoting comes before joining, so a " | " inside a cell can be told from the separator.
QString Cells(const QStringList& cells)
{
    QStringList quoted;
    for (const QString& c : cells)
        quoted << Quote(c);
    return quoted.join(QStringLiteral(" | "));
}

void DumpNode(const RenderNode& n, int depth, QString& out)
{
    const QString pad(depth * 2, ' ');
    const QString in(depth * 2 + 2, ' ');
    switch (n.kind) {
    case RenderNode::Section:
        out += pad + QStringLiteral("section ") + n.text + '\n';
        for (const RenderNode& c : n.children)
            DumpNode(c, depth + 1, out);
        return;
    case RenderNode::Heading:
        // The text is appended after arg() has run, so a "%1" within it stays as it is.
        out += pad + QStringLiteral("heading %1 ").arg(n.level) + Quote(n.text) + '\n';
        return;
    case RenderNode::Text:
        out += pad + QStringLiteral("text ") + Quote(n.text) + '\n';
        return;
    case RenderNode::Note:
        out += pad + QStringLiteral("note ") + Quote(n.text) + '\n';
        return;
    case RenderNode::PageBreak:
        out += pad + QStringLiteral("pagebreak\n");
        return;
    case RenderNode::Image:
        out += pad + QStringLiteral("image %1 bytes\n").arg(n.image.size());
        for (const QString& c : n.captions)
            out += in + QStringLiteral("caption ") + Quote(c) + '\n';
        return;
    case RenderNode::Table:
        // The first row gives the column count; the header counts only when there are no rows,
        // because a record has rows but no header.
        out += pad + QStringLiteral("table %1 columns, %2 rows\n")
                         .arg(n.rows.empty() ? n.header.size() : n.rows.front().size())
                         .arg(n.rows.size());
        for (const QString& c : n.captions)
            out += in + QStringLiteral("caption ") + Quote(c) + '\n';
        if (!n.header.isEmpty())
            out += in + QStringLiteral("header ") + Cells(n.header) + '\n';
        for (const QStringList& r : n.rows)
            out += in + QStringLiteral("row ") + Cells(r) + '\n';
        for (const QString& c : n.notes)
            out += in + QStringLiteral("note ") + Quote(c) + '\n';
        return;
    }
}

}  // namespace

QString Dump(const RenderTree& tree)
{
    QString out;
    DumpNode(tree.root, 0, out);
    if (!tree.footer.isEmpty())
        out += QStringLiteral("footer ") + Quote(tree.footer) + '\n';
    return out;
}

}  // namespace Report
