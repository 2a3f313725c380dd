// The per-file window: construction by kind, titles, tabs, File panel, options page, closing, moving and resizing.
#include "app/frmStart.h"

#include "app/bmErrorDisplay.h"
#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmNotices.h"
#include "app/bmOptions.h"
#include "app/bmRegistry.h"
#include "app/bmStartup.h"
#include "app/bmWheelGuard.h"
#include "app/dlgCustomMessageBox.h"
#include "app/frmMain.h"
#include "app/frmMenuPanels.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Goes with the handler description into Guarded, and into AddCallpath when a method passes an
// exception on, so a reported error names this class next to the step that failed.
constexpr const char* kClass = "frmStart";
const QColor kTeal(0, 128, 128);

// Builds a flat button for the teal title bar. The parent owns it, and the object name lets it be
// found later. The style sheet carries its own colours for hover and disabled, since the white
// text needs the dark bar behind it.
QPushButton* titleButton(const QString& text, const QString& name, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFlat(true);
    button->setFixedSize(30, 24);
    button->setStyleSheet(QStringLiteral("QPushButton{color:white;border:none;font-weight:bold;}"
                                         "QPushButton:hover{background:#2f4f4f;}"
                                         "QPushButton:disabled{color:#7fbfbf;}"));
    return button;
}

// A small square icon with the file kind's letters: drawn here, so the program needs no
// picture files for it.
QIcon kindIcon(const QString& kind)
{
    struct Look {
        const char* kind;
        const char* letters;
        QColor colour;
    };
    static const Look kLooks[] = {
        {"session", "BMS", QColor(0, 128, 128)},   {"output", "BMO", QColor(0, 90, 160)},
        {"dictionary", "DIC", QColor(128, 64, 0)}, {"workbook", "XLS", QColor(16, 124, 65)},
        {"comma", "CSV", QColor(90, 90, 90)},      {"folder", "", QColor(214, 170, 40)},
        {"page", "", QColor(150, 150, 150)},
    };
    // Grey and no letters stay in force when no table entry matches, so an unknown kind gets the
    // same picture as "page".
    QColor colour(150, 150, 150);
    QString letters;
    for (const Look& look : kLooks) {
        if (kind == QLatin1String(look.kind)) {
            colour = look.colour;
            letters = QString::fromLatin1(look.letters);
        }
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == QLatin1String("folder")) {
        p.setBrush(colour);
        p.setPen(colour.darker());
        p.drawRoundedRect(QRectF(2, 8, 28, 20), 3, 3);
        p.drawRect(QRectF(4, 5, 10, 5));
    } else {
        p.setBrush(Qt::white);
        p.setPen(colour.darker());
        p.drawRect(QRectF(5, 2, 22, 28));
        // The band starts at y 17 and is 11 high, so it ends at 28, inside the sheet's lower
        // border at 30. The letters are centred in the same rectangle; the 8 pixel font is set in
        // pixels so that they fit the band whatever the screen's resolution.
        p.fillRect(QRectF(5, 17, 22, 11), colour);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(8);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(5, 17, 22, 11), Qt::AlignCenter, letters);
    }
    return QIcon(pixmap);
}

} // namespace

// ---- pure rules ----

Qt::Edges frmStart::EdgeHitTest(const QPoint& pt, const QSize& client, int edge, bool rightToLeft)
{
    // Finds which window edges a point lies on, in window coordinates. With a 1000 by 800 window
    // and edge 5, (997, 400) gives the right edge because 997 >= 995, (997, 3) gives right and
    // top, and (500, 400) gives no edge. The result feeds both the resize calls and the cursor
    // shape.
    const int x = pt.x(), y = pt.y(), w = client.width(), h = client.height();
    // A window lower than the edge width has no usable middle, so no point of it counts as an
    // edge.
    if (h < edge) return {};
    const Qt::Edge left = rightToLeft ? Qt::RightEdge : Qt::LeftEdge;
    const Qt::Edge right = rightToLeft ? Qt::LeftEdge : Qt::RightEdge;
    // The four corners are tested before the sides. A corner point also satisfies a side test, so
    // with the sides first a diagonal resize could not be reached.
    if (x >= w - edge && y <= edge) return Qt::Edges(right) | Qt::TopEdge;
    if (x <= edge && y <= edge) return Qt::Edges(left) | Qt::TopEdge;
    if (x <= edge && y >= h - edge) return Qt::Edges(left) | Qt::BottomEdge;
    if (x >= w - edge && y >= h - edge) return Qt::Edges(right) | Qt::BottomEdge;
    if (x <= edge) return left;
    if (y <= edge) return Qt::TopEdge;
    if (x >= w - edge) return right;
    if (y >= h - edge) return Qt::BottomEdge;
    return {};
}

QString frmStart::IconKindOf(const QString& path)
{
    // The suffix is what follows the last dot, in lower case, so "A.BMS" and "a.bms" both count as
    // a session. A name without a suffix, or with an unlisted one, falls through to "page".
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("bms")) return QStringLiteral("session");
    if (extension == QLatin1String("bmo")) return QStringLiteral("output");
    if (extension == QLatin1String("dic")) return QStringLiteral("dictionary");
    if (extension == QLatin1String("xls") || extension == QLatin1String("xlsx")) return QStringLiteral("workbook");
    if (extension == QLatin1String("csv")) return QStringLiteral("comma");
    return QStringLiteral("page");
}

std::vector<bmRecentRow> frmStart::RecentFileRows(const QStringList& files)
{
    // Turns the recent file paths into rows, keeping their order. The file need not exist: a
    // missing one still gets a row, with an invalid date that RefreshFileMenuRecents shows as
    // blank.
    std::vector<bmRecentRow> rows;
    for (const QString& file : files) {
        // Tested before the push, so at most kMaxMRUFiles rows come out however long the list is.
        if (rows.size() == static_cast<size_t>(frmMain::kMaxMRUFiles)) break;
        const QFileInfo info(file);
        rows.push_back({info.fileName(), QDir::toNativeSeparators(info.absolutePath()), info.lastModified(),
                        IconKindOf(file), file});
    }
    return rows;
}

std::vector<bmRecentRow> frmStart::RecentFolderRows(const QStringList& files)
{
    // Derives the folders from the file rows, so the same limit applies and a folder stands where
    // its first file stood. "C:/data/a.bms" followed by "C:/data/b.bms" gives a single row named
    // "data".
    std::vector<bmRecentRow> rows;
    for (const bmRecentRow& fileRow : RecentFileRows(files)) {
        const QString folder = QFileInfo(fileRow.path).absolutePath();
        // The linear search keeps the order of first use, and the list is short enough for it.
        // Paths are compared as exact text.
        const bool seen = std::any_of(rows.begin(), rows.end(), [&](const bmRecentRow& r) { return r.path == folder; });
        if (seen) continue;
        const QFileInfo info(folder);
        QString name = info.fileName();
        // The root of a drive has no last name part: for "C:/" fileName() is empty, so the full
        // path serves as the name.
        if (name.isEmpty()) name = folder;
        rows.push_back({name, QDir::toNativeSeparators(folder), info.lastModified(), QStringLiteral("folder"), folder});
    }
    return rows;
}

