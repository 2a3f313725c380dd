// dlgWarning: message, help link and buttons by link value.
#include "app/dlgWarning.h"

#include "app/bmErrorDisplay.h"
#include "app/bmHelpLinks.h"
#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"
#include "foundation/BmException.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct LinkEntry {
    const char* text;
    int topic;
};

// The file request and the removed WBIC Alternate have no topic of their own: the first
// opens the page on the variance-covariance matrix file, the second the page on the
// changed default settings, where the removal is explained.
const LinkEntry kLinks[kNumHelpLinks] = {
    {"To learn more, click here.", 38},
    {"To learn more, click here.", 37},
    {"To learn more about Bendmark Templates click here.", 41},
    {"To learn more, click here.", 30},
    {"To learn more about the requirements variance-covariance matrix file click here", HELP_VARIANCE_COVARIANCE_FILE},
    {"To learn more about why WBIC Alternate was removed click here.", 58},
    {"To learn more about why Method 1 was removed click here.", 40},
};

bool known(int helpLink) { return helpLink >= 0 && helpLink < kNumHelpLinks; }

} // namespace

QString dlgWarning::LinkText(int helpLink)
{
    return known(helpLink) ? QString::fromLatin1(kLinks[helpLink].text) : QString();
}

int dlgWarning::LinkTopic(int helpLink) { return known(helpLink) ? kLinks[helpLink].topic : HELP_NONE; }

QString dlgWarning::TitleFor(int helpLink)
{
    return helpLink == HELP_LINK_VARIANCE_COVARIANCE_FILE ? QStringLiteral("Valid File Needed!")
                                                          : QStringLiteral("Warning!");
}

dlgWarning::dlgWarning(const QString& message, int helpLink, QWidget* parent) : QDialog(parent), m_helpLink(helpLink)
{
    setWindowTitle(TitleFor(helpLink));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bm_app_detail::MessageLabel(message, this), 1);
    if (known(helpLink)) {
        QLabel* link = bm_app_detail::LinkLabel(LinkText(helpLink), QStringLiteral("helpLink"), this);
        connect(link, &QLabel::linkActivated, this, [this] { OnHelpLinkClick(); });
        layout->addWidget(link);
    }
    QHBoxLayout* buttons = bm_app_detail::ButtonRow(layout);
    const bool fileRequest = helpLink == HELP_LINK_VARIANCE_COVARIANCE_FILE;
    m_ok =
        bm_app_detail::AddButton(buttons, fileRequest ? QStringLiteral("Browse...") : QStringLiteral("OK"), this, true);
    m_ok->setDefault(true);
    m_cancel = bm_app_detail::AddButton(buttons, QStringLiteral("Cancel"), this, false);
    m_cancel->setVisible(fileRequest);
}

int dlgWarning::Ask(const QString& message, int helpLink)
{
    const bool fileRequest = helpLink == HELP_LINK_VARIANCE_COVARIANCE_FILE;
    return bm_app_detail::AskDialog(
        "dlgWarning", TitleFor(helpLink), message, fileRequest ? (PromptOk | PromptCancel) : PromptOk, PromptOk,
        [&] { return bm_app_detail::ButtonOf(dlgWarning(message, helpLink).exec()); }, helpLink);
}

void dlgWarning::OnHelpLinkClick()
{
    try {
        LoadHelpPage(LinkTopic(m_helpLink));
    } catch (BmException& e) {
        // The link is a user's click: its error is shown here, not passed to the event loop.
        e.AddCallpath("OnHelpLinkClick()", "dlgWarning");
        DisplayBasisException(e);
    }
}
