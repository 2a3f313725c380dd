// The update check, the help-document download and the start-up notices.
#include "app/bmNotices.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmOptions.h"
#include "app/bmRegistry.h"
#include "app/bmStartup.h"
#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"
#include "app/dlgNagWarning.h"
#include "app/frmMain.h"
#include "foundation/BmException.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"
#include "platform/bmDownload.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

using namespace bm_app_detail;

namespace {

// Looks for a newer release, fetches the help document and shows the start-up windows.
// CheckForUpdates downloads a version file and feature notes to the user's data folder, parses the
// first into a bmUpdateInfo and hands a newer version to frmMain. OnProgramStart takes that record
// and may show the offer, so the check has to run before it. The dialogs and the notices share
// their state through bmRegistry: nag options, the tip index, the run counter and the version not
// to be reminded of. What a dialog stores on closing decides what the next start shows.
constexpr qint64 kMaxVersionFileBytes = 64 * 1024;
// Serves twice: as the download limit for the notes, and as the read limit in readText and
// dlgUpdate when a file is loaded back from disk.
constexpr qint64 kMaxFeatureNotesBytes = 1024 * 1024;
constexpr qint64 kMaxHelpDocumentBytes = 64 * 1024 * 1024;

// An unreadable file gives the same empty text as an empty file. ParseVersionFile then finds no
// "Version" line, and UpdateKind turns that into 0, no update.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.read(kMaxFeatureNotesBytes));
}

} // namespace

