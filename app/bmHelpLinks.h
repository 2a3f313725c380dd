// Help topics and web pages of the program, and the services that open them.
#pragma once

#include <QString>

class bmRegistry;

// Help topics, 0 to 60. Each is a page below the help site ("Help Site" in the settings),
// a page of the product site ("Product Site") for 51 to 55 and 60, or none (46).
enum HelpPages : int {
    HELP_ROOT = 11,
    HELP_NONE = 46,
    HELP_VARIANCE_COVARIANCE_FILE = 56,
    kNumHelpPages = 61,
};

// The eight web pages.
enum WebPages : int {
    WEB_HELP_APC_INTERVALS = 0,
    WEB_HOME = 1,
    WEB_FAQ = 2,
    WEB_SAMPLE_ANALYSES = 3,
    WEB_MAKER_HOME = 4,
    WEB_PRODUCT_HELP = 5,
    WEB_TECH_SUPPORT = 6,
    WEB_REVISION_HISTORY = 7,
    kNumWebPages = 8,
};

// The local help document, opened when no network or no help site is there and the help
// book is missing.
inline constexpr const char* HELP_PDF = "Bendmark_Help_5.0.pdf";
// The help book's folder below the program's data folder, and its map of topics to pages
// ("<topic> <page>" lines; the page is <page>.html in the book's folder, "-" is none).
inline constexpr const char* HELP_BOOK_FOLDER = "help";
inline constexpr const char* HELP_TOPIC_MAP = "topics.txt";

// The topic's page: its path below the help site, "P:" + its page on the product site,
// the empty text for the help root, or "none" for topic 46. An unknown topic raises a
// BmException naming it.
QString HelpTopicPath(int topic);
// The full address of the topic's page, the empty text when its site is not set (or the
// topic is 46).
QString HelpTopicAddress(int topic, const bmRegistry& settings);
QString WebPageAddress(int page, const bmRegistry& settings);

// The user's own data folder (downloads, samples): below the desktop's data location,
// "Zorvel/Bendmark"; never the program's folder.
QString UserDataFolder();
// Where the local help document is: the first of the program's data folders that holds
// HELP_PDF, else the user's data folder (where a download puts it), else the installed
// location, so that a message can name where it was expected.
QString HelpDocumentPath();

// Where the help book is: the first of the program's data folders whose help/ holds the
// topic map, else the installed location, so that a message can name where it was expected.
QString HelpBookFolder();
// The topic's page in the book of that folder: the path of the page that the book's topic
// map names for it, the empty text when the map is missing or names no page (topic 46).
// An unknown topic raises a BmException naming it.
QString HelpBookPage(int topic, const QString& helpBook);

// Opens the topic: online when a network is there and the site is set; else the topic's
// own page of the local help book (a page per topic, so that no opener has to follow an
// address fragment); else, without the book, the local help document; else the message
// "Unable to Load Help!" naming where the document was looked for. True when something
// was opened. The two-argument form looks for no book: the help document alone.
bool LoadHelpPage(int topic);
bool LoadHelpPage(int topic, const QString& helpDocument);
bool LoadHelpPage(int topic, const QString& helpBook, const QString& helpDocument);
// Opens the page in the browser; when its site is not set the message names the setting.
bool LoadWebPage(int page);
// Every web and mail command opens its address through this: an empty address says which
// setting of the settings file's "[Locations]" holds it; an address the desktop could not
// open says so. False when nothing was opened.
bool OpenAddressOrSay(const QString& address, int location);
// The settings file's location (bmRegistry::Location) that holds a web page's address.
int WebPageLocation(int page);

// Whether workbooks can be read: the program's own workbook reader serves both kinds.
bool IsExcelInstalled();
