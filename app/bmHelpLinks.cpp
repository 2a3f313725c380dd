// Help topics and web pages: their paths, addresses and the online or local help rule.
#include "app/bmHelpLinks.h"

#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "platform/NetworkStatus.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"
#include "platform/bmPaths.h"
#include "platform/bmReadExcel.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Paths below the help site's root; "" is the root itself; "=n" is topic n again.
const char* const kTopicPaths[kNumHelpPages] = {
    "setting-parameters/method-and-parameters-tab/apc-aapc-tau-confidence-intervals/average-annual-percent-change-aapc",
    "setting-parameters/method-and-parameters-tab/apc-aapc-tau-confidence-intervals",
    "setting-parameters/method-and-parameters-tab",
    "setting-parameters/advanced-analysis-tools-tab",
    "setting-parameters/input-file-tab/dependent-variable",
    "viewing-results/output-options",
    "setting-parameters/input-file-tab/by-variables/edit-format",
    "statistical-notes/statistics-related-to-the-k-bendmark-model/estimated-regression-coefficients-beta",
    "viewing-results/exporting-results-from-bendmark-output-item",
    "viewing-results/exporting-results-to-excel-item",
    "setting-parameters/input-file-tab/heteroscedastic-errors-option", // 10
    "",
    "setting-parameters/input-file-tab/independent-variable-1/independent-variable",
    "setting-parameters/input-file-tab",
    "=7",
    "viewing-results/graph-tab",
    "viewing-results/data-tab",
    "viewing-results/model-estimates-tab",
    "viewing-results/trends-tab",
    "viewing-results/model-selection-tab",
    "viewing-results/comparison-tab", // 20
    "viewing-results/output-properties-item",
    "setting-parameters/preferences",
    "viewing-results/printing-session-parameters-or-results",
    "setting-parameters/method-and-parameters-tab/model-selection-method/permutation-tests",
    "setting-parameters/method-and-parameters-tab/number-of-bendmarks",
    "=22",
    "viewing-results/specify-aapc-ranges",
    "executing-bendmark/input-data-2013-errors-and-warnings/data-warnings-displayed-by-bendmark",
    "setting-parameters/input-file-tab/by-variables/include-exclude-select-cohorts",
    "setting-parameters/advanced-analysis-tools-tab/jump-model-comparability-ratio", // 30
    "=6",
    "setting-parameters/advanced-analysis-tools-tab/pairwise-comparison",
    "setting-parameters/input-file-tab/data-files-containing-cohorts-with-an-unequal-number-of-observations",
    "setting-parameters/input-file-tab/independent-variable-1/define-format",
    "",
    "setting-parameters/method-and-parameters-tab/method/method-grid-search-or-hudsons",
    "setting-parameters/method-and-parameters-tab/method/hudsons-method-2013-details",
    "setting-parameters/method-and-parameters-tab/minimum-number-of-observations-required",
    "setting-parameters/method-and-parameters-tab/model-selection-method/permutation-tests/permutation-test-details",
    "setting-parameters/method-and-parameters-tab/apc-aapc-tau-confidence-intervals/empirical-quantile", // 40
    "setting-parameters/bendmark-session-template",
    "viewing-results/cohort-tree",
    "setting-parameters/method-and-parameters-tab/model-selection-method/data-dependent-selection",
    ("setting-parameters/method-and-parameters-tab/apc-aapc-tau-confidence-intervals/"
     "estimate-average-percent-change-apc-and-confidence-interval"),
    "setting-parameters/method-and-parameters-tab/model-selection-method",
    "none",
    "setting-parameters/input-file-tab/how-to-compute-age-adjusted-rates-in-bendmark",
    "viewing-results/cohort-tree#Filter",
    "setting-parameters/method-and-parameters-tab/method/madwd",
    "tech-help/alpha-and-beta-versions", // 50
    "P:example.html",
    "P:userdatafile.html",
    "P:age.html",
    "P:crude.html",
    "P:sample-jump.html",
    "setting-parameters/input-file-tab/heteroscedastic-errors-option/variance-covariance-matrix",
    "setting-parameters/input-file-tab/independent-variable-1/exclude-last-data-point-covid-outlier",
    "bendmark-5-0-default-settings-changes",
    "setting-parameters/input-file-tab/independent-variable-1/shift-data-points-by",
    "P:download", // 60
};