namespace bmNotices {

// Works line by line without requiring an order or a complete file. Fields without a line keep
// their defaults, so an empty text yields kind 0 and versionFound false.
bmUpdateInfo ParseVersionFile(const QString& text)
{
    bmUpdateInfo info;
    for (const QString& raw : text.split('\n')) {
        // Files with Windows line ends leave a carriage return on each piece after the split at
        // the line feed.
        const QString line = QString(raw).remove('\r');
        const qsizetype eq = line.indexOf('=');
        // A line without "=" still counts as found but carries an empty value. "Version = 5030"
        // gives "5030", since the blanks around the value are trimmed.
        const QString value = eq >= 0 ? line.mid(eq + 1).trimmed() : QString();
        // The longer prefixes first: "Version to ..." is no "Version" line of its own here.
        if (line.startsWith(QLatin1String("Minimum Version Can Update"))) {
            info.minVersion = value;
        } else if (line.startsWith(QLatin1String("Update Structure"))) {
            info.structure = value;
        } else if (line.startsWith(QLatin1String("Update Type"))) {
            // Any other type leaves kind as it was, which is 0 unless an earlier line set it. Such
            // a file therefore offers nothing, however new its version is.
            if (value == QLatin1String("Major")) info.kind = 1;
            else if (value == QLatin1String("Minor")) info.kind = 3;
        } else if (line.startsWith(QLatin1String("Version"))) {
            info.version = value;
            info.versionFound = true;
        }
    }
    return info;
}

int VersionNumber(const QString& version)
{
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    return fourDigits.match(version).hasMatch() ? version.toInt() : -1;
}

// With current 5030, a "Major" file of version 5040 gives 1, and one of version 5030 gives 0,
// because an equal version is not an update.
int UpdateKind(const bmUpdateInfo& info, int current)
{
    if (!info.versionFound) return 0;
    return VersionNumber(info.version) > current ? info.kind : 0;
}

// Minor updates (kind 3) raise no window at start-up, though CheckForUpdates still reports them to
// frmMain. After the user declines 5030, a file naming 5030 stays quiet (5030 > 5030 is false) and
// one naming 5040 is offered again.
bool ShowsOffer(const bmUpdateInfo& info, int versionToUpdate)
{
    return info.kind == 1 && VersionNumber(info.version) > versionToUpdate;
}

QString OfferText(const QString& version)
{
    QStringList digits;
    for (QChar c : version.left(4)) digits << QString(c);
    return QStringLiteral("Version ") + digits.join('.') + QStringLiteral(" of Bendmark is now available for download.");
}

// The empty result is the signal that no product site is set. CheckForUpdates and CheckForHelpPDF
// both test for it before they touch the network.
QString ProductFileAddress(const QString& file)
{
    QString site = QString::fromUtf8(bmRegistry().GetLocation(bmRegistry::ProductSite).GetCString()).trimmed();
    if (site.isEmpty()) return QString();
    while (site.endsWith('/')) site.chop(1);
    // The trailing slashes were cut above, so the address has a single slash here whether or not
    // the setting was typed with one.
    return site + QStringLiteral("/bendmark/") + file;
}

// The local name differs from the downloaded bmVersion.txt. CheckForUpdates writes and reads the
// file through this one function, so the two sides cannot drift apart.
QString VersionFilePath() { return UserDataFolder() + QStringLiteral("/update.check.txt"); }
QString FeatureNotesPath() { return UserDataFolder() + QStringLiteral("/update.features.rtf"); }

// Returns the parsed file with kind changed from what the file says to what applies to this
// installation. A default record, kind 0, comes back when there is no site, no network or no
// version file.
bmUpdateInfo CheckForUpdates(frmMain& main)
{
    bmUpdateInfo none;
    const QString versionAddress = ProductFileAddress(QStringLiteral("bmVersion.txt"));
    // No product site configured (a default install) means no network use at all.
    if (versionAddress.isEmpty() || !NetworkStatus::Current().IsAvailable()) return none;
    DownloadToFile(QUrl(versionAddress), VersionFilePath(), kMaxVersionFileBytes);
    // The notes are fetched before the version is known, so that dlgUpdate finds them on disk when
    // an offer is opened. The last argument is the text an RTF file begins with.
    DownloadToFile(QUrl(ProductFileAddress(QStringLiteral("update.features.rtf"))), FeatureNotesPath(),
                   kMaxFeatureNotesBytes, QByteArray("{\\rtf"));
    // The presence of the file decides whether to go on, not the result of the download call.
    if (!QFileInfo(VersionFilePath()).isFile()) return none;
    bmUpdateInfo info = ParseVersionFile(readText(VersionFilePath()));
    // Must come before the test below: until here kind is only the file's own claim and says
    // nothing about whether the version is newer.
    info.kind = UpdateKind(info, CurrentVersionNumber());
    if (info.kind > 0) main.SetUpdate(true, info.version, info.minVersion);
    return info;
}

// The font name is written out in the sentence, while OnProgramStart compares with kDesignFont.
// Change both together.
QString DefaultFontWarningText(const QString& sFont)
{
    return QStringLiteral("Your default system font is ") + sFont +
           QStringLiteral(".  Bendmark is designed to be viewed in Microsoft Sans Serif.  Some labels and controls may "
                          "not display properly in other fonts.");
}

// Shows its windows one after another in a fixed order: splash, font warning, update offer, tip.
// Nag options control three of them; the offer depends on ShowsOffer and the stored version
// instead.
void OnProgramStart(frmMain& main, const bmUpdateInfo& info)
{
    bmRegistry settings;
    if (settings.GetNagOption(bmOptions::kNagSplash)) {
        // The dialog is built inside the lambda, so it exists only while that runs and is gone
        // before the next window is considered. The other notices here follow the same pattern.
        AskDialog("frmSplashScreen", QStringLiteral("Bendmark"), QString(), PromptOk, PromptOk, [&]() {
            frmSplashScreen splash;
            return ButtonOf(splash.exec());
        });
    }
    const QString sFont = QApplication::font().family();
    if (sFont != QLatin1String(kDesignFont) && settings.GetNagOption(dlgNagWarning::kNagDefaultFont))
        dlgNagWarning::Ask(QStringLiteral("Default System Font"), DefaultFontWarningText(sFont),
                           dlgNagWarning::kNagDefaultFont, false);
    if (ShowsOffer(info, settings.GetVersionToUpdate())) {
        // ShowUpdateDialog reads the version back from frmMain and not from info, so frmMain has
        // to be told first.
        main.SetUpdate(true, info.version, info.minVersion);
        ShowUpdateDialog(main, true);
    }
    if (settings.GetNagOption(bmOptions::kNagTips)) {
        AskDialog("frmBMTip", QStringLiteral("Bendmark Tips"), QString(), PromptOk, PromptOk, [&]() {
            frmBMTip tip;
            return ButtonOf(tip.exec());
        });
    }
}

// A document found in any of the places HelpDocumentPath searches ends the matter without a
// download. A fetched one goes to the user's data folder, which is among those places, so the next
// call finds it.
bool CheckForHelpPDF()
{
    if (QFileInfo(HelpDocumentPath()).isFile()) return true;
    const QString address = ProductFileAddress(QLatin1String(HELP_PDF));
    if (address.isEmpty() || !NetworkStatus::Current().IsAvailable()) return false;
    return DownloadToFile(QUrl(address), UserDataFolder() + '/' + QLatin1String(HELP_PDF), kMaxHelpDocumentBytes,
                          QByteArray("%PDF-"));
}

// Batch runs are counted too but show nothing. Counter values 0 to 3 bring the welcome window;
// from 4 on the new-features notice takes its place, as long as its nag option is on.
void StartCounterAndNotices(bool batch)
{
    bmRegistry settings;
    const int count = settings.GetTimesRun();
    // Stored before any window opens, because dlgWelcomeToBendmark::done may write 4 to the same
    // counter. On a first start 1 is stored here, then 4 if the box is ticked; saving after the
    // window would overwrite that 4.
    settings.SetTimesRun(count + 1);
    if (batch) return;
    if (count <= 3) {
        AskDialog("dlgWelcomeToBendmark", QStringLiteral("Welcome to Bendmark"), QString(), PromptOk, PromptOk, [&]() {
            dlgWelcomeToBendmark dialog;
            return ButtonOf(dialog.exec());
        });
    } else if (settings.GetNagOption(bmOptions::kNagNewFeatures)) {
        // Starts as false, so the notice stays switched on unless the dialog ran and its box was
        // ticked.
        bool dontShow = false;
        const int answer = AskDialog("dlgNewFeatures", QStringLiteral("New Features Information"), QString(), PromptOk,
                                     PromptOk, [&]() {
                                         dlgNewFeatures dialog;
                                         const int result = dialog.exec();
                                         // Has to be read inside the lambda, while the dialog
                                         // still exists.
                                         dontShow = dialog.IsDontShowChecked();
                                         return ButtonOf(result);
                                     });
        (void)answer;
        settings.SetNagOption(bmOptions::kNagNewFeatures, !dontShow);
    }
}

// Scans the text once, tracking brace depth. Plain characters are escaped as they are added to the
// current paragraph, so the notes cannot bring in markup of their own; the tags in the result are
// those added here.
QString RichTextToHtml(const QByteArray& rtf)
{
    // Control words and groups are dropped; \par and \line make paragraphs and breaks;
    // a HYPERLINK field keeps its address as a link only when it is https.
    QString html;
    // Holds finished HTML, already escaped. Whatever is appended must be escaped first or be a tag
    // meant as such.
    QString paragraph;
    int depth = 0;
    // The depth of the group being dropped, or -1 when text is kept. For a font table opened at
    // depth 2 it is 2, and the brace that closes that group sets it back to -1.
    int skipDepth = -1;
    QString pendingLink;
    // Blank paragraphs are dropped, so runs of \par leave no empty space in the notes.
    auto flush = [&]() {
        if (!paragraph.trimmed().isEmpty()) html += QStringLiteral("<p>") + paragraph + QStringLiteral("</p>");
        paragraph.clear();
    };
    // Latin-1 maps each byte to one character, so no byte is lost or merged before the scan.
    const QString text = QString::fromLatin1(rtf);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            // Compared before depth is lowered, because skipDepth was recorded while inside the
            // group.
            if (depth == skipDepth) skipDepth = -1;
            --depth;
            continue;
        }
        if (c == '\\') {
            qsizetype j = i + 1;
            if (j < text.size() && !text[j].isLetter()) {
                const QChar escaped = text[j];
                if (escaped == '\'' && j + 2 < text.size()) {
                    // Two hex digits name a character: \'e9 gives 233, which is é. Setting i to
                    // the second digit lets the loop step past the whole escape.
                    const int code = text.mid(j + 1, 2).toInt(nullptr, 16);
                    if (skipDepth < 0) paragraph += QString(QChar(code)).toHtmlEscaped();
                    i = j + 2;
                } else {
                    // Only the escaped backslash and braces stand for themselves. Other symbols,
                    // such as the star in \*, are consumed without output.
                    if (skipDepth < 0 && (escaped == '\\' || escaped == '{' || escaped == '}'))
                        paragraph += escaped;
                    i = j;
                }
                continue;
            }
            while (j < text.size() && text[j].isLetter()) ++j;
            // The word is taken without its number, which is skipped next together with one
            // delimiting space. For "\fs20 Text" the word is "fs" and the scan resumes at "T"; a
            // second space would count as text.
            const QString word = text.mid(i + 1, j - i - 1);
            while (j < text.size() && (text[j].isDigit() || text[j] == '-')) ++j;
            if (j < text.size() && text[j] == ' ') ++j;
            i = j - 1;
            if (word == QLatin1String("par")) flush();
            else if (word == QLatin1String("line")) paragraph += QStringLiteral("<br>");
            else if (word == QLatin1String("tab")) paragraph += ' ';
            else if (word == QLatin1String("fonttbl") || word == QLatin1String("colortbl") ||
                     word == QLatin1String("stylesheet") || word == QLatin1String("info") ||
                     word == QLatin1String("pict"))
                skipDepth = depth;
            else if (word == QLatin1String("fldinst")) {
                // The field's instruction: HYPERLINK "address".
                const qsizetype end = text.indexOf('}', i);
                // The instruction runs up to the next closing brace and is taken out of the scan,
                // so the word HYPERLINK and the address do not appear as text.
                const QString instruction = text.mid(i + 1, end - i - 1);
                static const QRegularExpression link(QStringLiteral("HYPERLINK\\s+\"([^\"]+)\""));
                const QRegularExpressionMatch m = link.match(instruction);
                // Kept until the field's result group supplies the words to show. For a field that
                // is not a hyperlink it is empty, and the result then passes through the normal
                // scan as plain text.
                pendingLink = m.hasMatch() ? m.captured(1) : QString();
                // Groups opened inside the skipped text close at the brace that follows.
                depth += static_cast<int>(instruction.count('{'));
                // Stops just before the closing brace so that the loop handles it and lowers depth
                // as usual.
                i = end - 1;
            } else if (word == QLatin1String("fldrslt") && !pendingLink.isEmpty()) {
                const qsizetype end = text.indexOf('}', i);
                QString shown = text.mid(i + 1, end - i - 1).trimmed();
                // The braces have to be counted before they are removed in the next step, or depth
                // would fall too low at the closing ones and later text would be taken as lying
                // outside the document.
                depth += static_cast<int>(shown.count('{'));
                shown.remove('{');
                shown.remove(QRegularExpression(QStringLiteral("\\\\[a-z]+-?[0-9]* ?")));
                // With any other scheme the words stay as plain text and the address is dropped.
                if (pendingLink.startsWith(QLatin1String("https://")))
                    paragraph += QStringLiteral("<a href=\"") + pendingLink.toHtmlEscaped() + QStringLiteral("\">") +
                                 shown.toHtmlEscaped() + QStringLiteral("</a>");
                else
                    paragraph += shown.toHtmlEscaped();
                // Cleared so that the address cannot attach itself to the result of a later field.
                pendingLink.clear();
                i = end - 1;
            }
            continue;
        }
        // Line breaks in RTF source are only layout of the file; real breaks come from \par and
        // \line.
        if (c == '\r' || c == '\n') continue;
        // Text at depth 0 lies outside the document's outermost group and is ignored.
        if (skipDepth < 0 && depth > 0) paragraph += QString(c).toHtmlEscaped();
    }
    // The last paragraph often has no \par after it and would otherwise be lost.
    flush();
    return html;
}

} // namespace bmNotices