// ---- construction ----

frmStart::frmStart(StartType kind, const QString& path, frmMain& main, int fileIndex, const QString& sessionFile,
                   const QPoint& point)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_main(main), m_kind(kind), m_path(path),
      m_sessionFile(sessionFile), m_fileIndex(fileIndex)
{
    // Every window of the program: the wheel over a list in a scrolling area scrolls the area.
    bmWheelGuard::Install();
    try {
        // The order matters. build() creates the label, tabs, panels and pages that setupContent()
        // fills, and move() comes before it because fitToContent() picks the screen from the
        // window's position.
        build();
        move(point);
        setupContent(path, nullptr);
    } catch (BmException& e) {
        e.AddCallpath("frmStart()", "dlgFileMenu");
        // The exception leaves the constructor, so the caller gets no window. Content that merely
        // refuses to load takes the other way, through fail().
        throw;
    }
}

frmStart::frmStart(frmMain& main, int fileIndex, const bmSession& session, const QString& outputFile,
                   const QPoint& point)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_main(main), m_kind(START_RETRIEVED_SESSION),
      m_path(outputFile), m_sessionFile(outputFile), m_fileIndex(fileIndex)
{
    bmWheelGuard::Install();
    try {
        build();
        move(point);
        // The session is passed by address: a non-null pointer tells setupContent() to take the
        // values from memory, with the path serving as the name to show.
        setupContent(outputFile, &session);
    } catch (BmException& e) {
        e.AddCallpath("frmStart()", "dlgFileMenu");
        throw;
    }
}

frmStart::~frmStart() = default;

// Scale relative to 96 dots per inch, never below 1: 144 gives 1.5, while 72 would give 0.75 and
// is raised to 1.
double frmStart::GetFontFactor() const { return std::max(1.0, logicalDpiX() / 96.0); }

void frmStart::build()
{
    // The window frees itself once a close is accepted, so whoever holds a pointer to it must drop
    // it by then. closeEvent() tells the main object through RemoveOpenFileIndex().
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events arrive only while a button is held, and the resize cursors
    // would not appear on a plain hover.
    setMouseTracking(true);
    setObjectName(QStringLiteral("frmStart"));
    resize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT);
    setMinimumSize(949, 741);
    QPalette pal = palette();
    // The teal fills the frame and the title bar. Child widgets inherit the palette, which is why
    // the body below sets the application's own window colour back.
    pal.setColor(QPalette::Window, kTeal);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    // The frame around the window is the resize edge.
    root->setContentsMargins(kEdge - 1, 0, kEdge - 1, kEdge - 1);
    root->setSpacing(0);
    buildTitleBar(root);

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    body->setAutoFillBackground(true);
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Window));
    body->setPalette(bodyPalette);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    buildTabs(bodyLayout);

    m_menuArea = new QStackedWidget(body);
    m_menuArea->setObjectName(QStringLiteral("menuArea"));
    m_menuArea->setFixedHeight(62);
    // The positions in m_panels are a fixed order of their own, not the Menu_Tabs values;
    // MenuPanel() translates between the two. Position 2 is a placeholder that setupContent() may
    // replace.
    m_panels[0] = new frmStartMenu(*this);
    m_panels[1] = new frmSessionMenu(*this);
    m_panels[2] = new frmOutputMenuPlaceholder(*this);
    m_panels[3] = new frmHelpMenu(*this);
    m_panels[4] = new frmSampleSessionMenu(*this);
    m_panels[5] = new frmViewMenu(*this);
    for (QWidget* panel : m_panels) m_menuArea->addWidget(panel);
    bodyLayout->addWidget(m_menuArea);
    auto* rule = new QFrame(body);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:#008080;"));
    bodyLayout->addWidget(rule);

    m_contentArea = new QStackedWidget(body);
    m_contentArea->setObjectName(QStringLiteral("contentArea"));
    m_contentPage = new QWidget(m_contentArea);
    auto* contentLayout = new QVBoxLayout(m_contentPage);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentArea->addWidget(m_contentPage);
    // Adds the File panel as the second page of the content area, beside the content page, so
    // showing the File menu hides the session or output without destroying it.
    buildFilePanel();
    bodyLayout->addWidget(m_contentArea, 1);
    root->addWidget(body, 1);

    // Runs last so that it reaches the children built above, nested ones included. The filter is
    // what lets eventFilter() see presses on the title bar and its label. Content embedded later
    // by setupContent() is not covered by this loop.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

void frmStart::buildTitleBar(QVBoxLayout* root)
{
    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->setFixedHeight(34);
    auto* row = new QHBoxLayout(m_titleBar);
    row->setContentsMargins(4, 2, 0, 2);
    row->setSpacing(2);
    auto* open = titleButton(QStringLiteral("\u25B2"), QStringLiteral("quickOpen"), QStringLiteral("Open"), m_titleBar);
    m_quickSave = titleButton(QStringLiteral("\u25BC"), QStringLiteral("quickSave"), QStringLiteral("Save"), m_titleBar);
    auto* quickClose = titleButton(QStringLiteral("\u2716"), QStringLiteral("quickClose"), QStringLiteral("Close"),
                                   m_titleBar);
    row->addWidget(open);
    row->addWidget(m_quickSave);
    row->addWidget(quickClose);
    row->addSpacing(12);
    m_title = new QLabel(m_titleBar);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setStyleSheet(QStringLiteral("color:white;font-weight:bold;"));
    // The label takes no part in text selection, so a press on it can serve to drag the window.
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_title, 1);
    m_updateLink = new QLabel(QStringLiteral("<a href=\"update\" style=\"color:#ffff99\">Update Available</a>"),
                              m_titleBar);
    m_updateLink->setObjectName(QStringLiteral("updateLink"));
    m_updateLink->hide();
    // A QLabel does not follow links by itself unless told to; it emits linkActivated, so the
    // "update" target is just a word and the dialog opens here.
    connect(m_updateLink, &QLabel::linkActivated, this,
            Guarded("m_updateLink linkActivated", kClass, [this]() { ShowUpdateDialog(m_main, false); }));
    row->addWidget(m_updateLink);
    row->addSpacing(12);
    auto* help = titleButton(QStringLiteral("?"), QStringLiteral("help"), QStringLiteral("Help"), m_titleBar);
    auto* minimize = titleButton(QStringLiteral("\u2013"), QStringLiteral("minimize"), QStringLiteral("Minimize"),
                                 m_titleBar);
    m_maximize = titleButton(QStringLiteral("\u25A1"), QStringLiteral("maximize"), QStringLiteral("Maximize"),
                             m_titleBar);
    auto* close = titleButton(QStringLiteral("\u2715"), QStringLiteral("close"), QStringLiteral("Close"), m_titleBar);
    for (QPushButton* b : {help, minimize, m_maximize, close}) row->addWidget(b);
    root->addWidget(m_titleBar);

    connect(open, &QPushButton::clicked, this, Guarded("open clicked", kClass, [this]() { OnFileOpenDialog(); }));
    // The button turns itself off after a save that succeeded; a failed or cancelled one leaves it
    // enabled for another try. SetTitleSaveEnabled() is the way to switch it on again.
    connect(m_quickSave, &QPushButton::clicked, this, Guarded("m_quickSave clicked", kClass, [this]() {
                bool saved = false;
                if (m_kind == START_SESSION && m_session) saved = m_session->Save();
                if (m_kind == START_OUTPUT_FILE && m_output) saved = m_output->Save();
                if (saved) m_quickSave->setEnabled(false);
            }));
    // This button and the one at the right end take the same route: close() leads to closeEvent(),
    // where the content may still refuse.
    connect(quickClose, &QPushButton::clicked, this, Guarded("CloseStartForm()", kClass, [this] { CloseStartForm(); }));
    connect(close, &QPushButton::clicked, this, Guarded("CloseStartForm()", kClass, [this] { CloseStartForm(); }));
    connect(help, &QPushButton::clicked, this, Guarded("OnHelpClick()", kClass, [this] { OnHelpClick(); }));
    connect(minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(m_maximize, &QPushButton::clicked, this, Guarded("ToggleMaximize()", kClass, [this] { ToggleMaximize(); }));
}