QString below(const BmString& site, const QString& path)
{
    // An empty result means that no address is configured; OpenAddressOrSay turns it into a
    // message about the setting.
    QString root = QString::fromUtf8(site.GetCString()).trimmed();
    if (root.isEmpty()) return QString();
    // The root is returned as written, before the loop below strips its trailing slashes. With a
    // path, "site/help//" and "viewing-results/graph-tab" give
    // "site/help/viewing-results/graph-tab", with exactly one slash between them.
    if (path.isEmpty()) return root;
    while (root.endsWith('/')) root.chop(1);
    return root + '/' + path;
}

} // namespace

QString HelpTopicPath(int topic)
try {
    // The topic indexes the table directly, so this check must come before the lookup. The order
    // of the table's entries is therefore fixed: inserting one in the middle would shift every
    // topic after it.
    if (topic < 0 || topic >= kNumHelpPages) {
        BmGenerateExceptionf("Help topic %d is outside 0 to %d.", "bmHelpLinks", topic, kNumHelpPages - 1);
    }
    const QString path = QString::fromLatin1(kTopicPaths[topic]);
    // Topic 14 holds "=7", so the call repeats with 7 and returns that entry's path. An alias must
    // lead to a real entry in the end; one that pointed back to itself would recurse without
    // stopping.
    if (path.startsWith('=')) return HelpTopicPath(path.mid(1).toInt());
    return path;
} catch (BmException& e) {
    // The handler covers the whole body, adds this routine to the exception's call path and passes
    // the same exception on. The other routines here with such a handler work the same way.
    e.AddCallpath("HelpTopicPath(int)", "bmHelpLinks");
    throw;
}

QString HelpTopicAddress(int topic, const bmRegistry& settings)
try {
    // Looked up before the HELP_NONE test, so a number out of range raises instead of giving an
    // empty address.
    const QString path = HelpTopicPath(topic);
    if (topic == HELP_NONE) return QString();
    // The "P:" prefix moves a topic from the help site to the product site and is cut off first.
    // Topic 60, "P:download", becomes "download" below the product site, while topic 11, an empty
    // path, is the help site's root.
    if (path.startsWith(QLatin1String("P:"))) return below(settings.GetLocation(bmRegistry::ProductSite), path.mid(2));
    return below(settings.GetLocation(bmRegistry::HelpSite), path);
} catch (BmException& e) {
    e.AddCallpath("HelpTopicAddress(int)", "bmHelpLinks");
    throw;
}

QString WebPageAddress(int page, const bmRegistry& settings)
try {
    const BmString help = settings.GetLocation(bmRegistry::HelpSite);
    const BmString product = settings.GetLocation(bmRegistry::ProductSite);
    switch (page) {
    // Taken from the topic table, so this page and help topic 1 cannot drift apart.
    case WEB_HELP_APC_INTERVALS: return HelpTopicAddress(1, settings);
    case WEB_HOME: return below(product, QString());
    case WEB_FAQ: return below(help, QStringLiteral("tech-help/frequently-asked-questions"));
    case WEB_SAMPLE_ANALYSES: return below(product, QStringLiteral("analyses.html"));
    case WEB_MAKER_HOME: return below(settings.GetLocation(bmRegistry::MakerSite), QString());
    case WEB_PRODUCT_HELP: return below(product, QStringLiteral("help.html"));
    case WEB_TECH_SUPPORT: return below(product, QStringLiteral("help.html#tech"));
    case WEB_REVISION_HISTORY: return below(help, QStringLiteral("tech-help/bendmark-revision-history"));
    // No return follows the switch, so an unknown page has to raise here.
    default: BmGenerateExceptionf("Web page %d is outside 0 to %d.", "bmHelpLinks", page, kNumWebPages - 1);
    }
} catch (BmException& e) {
    e.AddCallpath("WebPageAddress(int)", "bmHelpLinks");
    throw;
}

QString UserDataFolder()
{
    // The generic location does not include an application folder, so the program's own folders
    // are appended below.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Zorvel/Bendmark"));
}