// ---- update offer ----

dlgUpdate::dlgUpdate(const QString& version, const QString& minVersion, bool showReminderChoice, QWidget* parent)
    : QDialog(parent)
{
    (void)minVersion;
    setWindowTitle(QStringLiteral("Bendmark Update"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel(bmNotices::OfferText(version), this));
    auto* notes = new QTextBrowser(this);
    // Without this QTextBrowser would follow a clicked link itself and replace the notes with the
    // target. The handler below passes the address to the desktop instead.
    notes->setOpenLinks(false);
    QFile file(bmNotices::FeatureNotesPath());
    // When the notes cannot be opened the box stays empty and the offer is still shown.
    if (file.open(QIODevice::ReadOnly)) notes->setHtml(bmNotices::RichTextToHtml(file.read(kMaxFeatureNotesBytes)));
    connect(notes, &QTextBrowser::anchorClicked, this, Guarded("notes anchorClicked", "bmNotices", [](const QUrl& url) {
                try {
                    UrlOpener::Current().Open(url.toString());
                } catch (BmException&) {
                }
            }));
    layout->addWidget(notes, 1);
    auto* link = CaptionedLink(QStringLiteral("You can download the new version here:"), QStringLiteral("download page"),
                               QStringLiteral("downloadLink"), this);
    connect(link, &QLabel::linkActivated, this, Guarded("link linkActivated", "bmNotices", [this]() {
                const QString page = QString::fromUtf8(bmRegistry().GetLocation(bmRegistry::DownloadPage).GetCString());
                try {
                    OpenAddressOrSay(page, bmRegistry::DownloadPage);
                } catch (BmException&) {
                }
                // Reached even when opening the page raised a BmException, so following the link
                // closes the offer either way.
                accept();
            }));
    layout->addWidget(link);
    m_dontRemind = new QCheckBox(QStringLiteral("Do not update to this version."), this);
    // The box is created even when hidden, so IsDontRemindChecked can read it in both uses and
    // gets false when the user never saw it.
    m_dontRemind->setVisible(showReminderChoice);
    layout->addWidget(m_dontRemind);
    QHBoxLayout* row = ButtonRow(layout);
    QPushButton* closeButton = AddButton(row, QStringLiteral("Close"), this, true);
    closeButton->setDefault(true);
    closeButton->setFocus();
    resize(480, 360);
}

bool dlgUpdate::IsDontRemindChecked() const { return m_dontRemind->isChecked(); }

// Expects frmMain to hold the version already, set through SetUpdate. Only the start-up form shows
// the check box and remembers the answer.
void ShowUpdateDialog(frmMain& main, bool atStartup)
{
    const QString version = main.GetUpdateVersion();
    bool dontRemind = false;
    AskDialog("dlgUpdate", QStringLiteral("Bendmark Update"), bmNotices::OfferText(version), PromptOk, PromptOk, [&]() {
        dlgUpdate dialog(version, main.GetMinUpdateVersion(), atStartup);
        const int result = dialog.exec();
        dontRemind = dialog.IsDontRemindChecked();
        return ButtonOf(result);
    });
    // A version that is not four digits gives -1 and is not stored, so it cannot replace an
    // earlier choice. A stored 5030 silences ShowsOffer until a higher number appears.
    if (atStartup && dontRemind && bmNotices::VersionNumber(version) > 0)
        bmRegistry().SetVersionToUpdate(bmNotices::VersionNumber(version));
}

// ---- tips ----

const BMTips kBMTips[NUMBER_OF_TIPS] = {{0, 48}, {1, 47}, {2, 34}};

namespace {

// The tip pictures are drawn here: a caption and a small sketch of what the tip is about.
QPixmap tipPicture(int picture)
{
    // Indexed by BMTips::picture, so each picture value in kBMTips must lie between 0 and
    // NUMBER_OF_TIPS - 1. A new tip needs a text here as well as its row there.
    static const char* const kTexts[NUMBER_OF_TIPS] = {
        "The cohort tree of an output window can be filtered: show only the cohorts and models you need.",
        "Age-adjusted rates can be computed from counts and populations with a standard population.",
        "The format of an independent variable can be defined so that years and dates read well.",
    };
    QPixmap pixmap(420, 200);
    pixmap.fill(QColor(240, 248, 248));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 128, 128), 3));
    // The middle point rises by 10 pixels per picture, at heights 110, 100 and 90, so that the
    // sketches differ.
    p.drawPolyline(QPolygonF({QPointF(20, 170), QPointF(120, 110 - picture * 10.0), QPointF(200, 130)}));
    p.setPen(QColor(47, 79, 79));
    QFont f = p.font();
    f.setPixelSize(15);
    p.setFont(f);
    p.drawText(QRectF(210, 20, 195, 160), Qt::TextWordWrap | Qt::AlignVCenter, QString::fromLatin1(kTexts[picture]));
    return pixmap;
}

} // namespace