void frmStart::buildTabs(QVBoxLayout* root)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tabBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Alt+F, Alt+V and Alt+H open the menu tabs: the session window's buttons keep other letters.
    const char* const captions[5] = {"&File", "Start", "&View", "&Help", "Sample Sessions"};
    for (int i = 0; i < 5; ++i) {
        m_tabs[i] = new QPushButton(QString::fromLatin1(captions[i]), bar);
        m_tabs[i]->setObjectName(QStringLiteral("tab") + QString::number(i));
        m_tabs[i]->setFlat(true);
        m_tabs[i]->setMinimumWidth(i == TAB_SAMPLE ? 120 : 76);
        m_tabs[i]->setFixedHeight(26);
        // The index is captured by value, since the loop variable is gone when a click arrives. A
        // BmException is shown right here, as SetMenuTabs() only adds its name to the call path
        // and throws on.
        connect(m_tabs[i], &QPushButton::clicked, this, Guarded("option clicked", kClass, [this, i]() {
                    try {
                        SetMenuTabs(static_cast<Menu_Tabs>(i));
                    } catch (BmException& e) {
                        DisplayBasisException(e);
                    }
                }));
        row->addWidget(m_tabs[i]);
    }
    row->addStretch(1);
    root->addWidget(bar);
    // The run's own key, wherever the focus is in the window: F5 executes the session as the
    // Session tab's Execute does.
    auto* execute = new QShortcut(QKeySequence(Qt::Key_F5), this);
    execute->setObjectName(QStringLiteral("keyExecute"));
    connect(execute, &QShortcut::activated, this, Guarded("key Execute", kClass, [this]() {
                if (m_session) m_session->Execute(false);
            }));
}

QPushButton* frmStart::FileButton(const QString& name) const
{
    // Looks the button up by its object name: "Save As" finds "fileSave As". A name missing from
    // the list in buildFilePanel() gives null, and the callers here use the result unchecked, so
    // the two must be kept in step.
    return m_filePanel->findChild<QPushButton*>(QStringLiteral("file") + name);
}

void frmStart::buildFilePanel()
{
    // Lays out the column of buttons on the left and a stack on the right that holds the recent
    // lists and the options page. The connections come last because FileButton() can find a button
    // only once it exists.
    m_filePanel = new QWidget(m_contentArea);
    m_filePanel->setObjectName(QStringLiteral("filePanel"));
    auto* row = new QHBoxLayout(m_filePanel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QWidget(m_filePanel);
    left->setObjectName(QStringLiteral("fileButtons"));
    left->setFixedWidth(150);
    left->setAutoFillBackground(true);
    QPalette pal = left->palette();
    pal.setColor(QPalette::Window, kTeal);
    left->setPalette(pal);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);
    // These words are both the captions and, after "file", the object names that FileButton()
    // searches for. Renaming one means changing its lookups too.
    const char* const names[] = {"Back", "New", "Open", "Save", "Save As", "Print", "Close", "Options"};
    for (const char* name : names) {
        auto* b = new QPushButton(QStringLiteral("   ") + QString::fromLatin1(name), left);
        b->setObjectName(QStringLiteral("file") + QString::fromLatin1(name));
        b->setFlat(true);
        b->setFixedHeight(34);
        // The selected="true" rule reads a dynamic property that showRecents() and
        // OnOptionsClick() set on the Open and Options buttons.
        b->setStyleSheet(QStringLiteral("QPushButton{color:white;text-align:left;border:none;font-size:11pt;}"
                                        "QPushButton:hover{background:#2f4f4f;}"
                                        "QPushButton:disabled{color:#7fbfbf;}"
                                        "QPushButton[selected=\"true\"]{background:#2f4f4f;}"));
        column->addWidget(b);
        if (QLatin1String(name) == QLatin1String("Back")) column->addSpacing(10);
    }
    column->addStretch(1);
    row->addWidget(left);

    m_fileRight = new QStackedWidget(m_filePanel);
    m_recentPage = new QWidget(m_fileRight);
    auto* lists = new QVBoxLayout(m_recentPage);
    lists->setContentsMargins(16, 10, 16, 10);
    // Builds a caption and a two-column list and returns the list, so both recent lists look
    // alike. The name column takes the spare width and the date column is as wide as its text,
    // which requires switching off the default stretch of the last column.
    auto makeList = [this](const QString& caption, const QString& name, QVBoxLayout* into) {
        auto* label = new QLabel(QStringLiteral("  ") + caption, m_recentPage);
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        label->setFont(f);
        into->addWidget(label);
        auto* tree = new QTreeWidget(m_recentPage);
        tree->setObjectName(name);
        tree->setColumnCount(2);
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(false);
        tree->setIconSize(QSize(32, 32));
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        into->addWidget(tree, 1);
        return tree;
    };
    m_recentFiles = makeList(QStringLiteral("Recent Files"), QStringLiteral("recentFiles"), lists);
    m_recentFolders = makeList(QStringLiteral("Recent Folders"), QStringLiteral("recentFolders"), lists);
    m_fileRight->addWidget(m_recentPage);
    buildOptionsPage();
    row->addWidget(m_fileRight, 1);
    m_contentArea->addWidget(m_filePanel);

    // Back returns to the tab that was active before File was opened, which SetMenuTabs()
    // remembered.
    connect(FileButton("Back"), &QPushButton::clicked, this,
            Guarded("option clicked", kClass, [this]() { SetMenuTabs(m_tabBeforeFile); }));
    connect(FileButton("New"), &QPushButton::clicked, this,
            Guarded("OnFileNewClick()", kClass, [this] { OnFileNewClick(); }));
    // Open in this panel brings back the recent lists; the file dialog is behind the title bar's
    // Open button.
    connect(FileButton("Open"), &QPushButton::clicked, this,
            Guarded("option clicked", kClass, [this]() { showRecents(); }));
    connect(FileButton("Save"), &QPushButton::clicked, this,
            Guarded("OnSaveClick()", kClass, [this] { OnSaveClick(); }));
    connect(FileButton("Save As"), &QPushButton::clicked, this,
            Guarded("OnSaveAsClick()", kClass, [this] { OnSaveAsClick(); }));
    connect(FileButton("Print"), &QPushButton::clicked, this,
            Guarded("OnPrintClick()", kClass, [this] { OnPrintClick(); }));
    connect(FileButton("Close"), &QPushButton::clicked, this,
            Guarded("CloseStartForm()", kClass, [this] { CloseStartForm(); }));
    connect(FileButton("Options"), &QPushButton::clicked, this,
            Guarded("OnOptionsClick()", kClass, [this] { OnOptionsClick(); }));
    // A recent file or folder opens on a single click, as its row says.
    connect(m_recentFiles, &QTreeWidget::itemClicked, this,
            Guarded("m_recentFiles itemClicked", kClass, [this](QTreeWidgetItem* item) {
                // The path is copied out first, because the item does not outlive the next
                // RefreshFileMenuRecents(), which clears the list. The panel is then closed before
                // the open, so this window shows its content again even if the file does not open.
                const QString path = item->data(0, Qt::UserRole).toString();
                SetFileMenuVisibility(false);
                OpenFromHere(path, OpenPoint());
            }));
    connect(m_recentFolders, &QTreeWidget::itemClicked, this,
            Guarded("m_recentFolders itemClicked", kClass, [this](QTreeWidgetItem* item) {
                const QString folder = item->data(0, Qt::UserRole).toString();
                const QStringList files = Prompter::Current().OpenFiles(QStringLiteral("Open"), folder,
                                                                        QString::fromLatin1(frmMain::kProgramFilter));
                // The kind is read before the open, so the decision to close rests on what the
                // window was when the folder was clicked. A start page goes away once at least one
                // file has opened; other windows stay.
                const bool startPage = m_kind == START_PAGE;
                if (m_main.OpenChosenFiles(files, OpenPoint()) > 0 && startPage) CloseStartForm();
            }));
}

