// Menu panels, the start page, sample sessions and window arrangement.
#include "app/frmMenuPanels.h"

#include "app/bmErrorDisplay.h"
#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmStartup.h"
#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"
#include "app/dlgPreferences.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "platform/bmPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace bm_app_detail;

namespace {

// A tool-button picture of our own: a rounded square with a glyph.
QIcon glyphIcon(const QString& glyph)
{
    QPixmap pixmap(28, 28);
    // A new QPixmap holds undefined pixels, so it is cleared before drawing; the transparent fill
    // keeps the corners outside the rounded square see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 128, 128));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 26, 26), 5, 5);
    // The pen was switched off so that the square has no outline. Text is drawn with the pen, so
    // without this line the glyph would not appear.
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(1, 1, 26, 26), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

// Drops the result of RunGuarded, so a caller cannot tell whether the action completed. It suits
// handlers that have nothing left to do afterwards.
void guarded(const char* step, const char* cls, const std::function<void()>& action)
{
    (void)RunGuarded(step, cls, action);
}

} // namespace

// Lays out an empty row that ends in a stretch. The derived panels then fill it through addButton,
// which relies on that stretch staying the last item. The panel keeps a reference to its owner, so
// the owner must outlive it.
bmMenuPanel::bmMenuPanel(frmStart& owner) : QWidget(nullptr), m_owner(owner)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 2, 8, 2);
    m_row->setSpacing(4);
    m_row->addStretch(1);
}

// Builds one button and puts it at the right end of those already in the row. The caller connects
// the returned button; the panel owns it as its parent.
QToolButton* bmMenuPanel::addButton(const QString& caption, const QString& tip, const QString& glyph)
{
    auto* button = new QToolButton(this);
    button->setText(caption);
    // The trimmed caption is the key that Button() searches for, so "Close " is stored as "Close".
    // Ampersands stay in the key: "&Switch Windows" must be looked up with its ampersand.
    button->setObjectName(caption.trimmed());
    // Without a tip the caption serves as one, minus the ampersands that mark a shortcut letter:
    // "&New Window" gives "New Window".
    button->setToolTip(tip.isEmpty() ? QString(caption).remove('&') : tip);
    button->setIcon(glyphIcon(glyph));
    button->setIconSize(QSize(28, 28));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(64);
    // The last item is the stretch, so count() - 1 is the place just before it. With two buttons
    // present the count is 3 and the new button goes in at index 2, which keeps the buttons packed
    // to the left.
    m_row->insertWidget(m_row->count() - 1, button);
    return button;
}

// Trims the caption just as addButton does and returns null when no button carries that name, so
// callers have to check the result.
QToolButton* bmMenuPanel::Button(const QString& caption) const
{
    return findChild<QToolButton*>(QString(caption).trimmed());
}

// ---- start page ----