// Opens on the tip after the one stored by done, so successive starts walk through the tips.
// showTip comes last because it needs both labels and a valid m_tip.
frmBMTip::frmBMTip(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bendmark Tips"));
    auto* layout = new QVBoxLayout(this);
    m_picture = new QLabel(this);
    layout->addWidget(m_picture);
    m_helpLink = LinkLabel(QStringLiteral("For more information, click here."),
                           QStringLiteral("tipHelp"), this);
    // The topic is looked up at the click, so this one connection serves whichever tip is showing.
    connect(m_helpLink, &QLabel::linkActivated, this,
            Guarded("m_helpLink linkActivated", "bmNotices", [this]() { LoadHelpPage(kBMTips[m_tip].helpTopic); }));
    layout->addWidget(m_helpLink);
    m_dontShow = new QCheckBox(QStringLiteral("Don't show tips when starting Bendmark"), this);
    layout->addWidget(m_dontShow);
    QHBoxLayout* row = ButtonRow(layout);
    auto* previous = new QPushButton(QStringLiteral("Previous Tip"), this);
    auto* next = new QPushButton(QStringLiteral("Next Tip"), this);
    row->addWidget(previous);
    row->addWidget(next);
    QPushButton* closeButton = AddButton(row, QStringLiteral("Close"), this, true);
    closeButton->setDefault(true);
    closeButton->setFocus();
    connect(next, &QPushButton::clicked, this, Guarded("OnNextTipClick()", "bmNotices", [this] { OnNextTipClick(); }));
    connect(previous, &QPushButton::clicked, this,
            Guarded("OnPrevTipClick()", "bmNotices", [this] { OnPrevTipClick(); }));
    bmRegistry settings;
    // A stored 2 gives 3 % 3 = 0, the first tip again. In C++ the remainder of a negative number
    // can be negative, hence the correction on the next line.
    m_tip = (settings.GetTipIndex() + 1) % NUMBER_OF_TIPS;
    if (m_tip < 0) m_tip = 0;
    m_dontShow->setChecked(!settings.GetNagOption(bmOptions::kNagTips));
    showTip();
}