void frmStart::buildOptionsPage()
{
    // Builds the fields without values; OnOptionsClick() fills them from the settings each time
    // the page is opened. Edits live in the widgets until OnFileOptionsSaveClick() stores them.
    m_optionsPage = new QWidget(m_fileRight);
    m_optionsPage->setObjectName(QStringLiteral("optionsPage"));
    auto* layout = new QVBoxLayout(m_optionsPage);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Options"), m_optionsPage);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.5);
    heading->setFont(f);
    layout->addWidget(heading);
    m_splashCheck = new QCheckBox(QStringLiteral("Display Splashscreen on startup"), m_optionsPage);
    layout->addWidget(m_splashCheck);
    layout->addWidget(new QLabel(QStringLiteral("Default data directory"), m_optionsPage));
    auto* dirRow = new QHBoxLayout;
    m_directory = new QLineEdit(m_optionsPage);
    m_directory->setAccessibleName(QStringLiteral("Default user data directory"));
    auto* browse = new QPushButton(QStringLiteral("&Browse"), m_optionsPage);
    dirRow->addWidget(m_directory, 1);
    dirRow->addWidget(browse);
    layout->addLayout(dirRow);
    auto* threadRow = new QHBoxLayout;
    threadRow->addWidget(new QLabel(QStringLiteral("Maximum Number of Threads:"), m_optionsPage));
    m_threads = new QComboBox(m_optionsPage);
    m_threads->setAccessibleName(QStringLiteral("Maximum number of threads"));
    threadRow->addWidget(m_threads);
    threadRow->addStretch(1);
    layout->addLayout(threadRow);
    m_fsmCheck = new QCheckBox(QStringLiteral("Use Empirical Quantile Final Selected Model Only by Default "),
                               m_optionsPage);
    layout->addWidget(m_fsmCheck);
    auto* nags = new QPushButton(QStringLiteral("Turn on all Bendmark warning messages"), m_optionsPage);
    nags->setObjectName(QStringLiteral("turnOnNags"));
    auto* nagRow = new QHBoxLayout;
    nagRow->addWidget(nags);
    nagRow->addStretch(1);
    layout->addLayout(nagRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Save"), m_optionsPage);
    save->setObjectName(QStringLiteral("optionsSave"));
    auto* close = new QPushButton(QStringLiteral("Close"), m_optionsPage);
    close->setObjectName(QStringLiteral("optionsClose"));
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    layout->addStretch(1);
    m_fileRight->addWidget(m_optionsPage);

    // Marks the page as edited, which makes CloseOptionsPage() ask before it discards.
    auto changed = [this]() { m_optionsChanged = true; };
    connect(m_splashCheck, &QCheckBox::toggled, this, changed);
    connect(m_fsmCheck, &QCheckBox::toggled, this, changed);
    // textEdited and activated fire for the user's own actions, not for values set by code.
    // toggled fires for both, so OnOptionsClick() has to block the check boxes while it fills
    // them.
    connect(m_directory, &QLineEdit::textEdited, this, changed);
    connect(m_threads, &QComboBox::activated, this, changed);
    connect(browse, &QPushButton::clicked, this, Guarded("browse clicked", kClass, [this]() {
                const QString folder =
                    Prompter::Current().Folder(QStringLiteral("Default data directory"), m_directory->text());
                if (!folder.isEmpty()) {
                    m_directory->setText(QDir::toNativeSeparators(folder));
                    // setText() does not raise textEdited, so a folder picked in the dialog has to
                    // set the flag by hand. A cancelled dialog gives an empty string and changes
                    // nothing.
                    m_optionsChanged = true;
                }
            }));
    connect(nags, &QPushButton::clicked, this,
            Guarded("TurnOnAllNagWarnings()", kClass, [this] { TurnOnAllNagWarnings(); }));
    connect(save, &QPushButton::clicked, this, Guarded("save clicked", kClass, [this]() { OnFileOptionsSaveClick(); }));
    connect(close, &QPushButton::clicked, this, Guarded("close clicked", kClass, [this]() { CloseOptionsPage(); }));
}

void frmStart::embed(QWidget* content)
{
    // Makes the content page the parent, and so the owner, of the widget. setParent() hides a
    // widget, hence the explicit show() at the end.
    content->setParent(m_contentPage);
    m_contentPage->layout()->addWidget(content);
    content->show();
}

void frmStart::fail()
{
    // Ends a set-up whose content could not be loaded. It runs while the constructor is still on
    // the stack, so the object cannot be deleted on the spot: it gives up its index, is marked as
    // not set up and is deleted by the event loop later. The factory then returns null.
    m_setUp = false;
    m_main.RemoveOpenFileIndex(m_fileIndex);
    deleteLater();
}

void frmStart::setupContent(const QString& path, const bmSession* session)
{
    // Creates the content for the window's kind, embeds it, sets tab text and title, then fits the
    // size and opens the main tab. A non-null session is loaded from memory, otherwise the path is
    // read. On failure it returns through fail(), before any sizing.
    const double scale = GetFontFactor();
    switch (m_kind) {
    case START_PAGE: {
        SetTitle(QStringLiteral("Bendmark Regression Program"));
        embed(new frmStartPage(*this));
        break;
    }
    case START_SESSION:
    case START_RETRIEVED_SESSION: {
        m_session = CreateSessionContent(m_main, m_fileIndex);
        const bool ok = session ? m_session->SetupSession(*session, m_sessionFile, scale)
                                : m_session->SetupSession(path, scale);
        if (!ok || !m_session->Widget()) {
            fail();
            return;
        }
        embed(m_session->Widget());
        SetTabStartText(QStringLiteral("Session"));
        if (session) {
            // The star marks unsaved content: a session taken back from an output has no session
            // file of its own yet.
            SetTitle(path + QStringLiteral("*"));
        } else {
            QString title = QStringLiteral("Bendmark Session - ") + path;
            // A path that is not a session file, such as a data file, starts a session that is
            // still unsaved: "d/a.csv" gets a star, "d/a.bms" and "d/a.BMS" do not.
            if (!path.toUpper().endsWith(QLatin1String(".BMS"))) title += QLatin1Char('*');
            SetTitle(title);
        }
        break;
    }
    case START_OUTPUT_FILE:
    case START_OUTPUT_RUN: {
        m_output = CreateOutputContent(m_main, m_fileIndex);
        const bool fromRun = m_kind == START_OUTPUT_RUN;
        if (!m_output->Setup(path, fromRun, m_sessionFile, scale) || !m_output->Widget()) {
            fail();
            return;
        }
        embed(m_output->Widget());
        // The output window brings its own panel; without one the placeholder stays.
        if (QWidget* panel = m_output->CreateMenuPanel(m_main, m_title, *this, m_menuArea)) {
            // removeWidget() takes the panel out of the stack but does not delete it, so that is
            // done separately. The array entry must be replaced too, since MenuPanel() hands out
            // m_panels[2] for output windows and would otherwise return a deleted widget.
            m_menuArea->removeWidget(m_panels[2]);
            delete m_panels[2];
            m_panels[2] = panel;
            m_menuArea->insertWidget(2, panel);
        }
        SetTabStartText(QStringLiteral("Output"));
        // A session that was never saved (a retrieved one) has no file name to show.
        const QString sSession = m_output->SessionFileName().isEmpty() ? QStringLiteral("Unsaved Session")
                                                                        : m_output->SessionFileName();
        // A run is named after its session and this window's index, as in "... - a.bms - Output
        // 3", because its output may have no file of its own. A saved output is named by its path.
        SetTitle(fromRun ? QStringLiteral("Bendmark - ") + sSession + QStringLiteral(" - Output ") +
                               QString::number(m_fileIndex)
                         : QStringLiteral("Bendmark Output - ") + path);
        // Has to come before fitToContent(), which reads minimumSize() and lowers it if the screen
        // is smaller.
        setMinimumSize(1114, 741);
        break;
    }
    }
    // A session and a run's output open as wide as their content; a start page and a saved
    // output at the default width.
    QWidget* sized = m_session ? m_session->Widget() : m_kind == START_OUTPUT_RUN ? m_output->Widget() : nullptr;
    fitToContent(sized);
    // Comes last, when the panel for the main tab is final, so that the stack shows the output's
    // own panel and not the placeholder.
    SetMenuTabs(TAB_MAIN);
}

frmStart::OpeningSizes frmStart::OpeningSize(int contentWidth, int frameWidth, const QSize& defaultSize,
                                             const QSize& minimum, const QSize& available)
{
    // Works out the opening size and the minimum that goes with it. With content 1200, frame 8,
    // minimum 949 by 741 and an available area of 1024 by 700, the minimum becomes 949 by 700 and
    // the wanted width 1208 is cut to 1024, giving 1024 by 700.
    const QSize least = minimum.boundedTo(available);
    // A content width of zero means no content to measure, and the default width is taken. The
    // height comes from the default in both cases.
    const QSize wanted(contentWidth > 0 ? contentWidth + frameWidth : defaultSize.width(), defaultSize.height());
    return {wanted.expandedTo(least).boundedTo(available), least};
}

void frmStart::fitToContent(QWidget* content)
{
    const QMargins frame = layout()->contentsMargins();
    const OpeningSizes sizes =
        OpeningSize(content ? content->sizeHint().width() : 0, frame.left() + frame.right(),
                    QSize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT), minimumSize(), availableArea().size());
    // The minimum goes first, because resize() does not go below the minimum in force: on a small
    // screen the old one would keep the window larger than the area.
    setMinimumSize(sizes.minimum);
    resize(sizes.size);
    // The place the window was given is kept unless the window would pass the area's right or
    // bottom edge; it never starts left of or above the area.
    const QRect area = availableArea();
    // QRect::right() and bottom() are the last pixel inside, hence the + 1. In an area from 0 to
    // 1919, a window 1200 wide placed at x 900 moves to min(900, 1920 - 1200) = 720. The outer max
    // is applied last, so the left and top edges win if both cannot hold.
    move(std::max(area.left(), std::min(x(), area.right() + 1 - width())),
         std::max(area.top(), std::min(y(), area.bottom() + 1 - height())));
}