frmStartPage::frmStartPage(frmStart& owner) : QWidget(nullptr)
{
    (void)owner;
    setObjectName(QStringLiteral("startPage"));
    auto* layout = new QVBoxLayout(this);
    // The top margin of 150 keeps the text clear of the emblem, which paintEvent draws between y =
    // 24 and y = 134. Change the two together.
    layout->setContentsMargins(60, 150, 60, 40);
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("startText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    QString version = QString::fromLatin1(PROGRAM_VERSION);
    // Takes out each capital V, not just a leading one, because the text below already puts the
    // word "Version" in front of the number.
    version.remove('V');
    text->setText(QStringLiteral("<p style='font-size:15pt'>Trend analysis of rates, proportions and counts</p>"
                                 "<p>Start a new session from a data file with <b>New</b>, or open a session, "
                                 "template or output file with <b>Open</b>. The <b>Sample Sessions</b> tab opens "
                                 "ready-made examples; <b>Help</b> leads to the user guide.</p>"
                                 "<p style='color:#555'>Version ") +
                  version + QStringLiteral(" &middot; ") + QString::fromLatin1(RELEASE_DATE) + QStringLiteral("</p>"));
    layout->addWidget(text);
    layout->addStretch(1);
}

// Draws the emblem and the program name straight onto the page, behind the label. The coordinates
// are fixed and do not scale with the window.
void frmStartPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A bent trend line: two segments meeting at a change point, the program's emblem.
    const QRectF box(60, 24, 360, 110);
    // Five thin horizontal rules split the box into four bands of 110 / 4 = 27.5 pixels, at y =
    // 24, 51.5, 79, 106.5 and 134.
    p.setPen(QPen(QColor(200, 220, 220), 1));
    for (int i = 0; i <= 4; ++i) p.drawLine(QPointF(box.left(), box.top() + i * box.height() / 4),
                                            QPointF(box.right(), box.top() + i * box.height() / 4));
    p.setPen(QPen(QColor(0, 128, 128), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With the box at (60, 24) the points come to a = (60, 124), bend = (260, 54) and c = (420,
    // 79). As y grows downwards, the line climbs to the bend and then falls off more gently.
    const QPointF a(box.left(), box.bottom() - 10), bend(box.left() + 200, box.top() + 30),
        c(box.right(), box.top() + 55);
    p.drawPolyline(QPolygonF({a, bend, c}));
    p.setBrush(QColor(47, 79, 79));
    // Drawn after the line so that the marker covers the joint. The thick line pen is still set
    // and gives the dot its lighter rim.
    p.drawEllipse(bend, 6, 6);
    QFont font = p.font();
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(47, 79, 79));
    // The point is the left end of the text's baseline, not its top corner: (450, 94), to the
    // right of the emblem box.
    p.drawText(QPointF(box.right() + 30, box.top() + 70), QStringLiteral("Bendmark"));
}

// ---- Start and Session panels ----

frmStartMenu::frmStartMenu(frmStart& owner) : bmMenuPanel(owner)
{
    // New and Open go through the owner window's own handlers here, whereas the session panel
    // calls the main object directly with an opening point.
    setObjectName(QStringLiteral("frmStartMenu"));
    connect(addButton(QStringLiteral("New"), QStringLiteral("New session from a data file"), QStringLiteral("+")),
            &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() { m_owner.OnFileNewClick(); }));
    connect(addButton(QStringLiteral("Open"), QStringLiteral("Open a session, template or output file"),
                      QStringLiteral("\u25B2")),
            &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() { m_owner.OnFileOpenDialog(); }));
    connect(addButton(QStringLiteral("Options"), QString(), QStringLiteral("\u2699")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() { dlgPreferences::Show(m_owner.GetMainForm()); }));
}

frmSessionMenu::frmSessionMenu(frmStart& owner) : bmMenuPanel(owner)
{
    // The buttons that need a session ask the owner for it at the moment of the click and do
    // nothing when there is none, so the panel can be built before a session exists.
    setObjectName(QStringLiteral("frmSessionMenu"));
    connect(addButton(QStringLiteral("New"), QString(), QStringLiteral("+")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels",
                    [this]() { m_owner.GetMainForm().OnNewSessionClickFromStart(m_owner.OpenPoint()); }));
    connect(addButton(QStringLiteral("Open"), QString(), QStringLiteral("\u25B2")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels",
                    [this]() { m_owner.GetMainForm().OnOpenFileClick(m_owner.OpenPoint()); }));
    connect(addButton(QStringLiteral("Save"), QString(), QStringLiteral("\u25BC")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() { m_owner.OnSaveClick(); }));
    connect(addButton(QStringLiteral("Close "), QString(), QStringLiteral("\u2715")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() { m_owner.CloseStartForm(); }));
    // The doubled ampersand shows as a single one on the button, since a lone one would mark a
    // shortcut letter.
    connect(addButton(QStringLiteral("Save && Close"), QString(), QStringLiteral("\u2714")), &QToolButton::clicked,
            this, Guarded("option clicked", "frmMenuPanels", [this]() {
                // The window closes only after Save() has returned true. A save that reports false
                // leaves it open with the session still in it.
                if (m_owner.GetFrmSession() && m_owner.GetFrmSession()->Save()) m_owner.CloseStartForm();
            }));
    // The session's parameters, for a session opened from a file and one retrieved from an
    // output alike (the File panel's Print does nothing for a retrieved one).
    connect(addButton(QStringLiteral("Print"), QString(), QStringLiteral("P")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() {
                if (m_owner.GetFrmSession()) m_owner.GetFrmSession()->PrintSession();
            }));
    connect(addButton(QStringLiteral("Execute"), QString(), QStringLiteral("\u25B6")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() {
                if (m_owner.GetFrmSession()) m_owner.GetFrmSession()->Execute(false);
            }));
    connect(addButton(QStringLiteral("Execute Silent"), QStringLiteral("Execute Without Warning Messages"),
                      QStringLiteral("\u25B7")),
            &QToolButton::clicked, this, Guarded("option clicked", "frmMenuPanels", [this]() {
                // Differs from the Execute button in the argument alone: true asks for a run
                // without warning messages, false for the normal one.
                if (m_owner.GetFrmSession()) m_owner.GetFrmSession()->Execute(true);
            }));
    connect(addButton(QStringLiteral("Options"), QString(), QStringLiteral("\u2699")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() {
                if (m_owner.GetFrmSession()) m_owner.GetFrmSession()->SessionPreferencesClick();
            }));
}