void frmBMTip::showTip()
{
    m_picture->setPixmap(tipPicture(kBMTips[m_tip].picture));
    m_helpLink->setVisible(kBMTips[m_tip].helpTopic != HELP_NONE);
}

void frmBMTip::OnNextTipClick()
{
    m_tip = (m_tip + 1) % NUMBER_OF_TIPS;
    showTip();
}

void frmBMTip::OnPrevTipClick()
{
    // Adding NUMBER_OF_TIPS first keeps the sum from going negative: from tip 0, (0 + 3 - 1) % 3 =
    // 2.
    m_tip = (m_tip + NUMBER_OF_TIPS - 1) % NUMBER_OF_TIPS;
    showTip();
}

// Qt brings accept, reject and closing the window through done, so the choice and the position are
// saved however the tip is closed.
void frmBMTip::done(int result)
{
    try {
        bmRegistry settings;
        // The box says "don't show" while the option means "show", hence the negation here and in
        // the constructor.
        settings.SetNagOption(bmOptions::kNagTips, !m_dontShow->isChecked());
        settings.SetTipIndex(m_tip);
    } catch (BmException& e) {
        e.AddCallpath("OnClose()", "frmBMTip");
    }
    QDialog::done(result);
}

// ---- new features, welcome, splash ----

dlgNewFeatures::dlgNewFeatures(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New Features Information"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel(
        QStringLiteral("Version 5.0 brings a new user interface: every file has its own window with menu tabs, and "
                       "the File tab holds the recent files and the options. New default settings apply to the "
                       "maximum number of bendmarks, the model selection method and the confidence intervals."),
        this));
    struct Link {
        const char* text;
        int topic;
    };
    static const Link kLinks[] = {{"Number of bendmarks", 25}, {"Heteroscedastic errors", 10},
                                  {"The default settings of version 5.0", 58}};
    for (const Link& l : kLinks) {
        auto* label = LinkLabel(QString::fromLatin1(l.text),
                                QStringLiteral("topic") + QString::number(l.topic), this);
        // Copied so that the handler owns its number and does not refer to the loop's variable,
        // which is gone by the time of a click.
        const int topic = l.topic;
        connect(label, &QLabel::linkActivated, this,
                Guarded("label linkActivated", "bmNotices", [topic]() { LoadHelpPage(topic); }));
        layout->addWidget(label);
    }
    auto* history = LinkLabel(QStringLiteral("Revision history"), QStringLiteral("history"), this);
    connect(history, &QLabel::linkActivated, this,
            Guarded("history linkActivated", "bmNotices", []() { LoadWebPage(WEB_REVISION_HISTORY); }));
    layout->addWidget(history);
    m_dontShow = new QCheckBox(QStringLiteral("Do not show this message again."), this);
    layout->addWidget(m_dontShow);
    QHBoxLayout* row = ButtonRow(layout);
    QPushButton* closeButton = AddButton(row, QStringLiteral("Close"), this, true);
    closeButton->setDefault(true);
    closeButton->setFocus();
}