QRect frmStart::availableArea() const
{
    // A window not yet shown belongs to the screen at its place, the one its caller is on.
    const QScreen* screen = isVisible() ? this->screen() : QGuiApplication::screenAt(pos());
    // screenAt() gives null for a point outside the screens, for example after a monitor was
    // removed. The widget's own screen is tried next, then the primary one, and a fixed rectangle
    // serves when there is none.
    if (screen == nullptr) screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// ---- titles ----

void frmStart::SetTitle(const QString& title)
{
    // The label is what the user sees in this frameless window, while the window title is what the
    // desktop lists. They are set together so that GetTitle(), which reads the label, speaks for
    // both.
    m_title->setText(title);
    setWindowTitle(title);
}

QString frmStart::GetTitle() const { return m_title->text(); }

void frmStart::UpdateTitleSave(bool unsaved)
{
    QString title = m_title->text();
    if (unsaved) {
        // The star is added once, however many times the content reports a change.
        if (!title.endsWith('*')) title += '*';
    } else if (!title.isEmpty()) {
        title.chop(1);
    }
    SetTitle(title);
}

void frmStart::SetTitleSaveEnabled(bool enabled) { m_quickSave->setEnabled(enabled); }

void frmStart::SetTabStartText(const QString& text) { m_tabs[TAB_MAIN]->setText(text); }

void frmStart::ShowUpdateLink() { m_updateLink->show(); }

void frmStart::ShowWindow()
{
    // A batch shows no window: it opens, runs, saves and closes each file unseen.
    if (IsMultiSessionExecuteInProgress()) return;
    show();
    raise();
    activateWindow();
}

void frmStart::BringToFront()
{
    // A minimised window has to be restored first; show() and raise() alone would leave it
    // minimised.
    if (isMinimized()) showNormal();
    ShowWindow();
}

// ---- tabs and the File panel ----

QWidget* frmStart::MenuPanel(Menu_Tabs tab) const
{
    // Picks the button panel for a tab. The main tab depends on m_kind: start page, session, or
    // output for the remaining kinds. The File tab gives null because it has no row of buttons; it
    // fills the content area instead.
    switch (tab) {
    case TAB_MAIN:
        return m_kind == START_PAGE ? m_panels[0]
                                    : (m_kind == START_SESSION || m_kind == START_RETRIEVED_SESSION) ? m_panels[1]
                                                                                                      : m_panels[2];
    case TAB_HELP: return m_panels[3];
    case TAB_SAMPLE: return m_panels[4];
    case TAB_VIEW: return m_panels[5];
    default: return nullptr;
    }
}

void frmStart::SetMenuTabs(Menu_Tabs tab)
try {
    // Resets the style of the whole row before marking the new tab, so the old one needs no
    // tracking.
    for (QPushButton* b : m_tabs) b->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:4px 10px;}"
                                                                    "QPushButton:hover{background:#d8ecec;}"));
    m_tabs[tab]->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:4px 10px;background:#008080;"
                                              "color:white;font-weight:bold;}"));
    if (tab == TAB_FILE) {
        // A second click on File must not overwrite the remembered tab with File itself, or Back
        // would lead to File again.
        if (m_tab != TAB_FILE) m_tabBeforeFile = m_tab;
        m_tab = TAB_FILE;
        SetFileMenuVisibility(true);
        return;
    }
    // Must be set before SetFileMenuVisibility(false). That method treats m_tab still being File
    // as a request to go back to the remembered tab, and would call this one again with the wrong
    // tab.
    m_tab = tab;
    SetFileMenuVisibility(false);
    m_menuArea->setCurrentWidget(MenuPanel(tab));
} catch (BmException& e) {
    e.AddCallpath("SetMenutTabs()", kClass);
    throw;
}