frmOutputMenuPlaceholder::frmOutputMenuPlaceholder(frmStart& owner) : bmMenuPanel(owner)
{
    // The object name lacks the "Placeholder" of the class name, so a lookup by object name has to
    // use "frmOutputMenu".
    setObjectName(QStringLiteral("frmOutputMenu"));
    connect(addButton(QStringLiteral("Close"), QString(), QStringLiteral("\u2715")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() { m_owner.CloseStartForm(); }));
}

frmHelpMenu::frmHelpMenu(frmStart& owner) : bmMenuPanel(owner)
{
    setObjectName(QStringLiteral("frmHelpMenu"));
    connect(addButton(QStringLiteral("Online Help"), QString(), QStringLiteral("?")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", []() { LoadHelpPage(HELP_ROOT); }));
    connect(addButton(QStringLiteral("FAQ"), QString(), QStringLiteral("F")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", []() { LoadWebPage(WEB_FAQ); }));
    connect(addButton(QStringLiteral("Tech Support"), QString(), QStringLiteral("T")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", []() { LoadWebPage(WEB_TECH_SUPPORT); }));
    connect(addButton(QStringLiteral("Website"), QString(), QStringLiteral("W")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", []() { LoadWebPage(WEB_HOME); }));
    connect(addButton(QStringLiteral("About"), QString(), QStringLiteral("i")), &QToolButton::clicked, this,
            Guarded("option clicked", "frmMenuPanels", [this]() { frmAbout::Show(m_owner.GetFontFactor()); }));
}

// ---- sample sessions ----

namespace bmSamples {

namespace {
// Indexed directly by SampleType with no range check, so the order must follow the enum's values,
// and a new sample type needs a stem here as well as a button in kEntries.
const char* const kStems[4] = {"Sample", "Sample.Crude.Rate.Calculation", "Sample.Age.Adjusted.Rate.Calculation",
                               "Sample.Jump.CR.Standard"};
}

// DataFile and SessionFile add their endings to the same stem, so a sample's two files always
// share a base name: index 1 gives "Sample.Crude.Rate.Calculation.Data.txt" and
// "Sample.Crude.Rate.Calculation.Session.bms".
QString DataFile(SampleType type) { return QString::fromLatin1(kStems[type]) + QStringLiteral(".Data.txt"); }
QString SessionFile(SampleType type) { return QString::fromLatin1(kStems[type]) + QStringLiteral(".Session.bms"); }
// The user's own copy, from which samples are opened; BundledFolder() is the source from which
// missing files are restored.
QString Folder() { return UserDataFolder() + QStringLiteral("/Sample"); }
QString BundledFolder() { return bmPaths::DataFolder() + QStringLiteral("/samples"); }

// Returns full paths, the data file before the session file, and an empty list when both are
// there. A directory with the right name still counts as missing, because isFile() is asked rather
// than exists().
QStringList MissingFiles(const QString& folder, SampleType type)
{
    QStringList missing;
    for (const QString& name : {DataFile(type), SessionFile(type)}) {
        const QString path = folder + '/' + name;
        if (!QFileInfo(path).isFile()) missing << path;
    }
    return missing;
}

// Copies the absent files from the local bundle; despite the name nothing is fetched over a
// network. Files already in the folder are left alone, so a sample the user has edited keeps its
// changes.
bool DownloadSampleFiles(const QString& bundle, const QString& folder, SampleType type)
try {
    QDir().mkpath(folder);
    for (const QString& path : MissingFiles(folder, type)) {
        QFile::copy(bundle + '/' + QFileInfo(path).fileName(), path);
    }
    // The results of mkpath and copy are not looked at one by one. Looking for the files again
    // covers both: a folder that could not be made or a file absent from the bundle still shows up
    // as missing.
    return MissingFiles(folder, type).isEmpty();
} catch (BmException& e) {
    e.AddCallpath("DownloadSampleFiles(bool, bool, SampleType)", "frmSampleSessionMenu");
    throw;
}

} // namespace bmSamples

frmSampleSessionMenu::frmSampleSessionMenu(frmStart& owner) : bmMenuPanel(owner)
{
    setObjectName(QStringLiteral("frmSampleSessionMenu"));
    struct Entry {
        const char* caption;
        const char* tip;
        const char* glyph;
    };
    // Entry i opens the sample whose SampleType value is i, so this order has to match kStems.
    static const Entry kEntries[4] = {
        {"Standard Analysis", "Sample Regression Analysis", "S"},
        {"Crude Rate", "Sample Crude Rate Analysis", "C"},
        {"Age Adj. Rate", "Sample Age Adjusted Rate Analysis", "A"},
        {"Jump Model", "Sample Jump Model Analysis", "J"},
    };
    for (int i = 0; i < 4; ++i) {
        connect(addButton(QString::fromLatin1(kEntries[i].caption), QString::fromLatin1(kEntries[i].tip),
                          QString::fromLatin1(kEntries[i].glyph)),
                &QToolButton::clicked, this, Guarded("option clicked", "frmMenuPanels", [this, i]() {
                    // The index is captured by value because the loop variable is gone by the time
                    // of a click. The two folders are worked out at the click, not when the panel
                    // is built.
                    OnLoadSampleClick(static_cast<SampleType>(i), bmSamples::Folder(), bmSamples::BundledFolder());
                }));
    }
}

// Offers to restore missing files, opens the sample, puts the recent files back and closes a start
// page it was launched from. Returns true only if the session opened. A BmException is displayed
// here and turned into false; other exceptions pass on to the caller.
bool frmSampleSessionMenu::OnLoadSampleClick(SampleType type, const QString& folder, const QString& bundle)
try {
    const QStringList missing = bmSamples::MissingFiles(folder, type);
    if (!missing.isEmpty()) {
        QString text = QStringLiteral("Bendmark could not find the following files needed to load the sample "
                                      "session:\n\n");
        for (const QString& path : missing) text += path + '\n';
        // The files come from the installed samples, not from the internet: the question says so.
        text += QStringLiteral("\nWould you like to restore them from the installed samples and load the sample?");
        // Anything but Yes, including a dismissed question, ends the load before a file is
        // touched.
        if (Prompter::Current().Message(QStringLiteral("Missing Sample Files"), text, PromptIcon::Question,
                                        PromptYes | PromptNo, PromptYes) != PromptYes)
            return false;
        if (!bmSamples::DownloadSampleFiles(bundle, folder, type)) {
            Prompter::Current().Message(QStringLiteral("Error"),
                                        QStringLiteral("An error occurred while restoring the sample files from "
                                                       "the installed samples."),
                                        PromptIcon::Error);
            return false;
        }
    }
    // The sample opens as a session; the recent-file list is left as it was.
    frmMain& main = m_owner.GetMainForm();
    const QString session = folder + '/' + bmSamples::SessionFile(type);
    const bool startPage = m_owner.GetStartType() == START_PAGE;
    // A copy is needed: GetMRUFiles() returns a reference to the live list, which would follow any
    // change made while the sample opens.
    const QStringList recents = main.GetMRUFiles();
    main.OpenBendmarkFile(session, m_owner.OpenPoint(), true);
    // OpenBendmarkFile returns nothing, so its outcome is read from the main object's flag.
    const bool opened = main.GetFileOpened();
    if (opened) {
        // The old list must be put back before it is saved, or the saved list could contain the
        // sample.
        main.SetMRUFiles(recents);
        main.SaveMRUList();
    }
    // The start page goes last, and only after a successful open. Closing it first could leave no
    // window, which the main object takes as the sign that the program may end. After a failure
    // the page stays for another try.
    if (opened && startPage) m_owner.CloseStartForm();
    return opened;
} catch (BmException& e) {
    e.AddCallpath("OnLoadSampleClick()", "frmSampleSessionMenu");
    DisplayBasisException(e);
    return false;
}

// ---- View panel ----

dlgArrangeAll::dlgArrangeAll(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Arrange Windows"));
    auto* layout = new QVBoxLayout(this);
    // The position of each name is its ArrangeWindows value, since GetArrangeType() casts the
    // index of the checked button. Keep this list and the enum in the same order.
    const char* const names[5] = {"Cascade", "Minimize All", "Restore All", "Close All", "Close All Except This"};
    for (int i = 0; i < 5; ++i) {
        m_choices[i] = new QRadioButton(QString::fromLatin1(names[i]), this);
        layout->addWidget(m_choices[i]);
    }
    QHBoxLayout* row = ButtonRow(layout);
    AddButton(row, QStringLiteral("OK"), this, true);
    AddButton(row, QStringLiteral("Cancel"), this, false);
}

ArrangeWindows dlgArrangeAll::GetArrangeType() const
{
    for (int i = 0; i < 5; ++i) {
        if (m_choices[i]->isChecked()) return static_cast<ArrangeWindows>(i);
    }
    // No button is checked when the dialog opens, so pressing OK straight away means Cascade.
    return ARRANGE_CASCADE;
}

// Returns the chosen arrangement as an int, or -1 when the answer is not OK, so a caller must test
// the sign before casting to ArrangeWindows.
int dlgArrangeAll::Ask(const QPoint& at)
{
    int choice = ARRANGE_CASCADE;
    const int answer = AskDialog("dlgArrangeAll", QStringLiteral("Arrange Windows"), QString(), PromptOk | PromptCancel,
                                 PromptOk, [&]() {
                                     dlgArrangeAll dialog;
                                     dialog.move(at);
                                     const int result = dialog.exec();
                                     // Read inside the lambda, because the dialog and its buttons
                                     // are destroyed when the lambda returns. It is read after
                                     // Cancel too, but the final line then discards it.
                                     choice = dialog.GetArrangeType();
                                     return ButtonOf(result);
                                 });
    return answer == PromptOk ? choice : -1;
}

frmViewMenu::frmViewMenu(frmStart& owner) : bmMenuPanel(owner)
{
    setObjectName(QStringLiteral("frmViewMenu"));
    connect(addButton(QStringLiteral("&New Window"), QString(), QStringLiteral("+")), &QToolButton::clicked, this,
            &frmViewMenu::OnNewWindowClick);
    QToolButton* arrange = addButton(QStringLiteral("&Arrange All"), QString(), QStringLiteral("\u25A4"));
    connect(arrange, &QToolButton::clicked, this, Guarded("arrange clicked", "frmMenuPanels", [this, arrange]() {
                guarded("Cascade()", "frmViewMenu", [&]() {
                    // Places the dialog just below the button: 6 pixels to the left of its edge
                    // and 2 under it, converted to screen coordinates because the dialog has no
                    // parent.
                    const int how = dlgArrangeAll::Ask(arrange->mapToGlobal(QPoint(-6, arrange->height() + 2)));
                    if (how >= 0)
                        Arrange(m_owner.GetMainForm(), m_owner.GetOpenFileIndex(), static_cast<ArrangeWindows>(how));
                });
            }));
    connect(addButton(QStringLiteral("&Switch Windows"), QString(), QStringLiteral("\u21C4")), &QToolButton::clicked,
            this, Guarded("OnSwitchWindowClick()", "frmMenuPanels", [this] { OnSwitchWindowClick(); }));
}

void frmViewMenu::OnNewWindowClick()
{
    // frameGeometry() includes the title bar and border, so the point passed on is the window's
    // outer corner. The false marks this as a later window, not the first one of the start.
    guarded("OnNewWindowClick()", "frmViewMenu",
            [&]() { m_owner.GetMainForm().OpenStartWindow(m_owner.frameGeometry().topLeft(), false); });
}

// Builds the menu afresh from the open-window list at each click, so titles and the check mark are
// current. The menu lives on the stack; exec() blocks until it closes, and the actions go with it.
void frmViewMenu::OnSwitchWindowClick()
{
    guarded("OnSwitchWindowClick()", "frmViewMenu", [&]() {
        QMenu menu;
        for (const openFiles& entry : m_owner.GetMainForm().GetOpenFilesVector()) {
            QAction* action = menu.addAction(entry.sTitle);
            action->setCheckable(true);
            action->setChecked(entry.iOpenFileIndex == m_owner.GetOpenFileIndex());
            // The lambda captures this pointer rather than the entry, which is a reference into
            // the main object's list and could be invalid once that list changes.
            bmFileWindow* window = entry.theStartForm;
            connect(action, &QAction::triggered, &menu, Guarded("action triggered", "frmMenuPanels", [window]() {
                        if (window) window->BringToFront();
                    }));
        }
        // The caption has to equal the one given to addButton, ampersand included. If no button is
        // found, the menu opens at the mouse pointer instead.
        QToolButton* button = Button(QStringLiteral("&Switch Windows"));
        menu.exec(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
    });
}

void frmViewMenu::Arrange(frmMain& main, int thisIndex, ArrangeWindows how)
{
    // Copied because the getter returns a reference to the live list, and closing windows can
    // remove entries from it while the loops below are running.
    const std::vector<openFiles> windows = main.GetOpenFilesVector();
    // Gives null for an entry without a window and for a window that is not a frmStart; the
    // cascade, minimize and restore loops skip such entries.
    auto widgetOf = [](const openFiles& entry) { return dynamic_cast<frmStart*>(entry.theStartForm); };
    switch (how) {
    case ARRANGE_CASCADE: {
        // Each window placed moves the next by (34, 34), and this window is held back to come last
        // and on top. With windows 0, 1 and 2 and this one being 1, window 0 goes to (0, 0), 2 to
        // (34, 34) and 1 to (68, 68).
        QPoint at(0, 0);
        frmStart* self = nullptr;
        for (const openFiles& entry : windows) {
            frmStart* w = widgetOf(entry);
            if (!w) continue;
            if (entry.iOpenFileIndex == thisIndex) {
                self = w;
                continue;
            }
            w->setGeometry(QRect(at, QSize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT)));
            w->BringToFront();
            at += QPoint(frmMain::LEFT_OFFSET, frmMain::TOP_OFFSET);
        }
        if (self) {
            self->setGeometry(QRect(at, QSize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT)));
            self->BringToFront();
        }
        break;
    }
    case ARRANGE_MINIMIZE:
        for (const openFiles& entry : windows) {
            if (frmStart* w = widgetOf(entry)) w->showMinimized();
        }
        break;
    case ARRANGE_RESTORE:
        for (const openFiles& entry : windows) {
            if (frmStart* w = widgetOf(entry)) w->showNormal();
        }
        // A second pass, run once all windows are restored, so that the window the command came
        // from ends up in front rather than the last one in the list.
        for (const openFiles& entry : windows) {
            if (entry.iOpenFileIndex == thisIndex && entry.theStartForm) entry.theStartForm->BringToFront();
        }
        break;
    case ARRANGE_CLOSE_ALL:
    case ARRANGE_CLOSE_OTHERS:
        // Goes backwards, so the most recently listed window closes first. Both closing choices
        // share this loop; they differ only in whether the window with thisIndex is passed over.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (how == ARRANGE_CLOSE_OTHERS && it->iOpenFileIndex == thisIndex) continue;
            if (it->theStartForm) it->theStartForm->CloseWindow();
        }
        break;
    }
}