// The dialog stores nothing itself; StartCounterAndNotices reads this after exec and writes the
// nag option.
bool dlgNewFeatures::IsDontShowChecked() const { return m_dontShow->isChecked(); }

dlgWelcomeToBendmark::dlgWelcomeToBendmark(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Welcome to Bendmark"));
    setMinimumWidth(440);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel(QStringLiteral("Welcome to Bendmark. These pages help with the first steps:"), this));
    struct Link {
        const char* text;
        int topic; // -1: the sample-analysis web page
    };
    static const Link kLinks[] = {{"How to use Bendmark with your own data", 52},
                                  {"How to import data from Ratedesk", 51},
                                  {"Additional sample sessions", -1}};
    for (const Link& l : kLinks) {
        auto* label = LinkLabel(QString::fromLatin1(l.text),
                                QStringLiteral("welcome") + QString::number(l.topic), this);
        const int topic = l.topic;
        connect(label, &QLabel::linkActivated, this, Guarded("label linkActivated", "bmNotices", [topic]() {
                    // -1 is no help topic but marks the entry that leads to a web page, so it must
                    // not reach LoadHelpPage.
                    if (topic < 0)
                        LoadWebPage(WEB_SAMPLE_ANALYSES);
                    else
                        LoadHelpPage(topic);
                }));
        layout->addWidget(label);
    }
    m_dontShow = new QCheckBox(QStringLiteral("Do not show this again."), this);
    layout->addWidget(m_dontShow);
    QHBoxLayout* row = ButtonRow(layout);
    QPushButton* closeButton = AddButton(row, QStringLiteral("Close"), this, true);
    closeButton->setDefault(true);
    closeButton->setFocus();
}