void frmStart::SetFileMenuVisibility(bool visible)
{
    if (visible) {
        // The buttons and lists are brought up to date before the panel appears, so files opened
        // from other windows are included.
        setupFileMenu();
        m_contentArea->setCurrentWidget(m_filePanel);
        m_menuArea->hide();
    } else {
        m_contentArea->setCurrentWidget(m_contentPage);
        m_menuArea->show();
        // Callers such as save() close the panel directly while File is still the active tab.
        // SetMenuTabs() then restores the earlier tab and calls back here once; by then m_tab is
        // no longer File, so the recursion ends.
        if (m_tab == TAB_FILE) SetMenuTabs(m_tabBeforeFile);
    }
}

void frmStart::setupFileMenu()
try {
    // A start page has nothing to save or print. Showing the recents at the end means the panel
    // opens on them even if the options page was the last one used.
    const bool page = m_kind == START_PAGE;
    FileButton("Save")->setEnabled(!page);
    FileButton("Save As")->setEnabled(!page);
    FileButton("Print")->setEnabled(!page);
    FileButton("Options")->setEnabled(m_kind != START_OUTPUT_FILE);
    showRecents();
} catch (BmException& e) {
    e.AddCallpath("SetupFileMenu()", kClass);
    throw;
}

void frmStart::showRecents()
{
    for (const char* name : {"Open", "Options"}) {
        FileButton(name)->setProperty("selected", QLatin1String(name) == QLatin1String("Open"));
        // Qt does not re-evaluate style sheet rules when a dynamic property changes. Taking the
        // style off and putting it on again makes the selected rule take effect.
        FileButton(name)->style()->unpolish(FileButton(name));
        FileButton(name)->style()->polish(FileButton(name));
    }
    RefreshFileMenuRecents();
    m_fileRight->setCurrentWidget(m_recentPage);
}

void frmStart::RefreshFileMenuRecents()
try {
    auto fill = [](QTreeWidget* tree, const std::vector<bmRecentRow>& rows) {
        // clear() deletes the old items, so no item pointer may be kept across a refresh.
        tree->clear();
        for (const bmRecentRow& row : rows) {
            // Passing the tree as the parent both appends the item and makes the tree its owner.
            auto* item = new QTreeWidgetItem(tree);
            item->setIcon(0, kindIcon(row.iconKind));
            // Name and location share one cell on two lines; the leading blanks set the text off
            // from the icon.
            item->setText(0, QStringLiteral("        ") + row.name + QStringLiteral("\n           ") + row.location);
            item->setText(1, row.modified.isValid() ? row.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + "  "
                                                    : QString());
            // The click handlers read the full path from here, as the visible text is padded and
            // uses native separators.
            item->setData(0, Qt::UserRole, row.path);
            item->setToolTip(0, row.path);
        }
    };
    fill(m_recentFiles, RecentFileRows(m_main.GetMRUFiles()));
    fill(m_recentFolders, RecentFolderRows(m_main.GetMRUFiles()));
} catch (BmException& e) {
    e.AddCallpath("SetRecentFiles()", kClass);
    throw;
}

QPoint frmStart::OpenPoint() const
{
    // The place handed to the main object for a new window. A start page gives a point moved up
    // and left by the two offsets, the other kinds their own corner: at (300, 200) with offsets of
    // 20 and 30 it would be (280, 170).
    const QPoint at = frameGeometry().topLeft();
    return m_kind == START_PAGE ? at - QPoint(frmMain::LEFT_OFFSET, frmMain::TOP_OFFSET) : at;
}

bool frmStart::OpenFromHere(const QString& path, const QPoint& point)
try {
    const bool startPage = m_kind == START_PAGE;
    m_main.OpenBendmarkFile(path, point);
    // The result of the open is asked from the main object afterwards. A start page closes itself
    // only when a file really opened, so a failed open does not leave the user without a window.
    const bool opened = m_main.GetFileOpened();
    if (opened && startPage) CloseStartForm();
    return opened;
} catch (BmException& e) {
    e.AddCallpath("OnRecentFileClick(String^ sFilename", kClass);
    throw;
}

