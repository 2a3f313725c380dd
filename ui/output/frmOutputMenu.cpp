// frmOutputMenu: the output panel's tool strip and what each of its buttons does.
#include "ui/output/frmOutputMenu.h"

#include "app/bmErrorDisplay.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "foundation/BmException.h"
#include "ui/output/frmOutput.h"

#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Builds a strip of tool buttons and sends a click on one of them to the output window, the main
// window or the per-file window. The constructor creates the buttons through addButton() and
// connects them to the On...Click() handlers, which can also be called directly. Most handlers
// wrap their work in run(), which shows a BmException and ends it there, so a caller learns of a
// failure only where a handler carries a result out, as OnSaveClick() does for OnSaveCloseClick().
constexpr const char* kClass = "frmOutputMenu";
}

frmOutputMenu::frmOutputMenu(frmOutput* pOutputForm, frmMain* pMainForm, QLabel* pTitle, frmStart* pStart,
                             QWidget* pParent)
    : QWidget(pParent, Qt::Widget | Qt::FramelessWindowHint),
      gOutputForm(pOutputForm),
      gMainForm(pMainForm),
      glblTitle(pTitle),
      gStart(pStart)
{
    setObjectName(QStringLiteral("frmOutputMenu"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pnlOutputMenu = new QFrame(this);
    pnlOutputMenu->setObjectName(QStringLiteral("pnlOutputMenu"));
    pnlOutputMenu->setFrameShape(QFrame::Box);
    pnlOutputMenu->setFrameShadow(QFrame::Plain);
    pLayout->addWidget(pnlOutputMenu);
    auto* pPanel = new QVBoxLayout(pnlOutputMenu);
    pPanel->setContentsMargins(1, 1, 1, 1);
    tsOutputMenu = new QToolBar(pnlOutputMenu);
    tsOutputMenu->setObjectName(QStringLiteral("tsOutputMenu"));
    tsOutputMenu->setMovable(false);
    tsOutputMenu->setFloatable(false);
    tsOutputMenu->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tsOutputMenu->setIconSize(QSize(24, 24));
    pPanel->addWidget(tsOutputMenu);
    // The stretch takes the spare height, so the strip stays at the top of the panel.
    pPanel->addStretch(1);

    using S = QStyle;
    // The lambda takes no argument, so the checked flag of clicked() is dropped. With this as the
    // context object, the connection ends when the panel is destroyed.
    connect(addButton("btnOutputRetrieveSession", "Retrieve Session", "Open the session of this output in a new window",
                      S::SP_FileDialogBack),
            &QToolButton::clicked, this, [this] { OnRetrieveSessionClick(); });
    tsOutputMenu->addSeparator();
    connect(addButton("btnOutputNew", "New", "New session", S::SP_FileIcon), &QToolButton::clicked, this,
            [this] { OnNewClick(); });
    connect(addButton("btnOutputOpen", "Open", "Open a file", S::SP_DialogOpenButton), &QToolButton::clicked, this,
            [this] { OnOpenClick(); });
    // Save shows no tool tip.
    connect(addButton("btnOutputSave", "Save", QString(), S::SP_DialogSaveButton), &QToolButton::clicked, this,
            [this] { OnSaveClick(); });
    connect(addButton("btnOutputClose", "Close", "Close this window", S::SP_DialogCloseButton), &QToolButton::clicked,
            this, [this] { OnCloseClick(); });
    // The doubled ampersand shows one ampersand.
    connect(addButton("btnSaveClose", "Save && Close", "Save the output and close this window", S::SP_DialogApplyButton),
            &QToolButton::clicked, this, [this] { OnSaveCloseClick(); });
    connect(addButton("btnOutputPrint", "Print", "Print the results", S::SP_FileDialogDetailedView),
            &QToolButton::clicked, this, [this] { OnPrintClick(); });
    connect(addButton("btnOutputExport", "Export", "Export the results to files", S::SP_ArrowRight),
            &QToolButton::clicked, this, [this] { OnExportClick(); });
    connect(addButton("btnOutputOptions", "Options", "Display options", S::SP_FileDialogContentsView),
            &QToolButton::clicked, this, [this] { OnOptionsClick(); });
    connect(addButton("btnOutputAbout", "About", "Properties of this output", S::SP_MessageBoxInformation),
            &QToolButton::clicked, this, [this] { OnAboutClick(); });
}

// The object name set here is the key by which Button() finds the button again, so it must stay
// unique within the strip.
QToolButton* frmOutputMenu::addButton(const char* sName, const QString& sCaption, const QString& sTip, int iIcon)
{
    auto* b = new QToolButton(tsOutputMenu);
    b->setObjectName(QString::fromLatin1(sName));
    b->setText(sCaption);
    b->setToolTip(sTip);
    b->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(iIcon)));
    // A button put in as a widget does not follow the tool bar's own button style, so the style is
    // set on the button as well.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    // As in a tool strip: clicked, not tabbed to; the window keeps the keyboard focus.
    b->setFocusPolicy(Qt::NoFocus);
    tsOutputMenu->addWidget(b);
    return b;
}

