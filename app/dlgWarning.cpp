// dlgWarning: message, help link and buttons by link value.
#include "app/dlgWarning.h"

#include "app/bmErrorDisplay.h"
#include "app/bmHelpLinks.h"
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
    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    text->setMinimumWidth(480);
    layout->addWidget(text, 1);
    if (known(helpLink)) {
        auto* link = new QLabel(
            QStringLiteral("<a href=\"#\">") + LinkText(helpLink).toHtmlEscaped() + QStringLiteral("</a>"), this);
        link->setObjectName(QStringLiteral("helpLink"));
        link->setWordWrap(true);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(link, &QLabel::linkActivated, this, [this] { OnHelpLinkClick(); });
        layout->addWidget(link);
    }
    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const bool fileRequest = helpLink == HELP_LINK_VARIANCE_COVARIANCE_FILE;
    m_ok = new QPushButton(fileRequest ? QStringLiteral("Browse...") : QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_ok);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_cancel->setVisible(fileRequest);
    layout->addLayout(buttons);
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
