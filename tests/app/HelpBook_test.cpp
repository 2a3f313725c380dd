// Tests of the help book: every help topic has a page of its own, every link of the book leads somewhere, the
// help document is built from it, and offline help opens the topic's page, else the document, else says so.
#include "AppTestSupport.h"

#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "platform/AnsweringPrompter.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

const QString kSource = QStringLiteral(BM_SOURCE_DIR "/docs/help");

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// The committed topic map as the book's own file states it: topic -> page name.
std::map<int, QString> committedMap()
{
    std::map<int, QString> map;
    for (const QString& raw : readText(kSource + QStringLiteral("/topics.txt")).split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() == 2) map[fields[0].toInt()] = fields[1];
    }
    return map;
}

QString builtBook() { return QFileInfo(QStringLiteral(BM_HELP_DOCUMENT)).path() + QStringLiteral("/help"); }

} // namespace

// The topic table of the help links: 61 topics, 46 none, 14, 26, 31 and 35 the same pages as 7, 22, 6 and 11,
// and the version notes of 58 the page of 50; every other topic, the anchored 48 among them, a page of its own.
TEST(HelpBook, EveryTopicHasItsPageAndOnlyTheRepeatsShareOne)
{
    const std::map<int, QString> map = committedMap();
    ASSERT_EQ(map.size(), static_cast<size_t>(kNumHelpPages));
    EXPECT_EQ(map.at(HELP_NONE), "-");
    const struct Repeat {
        int topic, sameAs;
    } repeats[] = {{14, 7}, {26, 22}, {31, 6}, {35, 11}, {58, 50}};
    std::set<int> repeating;
    for (const Repeat& r : repeats) {
        SCOPED_TRACE(r.topic);
        EXPECT_EQ(map.at(r.topic), map.at(r.sameAs));
        repeating.insert(r.topic);
    }
    EXPECT_EQ(map.at(HELP_ROOT), "index");
    std::map<QString, int> owner;
    for (const auto& [topic, page] : map) {
        if (topic == HELP_NONE) continue;
        SCOPED_TRACE(topic);
        EXPECT_TRUE(QFile::exists(kSource + '/' + page + QStringLiteral(".md"))) << page.toStdString();
        if (repeating.count(topic) != 0) continue;
        const auto [at, fresh] = owner.emplace(page, topic);
        EXPECT_TRUE(fresh) << page.toStdString() << " also answers topic " << at->second;
    }
    EXPECT_EQ(owner.size(), 55u);
}

// Links between pages are name.md (turned into name.html), pictures lie in shots/; nothing points outside
// the book, to a web address or to a place in a page (an opener may drop a fragment); and every page can be
// reached from the contents page.
TEST(HelpBook, EveryLinkOfTheBookResolves)
{
    const QRegularExpression link(QStringLiteral("\\]\\(([^)]*)\\)"));
    const QStringList pages = QDir(kSource).entryList({QStringLiteral("*.md")}, QDir::Files);
    ASSERT_GT(pages.size(), 50);
    std::set<QString> linkedFromIndex;
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString text = readText(kSource + '/' + page);
        EXPECT_TRUE(text.startsWith(QLatin1String("# "))) << "a page starts with its title";
        auto it = link.globalMatch(text);
        while (it.hasNext()) {
            const QString target = it.next().captured(1);
            SCOPED_TRACE(target.toStdString());
            EXPECT_FALSE(target.contains('#') || target.contains(':') || target.startsWith('/') || target.contains(QLatin1String("..")));
            EXPECT_TRUE(QFileInfo(kSource + '/' + target).isFile());
            EXPECT_TRUE(target.endsWith(QLatin1String(".md")) || target.startsWith(QLatin1String("shots/")));
            if (page == QLatin1String("index.md")) linkedFromIndex.insert(target);
        }
    }
    for (const QString& page : pages) {
        if (page == QLatin1String("index.md")) continue;
        EXPECT_EQ(linkedFromIndex.count(page), 1u) << page.toStdString();
    }
}