// Gives null when no button has this name; the match is exact, including case.
QToolButton* frmOutputMenu::Button(const char* sName) const
{
    return tsOutputMenu->findChild<QToolButton*>(QString::fromLatin1(sName));
}

// A command's failure is shown; the panel and its window stay as they were.
void frmOutputMenu::run(const char* sStep, const std::function<void()>& fn)
{
    // Only BmException is caught; any other exception goes on to the caller.
    try {
        fn();
    } catch (BmException& e) {
        // Caught by reference, so the step is added to the same exception that is then shown.
        e.AddCallpath(sStep, kClass);
        DisplayBasisException(e);
    }
}

void frmOutputMenu::OnRetrieveSessionClick()
{
    run("btnOutputRetrieveSession_Click()", [this] {
        const bmSession* pSession = gOutputForm->GetSession();
        // Generate() has to leave by an exception here, because the next line dereferences
        // pSession.
        if (pSession == nullptr) BmException::Generate("The output holds no session to retrieve.", kClass);
        gMainForm->RetrieveSession(*pSession, gOutputForm->GetOrigBMOFilename(), gStart->Geometry().topLeft());
    });
}

void frmOutputMenu::OnNewClick()
{
    run("btnOutputNew_Click()", [this] { gMainForm->OnNewSessionClickFromStart(gStart->Geometry().topLeft()); });
}

void frmOutputMenu::OnOpenClick()
{
    run("btnOutputOpen_Click()", [this] { gMainForm->OnOpenFileClick(gStart->Geometry().topLeft()); });
}

bool frmOutputMenu::OnSaveClick()
{
    // Stays false when Save() throws, since run() does not pass a BmException on. It is set before
    // the title is touched, so a failure while setting the title still counts as saved.
    bool bSaved = false;
    run("btnOutputSave_Click()", [this, &bSaved] {
        bSaved = gOutputForm->Save();
        if (bSaved)
            // The entry's title already starts with the kind's words: they are shown once.
            gStart->SetTitle(frmStart::TitleWith(QStringLiteral("Bendmark Output - "),
                                                 gMainForm->GetOpenFileTitle(gStart->GetOpenFileIndex())));
    });
    return bSaved;
}

void frmOutputMenu::OnCloseClick()
{
    run("btnOutputClose_Click()", [this] { gStart->CloseStartForm(); });
}

void frmOutputMenu::OnSaveCloseClick()
{
    // A cancelled or failed save keeps the window open with its title.
    if (OnSaveClick()) OnCloseClick();
}

void frmOutputMenu::OnPrintClick()
{
    // PrintOutput() rethrows a BmException for run() to show. A false result means cancelled or
    // refused, and a refusal has shown its own message by then, so the result is dropped.
    run("btnOutputPrint_Click()", [this] { (void)gOutputForm->PrintOutput(); });
}

// Works without run() because ExportClick() catches and shows a BmException itself, as
// DisplayOptions() does through OnOutputOptionsClick().
void frmOutputMenu::OnExportClick() { gOutputForm->ExportClick(); }
void frmOutputMenu::OnOptionsClick() { gOutputForm->DisplayOptions(); }
void frmOutputMenu::OnAboutClick() { gOutputForm->AboutClick(); }