QString HelpDocumentPath()
{
    // The order is the priority: the data folders, then the build folder where one is defined,
    // then the user's own folder. The first one that holds the file wins.
    QStringList candidates = bmPaths::DataFolderCandidates();
#ifdef BM_BUILD_HELP_DIR
    // The build tree writes the document beside its other generated files.
    candidates << QStringLiteral(BM_BUILD_HELP_DIR);
#endif
    candidates << UserDataFolder();
    for (const QString& folder : candidates) {
        const QString path = folder + '/' + QLatin1String(HELP_PDF);
        if (QFileInfo(path).isFile()) return path;
    }
    // With nothing found, the path in the first data folder is returned all the same, so that
    // LoadHelpPage can name it in its message. The file need not exist, and the candidate list
    // must not be empty.
    return bmPaths::DataFolderCandidates().front() + '/' + QLatin1String(HELP_PDF);
}

QString HelpBookFolder()
{
    QStringList candidates = bmPaths::DataFolderCandidates();
#ifdef BM_BUILD_HELP_DIR
    candidates << QStringLiteral(BM_BUILD_HELP_DIR);
#endif
    for (const QString& folder : candidates) {
        const QString book = folder + '/' + QLatin1String(HELP_BOOK_FOLDER);
        // A folder counts as the help book only if it contains the topic map, because HelpBookPage
        // cannot find a page without it. Unlike the search for the document, this one leaves out
        // the user's folder.
        if (QFileInfo(book + '/' + QLatin1String(HELP_TOPIC_MAP)).isFile()) return book;
    }
    return bmPaths::DataFolderCandidates().front() + '/' + QLatin1String(HELP_BOOK_FOLDER);
}