void frmStart::OnFileNewClick()
try {
    const bool startPage = m_kind == START_PAGE;
    // A false result leaves the File panel as it was, so the user can choose something else.
    // Errors are displayed here and not passed on, as this is the end of a button click.
    if (m_main.OnNewSessionClickFromStart(OpenPoint())) {
        SetFileMenuVisibility(false);
        if (startPage && m_main.GetFileOpened()) CloseStartForm();
    }
} catch (BmException& e) {
    e.AddCallpath("OnFileNewClick()", kClass);
    DisplayBasisException(e);
}

void frmStart::OnFileOpenDialog()
try {
    const QStringList files = Prompter::Current().OpenFiles(QStringLiteral("Open"), m_main.GetLastOpenDirectory(),
                                                            QString::fromLatin1(frmMain::kProgramFilter));
    const bool startPage = m_kind == START_PAGE;
    // A count of zero, where no chosen file was opened, keeps the start page. One opened file is
    // enough to close it.
    if (m_main.OpenChosenFiles(files, OpenPoint()) > 0 && startPage) CloseStartForm();
} catch (BmException& e) {
    e.AddCallpath("OnOpenFileClick()", kClass);
    DisplayBasisException(e);
}

void frmStart::OnSaveClick() { save(false); }

void frmStart::OnSaveAsClick() { save(true); }

void frmStart::save(bool saveAs)
{
    // Serves both Save and Save As, for whichever content the window holds. A start page has
    // neither, so saved stays false and nothing happens. The prefix is the kind's words, used for
    // the recent list and for the title.
    bool saved = false;
    QString prefix;
    if (m_session) {
        saved = saveAs ? m_session->SaveAs() : m_session->Save();
        prefix = QStringLiteral("Bendmark Session - ");
    } else if (m_output) {
        saved = saveAs ? m_output->SaveAs() : m_output->Save();
        prefix = QStringLiteral("Bendmark Output - ");
    }
    // A save that failed or was cancelled leaves title, recent files and the File panel untouched.
    if (!saved) return;
    if (saveAs) {
        // After a save as the entry title names the saved path, after its kind's words: the
        // recent files take the path alone.
        const QString entry = m_main.GetOpenFileTitle(m_fileIndex);
        // Strips the kind's words so that a plain path is stored: "<prefix>C:/d/a.bms" becomes
        // "C:/d/a.bms". An entry without the prefix is taken as it is.
        m_main.UpdateMRUList(entry.startsWith(prefix) ? entry.mid(prefix.size()) : entry);
        m_main.SaveMRUList();
    }
    // Rebuilding the title from the open-file entry also replaces an old path after Save As.
    SetTitle(TitleWith(prefix, m_main.GetOpenFileTitle(m_fileIndex)));
    SetFileMenuVisibility(false);
}

QString frmStart::TitleWith(const QString& prefix, const QString& entryTitle)
{
    // An entry title that already carries its kind's words keeps them once.
    return entryTitle.startsWith(prefix) ? entryTitle : prefix + entryTitle;
}

void frmStart::SetCaption(const QString& caption)
{
    // The window names itself by its kind as it is built (a run's output "Bendmark - " +
    // session + " - Output " + index, a retrieved session its output window's name and "*"
    // for not yet saved). That name, in the title bar, is the one the desktop, the close
    // questions and the printed report use: a caption handed over afterwards (the open-window
    // entry's title of a run, the output file's name of a retrieved session) never renames it.
    if (!GetTitle().isEmpty()) return;
    // A retrieved session is named after its output window ("Bendmark - Session-3"); the
    // application object puts its own "Bendmark - " in front of that name: it shows once.
    static const QString kWords = QStringLiteral("Bendmark - ");
    // The first of two equal prefixes is cut off by its length; a caption with one prefix or none
    // passes unchanged.
    SetTitle(caption.startsWith(kWords + kWords) ? caption.mid(kWords.size()) : caption);
}

void frmStart::OnPrintClick()
{
    if (m_kind == START_SESSION && m_session) {
        m_session->PrintSession();
    } else if (m_output && m_output->Print()) {
        // The panel closes when the output reports that it printed; otherwise it stays open for
        // another try.
        SetFileMenuVisibility(false);
    }
}

void frmStart::OnHelpClick()
{
    // Both tests are needed: m_fileRight keeps its current page while hidden, so the options page
    // can still be current after the user has left the File tab.
    const bool options = m_tab == TAB_FILE && m_fileRight->currentWidget() == m_optionsPage;
    LoadHelpPage(options ? 26 : HELP_ROOT);
}

// ---- options page ----

void frmStart::OnOptionsClick()
try {
    for (const char* name : {"Open", "Options"}) {
        FileButton(name)->setProperty("selected", QLatin1String(name) == QLatin1String("Options"));
        FileButton(name)->style()->unpolish(FileButton(name));
        FileButton(name)->style()->polish(FileButton(name));
    }
    bmRegistry settings;
    // Filling the fields by code must not count as an edit, and these blockers hold the signals
    // back until the method ends. The directory field needs none, because it is watched through
    // textEdited.
    const QSignalBlocker a(m_splashCheck), b(m_fsmCheck), c(m_threads);
    m_splashCheck->setChecked(settings.GetNagOption(bmOptions::kNagSplash));
    m_directory->setText(bmOptions::StoredDataDirectory());
    bmOptions::FillThreadList(m_threads, settings.GetNumThreads());
    m_fsmCheck->setChecked(settings.GetFSMDefault());
    // The fields now equal the stored settings, so closing the page straight away asks nothing.
    m_optionsChanged = false;
    m_fileRight->setCurrentWidget(m_optionsPage);
} catch (BmException& e) {
    e.AddCallpath("OnOptionsClick()", kClass);
    DisplayBasisException(e);
}

bool frmStart::OnFileOptionsSaveClick()
try {
    // The list starts at one thread, so the entry at index 3 stands for 4.
    const int threads = m_threads->currentIndex() + 1;
    // If the options are not accepted, the method stops before the remaining settings are written.
    // The changed flag stays set, so closing the page still asks.
    if (!bmOptions::SaveOptions(m_directory->text(), m_splashCheck->isChecked(), threads)) return false;
    bmRegistry().SetFSMDefault(m_fsmCheck->isChecked());
    // Hands the count to the main object as well, besides storing it.
    m_main.SetNumThreads(threads);
    m_optionsChanged = false;
    Prompter::Current().Message(QStringLiteral("Bendmark"), QStringLiteral("Options Saved"), PromptIcon::Information);
    return true;
} catch (BmException& e) {
    e.AddCallpath("OnFileOptionsSaveClick()", kClass);
    DisplayBasisException(e);
    return false;
}