// Ticking the box moves the run counter past the welcome stage instead of using a nag option.
void dlgWelcomeToBendmark::done(int result)
{
    if (m_dontShow->isChecked()) {
        try {
            // 4 is the first value that fails the "count <= 3" test in StartCounterAndNotices; the
            // two numbers have to change together.
            bmRegistry().SetTimesRun(4);
        } catch (BmException&) {
        }
    }
    QDialog::done(result);
}

QPixmap frmSplashScreen::Picture(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(QColor(0, 128, 128));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double w = size.width(), h = size.height();
    p.drawPolyline(QPolygonF({QPointF(0.1 * w, 0.8 * h), QPointF(0.5 * w, 0.4 * h), QPointF(0.9 * w, 0.55 * h)}));
    QFont f = p.font();
    f.setPixelSize(static_cast<int>(h / 7));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0.05 * h, w, h / 4), Qt::AlignCenter, QStringLiteral("Bendmark"));
    f.setPixelSize(static_cast<int>(h / 18));
    f.setBold(false);
    p.setFont(f);
    QString version = QString::fromLatin1(PROGRAM_VERSION);
    // The sentence already says "Version", so the letter V is taken out of the program's version
    // text.
    version.remove('V');
    p.drawText(QRectF(0, 0.85 * h, w, h / 10), Qt::AlignCenter,
               QStringLiteral("Version ") + version + QStringLiteral(" - ") + QString::fromLatin1(RELEASE_DATE));
    return pixmap;
}

frmSplashScreen::frmSplashScreen(QWidget* parent) : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(this);
    picture->setPixmap(Picture(QSize(480, 300)));
    layout->addWidget(picture);
    // The window has no frame to close it by, so it accepts itself after 4 seconds. Passing this
    // as the context means Qt drops the call if a click has already ended and destroyed the
    // splash.
    QTimer::singleShot(4000, this, &QDialog::accept);
}

void frmSplashScreen::mousePressEvent(QMouseEvent*) { accept(); }