// The build typesets every page into the book's folder and all of them into the help document.
TEST(HelpBook, TheBuildWritesEveryPageAndTheDocument)
{
    const QString book = builtBook();
    for (const auto& [topic, page] : committedMap()) {
        if (topic == HELP_NONE) continue;
        SCOPED_TRACE(topic);
        const QString path = HelpBookPage(topic, book);
        EXPECT_EQ(QDir::cleanPath(path), QDir::cleanPath(book + '/' + page + QStringLiteral(".html")));
        const QString html = readText(path);
        EXPECT_TRUE(html.contains(QLatin1String("<title>"))) << path.toStdString();
        EXPECT_FALSE(html.contains(QLatin1String(".md\""))) << "links between pages lead to the HTML pages";
    }
    EXPECT_TRUE(HelpBookPage(HELP_NONE, book).isEmpty());
    EXPECT_THROW(HelpBookPage(kNumHelpPages, book), BmException);
    for (const QString& shot : QDir(kSource + QStringLiteral("/shots")).entryList(QDir::Files))
        EXPECT_TRUE(QFile::exists(book + QStringLiteral("/shots/") + shot)) << shot.toStdString();

    // One sheet or more per page: the document holds at least as many pages as the book.
    const std::string pdf = app_test::ReadBytes(QStringLiteral(BM_HELP_DOCUMENT));
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    size_t sheets = 0;
    for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1)) ++sheets;
    const size_t pages = QDir(kSource).entryList({QStringLiteral("*.md")}, QDir::Files).size();
    EXPECT_GE(sheets, pages);
}

// Offline, or online without a help site: the topic's own page of the book through the desktop opener; the
// help document when the book is missing; the message naming the document when that is missing too. A map
// that names a page outside the book's folder is not followed.
TEST(HelpBook, OfflineHelpOpensThePageThenTheDocumentThenSaysWhereItLooked)
{
    app_test::HelpDoubles offline(false);
    const RecordingUrlOpener& opener = offline.opener;
    const AnsweringPrompter& prompter = offline.prompter;

    const QString folder = app_test::FreshFolder();
    const QString book = folder + QStringLiteral("/help");
    QDir().mkpath(book);
    app_test::WriteBytes(book + QStringLiteral("/topics.txt"),
                         "# map\n40 empirical-quantile\n48 cohort-filter\n24 ../../secret\n46 -\n");
    app_test::WriteBytes(book + QStringLiteral("/empirical-quantile.html"), "<html></html>");
    app_test::WriteBytes(book + QStringLiteral("/cohort-filter.html"), "<html></html>");
    const QString pdf = folder + QStringLiteral("/Bendmark_Help_5.0.pdf");
    app_test::WriteBytes(pdf, "%PDF-1.4\n");

    struct Case {
        int topic;
        const char* opened; // below the folder; "" for none
    } const cases[] = {
        {40, "/help/empirical-quantile.html"},
        {48, "/help/cohort-filter.html"}, // the anchored topic: a page without a fragment
        {24, "/Bendmark_Help_5.0.pdf"},   // a page name that is a path: the document instead
        {41, "/Bendmark_Help_5.0.pdf"},   // a topic the map does not name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        EXPECT_TRUE(LoadHelpPage(c.topic, book, pdf));
        ASSERT_FALSE(opener.Opened().isEmpty());
        EXPECT_EQ(QUrl(opener.Opened().back()).toLocalFile().toStdString(), (folder + c.opened).toStdString());
    }
    EXPECT_EQ(prompter.Count(), 0u);
    {
        // Online, but no help site set (a default installation): the book all the same.
        app_test::RemoveSettings();
        FixedNetworkStatus online(true);
        ScopedNetworkStatus onlineScope(online);
        EXPECT_TRUE(LoadHelpPage(40, book, pdf));
        EXPECT_EQ(QUrl(opener.Opened().back()).toLocalFile(), book + QStringLiteral("/empirical-quantile.html"));
    }
    const qsizetype opened = opener.Opened().size();
    EXPECT_FALSE(LoadHelpPage(HELP_NONE, book, pdf));
    EXPECT_EQ(opener.Opened().size(), opened);

    // The book gone: the document; both gone: the message.
    QDir(book).removeRecursively();
    EXPECT_TRUE(LoadHelpPage(40, book, pdf));
    EXPECT_EQ(QUrl(opener.Opened().back()).toLocalFile(), pdf);
    QFile::remove(pdf);
    EXPECT_FALSE(LoadHelpPage(40, book, pdf));
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Unable to Load Help!");
    EXPECT_EQ(prompter.Last().text, "Could not load help.  No network detected for online help.  Bendmark could not "
                                    "find the help PDF file: " +
                                        pdf);
}