bool frmStart::CloseOptionsPage()
{
    // Asks only after an edit. Any answer other than PromptOk keeps the page open with the edits
    // in place. Discarding needs no undo, since OnOptionsClick() reloads the fields from the
    // settings next time.
    if (m_optionsChanged &&
        dlgCustomMessageBox::Ask(QStringLiteral("Options have been changed, do you want to close without saving?"),
                                 QStringLiteral("Warning!"), QStringLiteral("Yes"), QStringLiteral("Do Not Close"),
                                 PromptCancel) != PromptOk) {
        return false;
    }
    m_optionsChanged = false;
    showRecents();
    return true;
}

void frmStart::TurnOnAllNagWarnings()
try {
    // Passes the splash box as it stands on the page, which may differ from the stored setting.
    bmOptions::TurnOnAllNagWarnings(m_splashCheck->isChecked());
} catch (BmException& e) {
    e.AddCallpath("TurnOnAllNagWarnings()", kClass);
    DisplayBasisException(e);
}

// ---- batch hooks ----

bool frmStart::ExecuteSilent() { return m_session && m_session->Execute(true); }

// Without a session the test stops at the null pointer and reports false, so a batch can call this
// on a window of another kind.
bool frmStart::SaveSessionSilent(const QString& path) { return m_session && m_session->SaveAsSilent(path); }

bool frmStart::SaveOutputSilent(const QString& path, bool exportAll)
{
    if (!m_output) return false;
    // The window closes itself after a successful save, so a batch should not use it after true is
    // returned. The result is kept in a local because the close comes before the return. A failed
    // save leaves the window open.
    const bool saved = m_output->SaveAsSilent(path, exportAll);
    if (saved) CloseStartForm();
    return saved;
}

bool frmStart::OpenSessionFromStart(const QString& path)
{
    // Turns this window into a session window in place. The new session is set up completely
    // before the old content is touched, so a failure shows a message and leaves the page as it
    // was.
    auto session = CreateSessionContent(m_main, m_fileIndex);
    if (!session->SetupSession(path, GetFontFactor()) || !session->Widget()) {
        Prompter::Current().Message(QString(), QStringLiteral("Import of data file failed."), PromptIcon::Error);
        return false;
    }
    // takeAt() hands over just the layout's item, which the caller must delete; the widget in it
    // is a separate object. That one is deleted later, because this call may have come from one of
    // its own event handlers.
    QLayoutItem* old = m_contentPage->layout()->takeAt(0);
    if (old && old->widget()) old->widget()->deleteLater();
    delete old;
    m_session = std::move(session);
    embed(m_session->Widget());
    // The kind has to change before SetMenuTabs(), which asks MenuPanel() for the main panel: with
    // the old kind it would show the start page's buttons.
    m_kind = START_SESSION;
    SetTabStartText(QStringLiteral("Session"));
    SetMenuTabs(TAB_MAIN);
    return true;
}

// ---- closing ----

void frmStart::CloseStartForm() { close(); }

void frmStart::closeEvent(QCloseEvent* event)
{
    bool allowed = true;
    // The content decides whether the window may close, for example after asking about unsaved
    // changes. A start page has no content to ask and closes at once.
    if (m_session) allowed = m_session->CloseAttempt();
    else if (m_output) allowed = m_output->CloseAttempt();
    if (!allowed) {
        event->ignore();
        return;
    }
    event->accept();
    // A second close event can arrive before the window is deleted. The flag makes sure that the
    // index is given back once, as it might by then belong to another window.
    if (!m_closing) {
        m_closing = true;
        m_main.RemoveOpenFileIndex(m_fileIndex);
    }
}

// ---- moving, resizing, maximising ----

void frmStart::ToggleMaximize()
{
    if (!m_maximized) {
        // A frameless window is maximised here by setting its geometry, so Qt's own maximised
        // state is not used. The old geometry must be saved before the change, and m_maximized is
        // the flag that the mouse handlers check.
        m_normalGeometry = geometry();
        setGeometry(availableArea());
        m_maximized = true;
        m_maximize->setText(QStringLiteral("\u2750"));
        m_maximize->setToolTip(QStringLiteral("Restore"));
    } else {
        setGeometry(m_normalGeometry);
        m_maximized = false;
        m_maximize->setText(QStringLiteral("\u25A1"));
        m_maximize->setToolTip(QStringLiteral("Maximize"));
    }
}

void frmStart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && windowHandle()) {
        // Presses that reach the window itself come from the thin frame around the body. The
        // system carries out the resize, which needs the native window handle. A maximised window
        // is not resized by its edges.
        const Qt::Edges edges = EdgeHitTest(event->position().toPoint(), size(), kEdge,
                                            layoutDirection() == Qt::RightToLeft);
        if (edges && !m_maximized) {
            windowHandle()->startSystemResize(edges);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void frmStart::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = EdgeHitTest(event->position().toPoint(), size(), kEdge, layoutDirection() == Qt::RightToLeft);
    // Top left and bottom right share one diagonal cursor, the other two corners the opposite one.
    // The corners are compared as exact pairs before the single sides, since a corner also
    // contains a side.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

bool frmStart::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the title bar or its label moves the window; a double-click on the
    // label maximises or restores it.
    if (watched == m_titleBar || watched == m_title) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The event's own position is relative to the bar or the label, while EdgeHitTest()
            // expects window coordinates; going through the global position suits both.
            const QPoint local = mapFromGlobal(mouse->globalPosition().toPoint());
            const Qt::Edges edges = EdgeHitTest(local, size(), kEdge, layoutDirection() == Qt::RightToLeft);
            if (mouse->button() == Qt::LeftButton && windowHandle() && !m_maximized) {
                // The title bar reaches the top of the window, so resizing from the top edge has
                // to start here and not in mousePressEvent(). Away from the edges the press moves
                // the window.
                if (edges) windowHandle()->startSystemResize(edges);
                else windowHandle()->startSystemMove();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick && watched == m_title) {
            // Works in both directions: a maximised window lets the first press pass through
            // above, and the double-click then restores it.
            ToggleMaximize();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmStart::keyPressEvent(QKeyEvent* event)
{
    // The key gets here when the focused child did not use it. Other keys go on to the base class,
    // so its default handling is kept.
    if (event->key() == Qt::Key_F1) {
        OnHelpClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- factory ----

bmFileWindow* bmStartWindowFactory::Create(frmMain& main, StartType kind, int fileIndex, const QString& path,
                                           const QString& sessionFile, const QPoint& location)
{
    // A window that failed to set up has already scheduled its own deletion, so returning null
    // leaks nothing and the caller must not delete it. One that succeeded belongs to itself and is
    // freed when it closes.
    auto* window = new frmStart(kind, path, main, fileIndex, sessionFile, location);
    return window->IsSetUp() ? window : nullptr;
}

bmFileWindow* bmStartWindowFactory::CreateRetrieved(frmMain& main, int fileIndex, const bmSession& session,
                                                    const QString& outputFile, const QPoint& location)
{
    auto* window = new frmStart(main, fileIndex, session, outputFile, location);
    return window->IsSetUp() ? window : nullptr;
}
