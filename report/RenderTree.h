// What a report prints, before it is laid out on pages: sections, headings,
// texts, tables (their header row repeats on every page they reach),
// pictures and page breaks. Texts are plain text, never markup.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Report {

struct RenderNode {
    enum Kind { Section, Heading, Text, Note, Table, Image, PageBreak };
    Kind kind = Text;
    QString text;           // Section: the definition's name; Heading, Text, Note: the text
    int level = 1;          // Heading: 1 report title, 2 cohort, 3 and lower within sections
    QStringList captions;   // Table: lines above it; Image: lines below it
    QStringList header;     // Table: the header row (empty for a record)
    std::vector<QStringList> rows;
    QStringList notes;      // Table: lines below it
    QByteArray image;       // Image: the picture's file bytes (PNG)
    std::vector<RenderNode> children;  // Section
};

struct RenderTree {
    RenderNode root;
    QString footer;  // the page footer line; the page number goes beside it
};

// The tree as indented text, one node a line; tables give their header and
// every row. For tests and for looking at a report without pages.
QString Dump(const RenderTree& tree);

}  // namespace Report