QString HelpBookPage(int topic, const QString& helpBook)
try {
    if (topic < 0 || topic >= kNumHelpPages) {
        BmGenerateExceptionf("Help topic %d is outside 0 to %d.", "bmHelpLinks", topic, kNumHelpPages - 1);
    }
    // An empty folder means that no book is to be used; the overload of LoadHelpPage that takes
    // only a document passes one. A map that cannot be opened is likewise no error, just no page.
    if (helpBook.isEmpty()) return QString();
    QFile map(helpBook + '/' + QLatin1String(HELP_TOPIC_MAP));
    if (!map.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    while (!map.atEnd()) {
        const QString line = QString::fromUtf8(map.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // A line is a topic number and a page name separated by white space: "15 graph-tab" gives
        // "graph-tab.html" in the book's folder for topic 15.
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        bool number = false;
        // toInt() returns 0 for text that is not a number, so without the flag such a line would
        // match topic 0. The flag is tested last because the conversion has to set it first.
        if (fields.size() != 2 || fields[0].toInt(&number) != topic || !number) continue;
        // A page name is a plain file name of the book's own folder, never a path out of it.
        static const QRegularExpression pageName(QStringLiteral("^[A-Za-z0-9_-]+$"));
        // A lone "-" marks a topic without a page. It needs its own test because the pattern would
        // accept it as a name. Either case ends the search, so the first line for a topic decides
        // and later ones are not read.
        if (fields[1] == QLatin1String("-") || !pageName.match(fields[1]).hasMatch()) return QString();
        return helpBook + '/' + fields[1] + QStringLiteral(".html");
    }
    return QString();
} catch (BmException& e) {
    e.AddCallpath("HelpBookPage()", "bmHelpLinks");
    throw;
}

namespace {

void sayNoAddress(int location)
{
    const bmRegistry settings;
    // The message names the key, the section and the file, so the user can fill in the empty
    // setting. All three values go into one arg() call, so a percent sign in the path is not taken
    // for a placeholder.
    Prompter::Current().Message(
        QStringLiteral("No Address Set"),
        QStringLiteral("Bendmark has no address for this command: the setting \"%1\" in the section \"[%2]\" of the "
                       "settings file %3 is empty.")
            .arg(QString::fromLatin1(bmRegistry::LocationKey(static_cast<bmRegistry::Location>(location))),
                 QString::fromLatin1(bmRegistry::kLocations), QString::fromUtf8(settings.GetPath().GetCString())),
        PromptIcon::Warning);
}

void sayNotOpened(const QString& title, const QString& what)
{
    // The text in `what` finishes the sentence, so callers supply its closing full stop.
    Prompter::Current().Message(title, QStringLiteral("Bendmark could not open ") + what +
                                           QStringLiteral("\n\nNo program to open it was found."),
                                PromptIcon::Warning);
}

} // namespace

int WebPageLocation(int page)
{
    // This must agree with the site WebPageAddress uses for the same page, since the result picks
    // the setting named when the address is empty. A new page on the help or maker site needs a
    // case in both.
    switch (page) {
    case WEB_HELP_APC_INTERVALS:
    case WEB_FAQ:
    case WEB_REVISION_HISTORY: return bmRegistry::HelpSite;
    case WEB_MAKER_HOME: return bmRegistry::MakerSite;
    default: return bmRegistry::ProductSite;
    }
}

bool OpenAddressOrSay(const QString& address, int location)
try {
    // The location matters only here, for the message; an address that is present is opened
    // whatever the location says.
    if (address.isEmpty()) {
        sayNoAddress(location);
        return false;
    }
    if (UrlOpener::Current().Open(address)) return true;
    sayNotOpened(QStringLiteral("Unable to Open"), QStringLiteral("the address ") + address + QStringLiteral("."));
    return false;
} catch (BmException& e) {
    e.AddCallpath("OpenAddressOrSay()", "bmHelpLinks");
    throw;
}

// Looks up the installed book and document afresh on each call, so help files added while the
// program runs are found.
bool LoadHelpPage(int topic) { return LoadHelpPage(topic, HelpBookFolder(), HelpDocumentPath()); }

bool LoadHelpPage(int topic, const QString& helpDocument) { return LoadHelpPage(topic, QString(), helpDocument); }

bool LoadHelpPage(int topic, const QString& helpBook, const QString& helpDocument)
try {
    if (topic == HELP_NONE) return false;
    const QString address = HelpTopicAddress(topic, bmRegistry());
    // Online help comes first. An empty address falls through to the local help instead of raising
    // the message about the setting. Once the online way is taken its result is final: a failure
    // to open does not lead on to the local files.
    if (!address.isEmpty() && NetworkStatus::Current().IsAvailable()) return OpenAddressOrSay(address, bmRegistry::HelpSite);
    const QString page = HelpBookPage(topic, helpBook);
    // The map may name a page whose file is absent, in which case the document is tried next. A
    // page that exists but cannot be opened ends the search with a message.
    if (!page.isEmpty() && QFileInfo(page).isFile()) {
        if (UrlOpener::Current().OpenLocalFile(page)) return true;
        sayNotOpened(QStringLiteral("Unable to Load Help!"), QStringLiteral("the help page ") + page + '.');
        return false;
    }
    if (QFileInfo(helpDocument).isFile()) {
        if (UrlOpener::Current().OpenLocalFile(helpDocument)) return true;
        sayNotOpened(QStringLiteral("Unable to Load Help!"), QStringLiteral("the help PDF file: ") + helpDocument + '.');
        return false;
    }
    // Reached when neither the online help nor a local file could be used. The path shown is the
    // one that was looked for.
    Prompter::Current().Message(QStringLiteral("Unable to Load Help!"),
                                QStringLiteral("Could not load help.  No network detected for online help.  "
                                               "Bendmark could not find the help PDF file: ") +
                                    helpDocument,
                                PromptIcon::Warning);
    return false;
} catch (BmException& e) {
    e.AddCallpath("LoadHelpPage()", "frmMain");
    throw;
}

bool LoadWebPage(int page)
try {
    // An unknown page raises in WebPageAddress, so the product site that WebPageLocation gives by
    // default never reaches a message for it.
    return OpenAddressOrSay(WebPageAddress(page, bmRegistry()), WebPageLocation(page));
} catch (BmException& e) {
    e.AddCallpath("LoadWebPage()", "frmMain");
    throw;
}

// Both workbook formats have to be served; one alone counts as not installed.
bool IsExcelInstalled() { return bmReadExcel::ServesFileKind("book.xlsx") && bmReadExcel::ServesFileKind("book.xls"); }
