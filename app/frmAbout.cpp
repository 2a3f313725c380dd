// The About box with the citations and the feedback dialog.
#include "app/frmAbout.h"

#include "app/bmErrorDisplay.h"
#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "app/bmStartup.h"
#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"
#include "foundation/BmException.h"
#include "platform/UrlOpener.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace bm_app_detail;

// Builds the About box, with its version line, citation text and two web links, and a feedback
// dialog that turns a choice into a mail address with a subject. Link and button clicks end in
// handlers that catch a BmException and display it, so that it does not travel into the Qt event
// loop. Both texts are made from the same version and date constants.
QString frmAbout::TitleText()
{
    QString version = QString::fromLatin1(PROGRAM_VERSION);
    version.remove('V');
    return QStringLiteral("Bendmark ") + version + QStringLiteral(" ") + QString::fromLatin1(RELEASE_DATE);
}

QString frmAbout::CitationText()
{
    // The letter V is dropped as in TitleText, so that the citation and the title show the version
    // alike.
    QString version = QString::fromLatin1(PROGRAM_VERSION);
    version.remove('V');
    return QStringLiteral("To cite the software:\n\nBendmark Regression Program. Version ") + version +
           QStringLiteral(" - ") + QString::fromLatin1(RELEASE_DATE) +
           QStringLiteral("; Zorvel.\n\nTo cite the methods:\n\nThe change points (bendmarks) of a segmented "
                          "regression are chosen by sequential permutation tests of k against k + 1 bendmarks, "
                          "each at its own level so that the overall level is kept.");
}

frmAbout::frmAbout(double screenScale, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Bendmark"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(TitleText(), this);
    title->setObjectName(QStringLiteral("aboutTitle"));
    QFont f = title->font();
    // The size is relative to the dialog's own font: a 10 point font gives a 16 point title.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto* text = new QPlainTextEdit(CitationText(), this);
    text->setReadOnly(true);
    layout->addWidget(text, 1);
    auto* support = CaptionedLink(QStringLiteral("Technical Support:"), QStringLiteral("Bendmark help page"),
                                  QStringLiteral("supportLink"), this);
    auto* site = CaptionedLink(QStringLiteral("Bendmark Website:"), QStringLiteral("Bendmark home page"),
                               QStringLiteral("websiteLink"), this);
    layout->addWidget(support);
    layout->addWidget(site);
    // Shared by both links, with the page as its argument. It is captured by value below, because
    // this local is gone by the time a link is clicked.
    auto openPage = [](int page) {
        try {
            LoadWebPage(page);
        } catch (BmException& e) {
            e.AddCallpath("HelpClick()", "frmAbout");
            DisplayBasisException(e);
        }
    };
    connect(support, &QLabel::linkActivated, this,
            Guarded("support linkActivated", "frmAbout", [openPage]() { openPage(WEB_PRODUCT_HELP); }));
    connect(site, &QLabel::linkActivated, this,
            Guarded("site linkActivated", "frmAbout", [openPage]() { openPage(WEB_HOME); }));
    QHBoxLayout* row = ButtonRow(layout);
    AddButton(row, QStringLiteral("OK"), this, true);
    // The base size is 460 by 340; a scale of 1.5 gives 690 by 510, and the casts drop a fraction.
    resize(static_cast<int>(460 * screenScale), static_cast<int>(340 * screenScale));
}

void frmAbout::Show(double screenScale)
{
    // The dialog is built inside the callback, so no window is created unless the callback is run.
    // The prompter gets the title line as the message text.
    AskDialog("frmAbout", QStringLiteral("About Bendmark"), TitleText(), PromptOk, PromptOk, [&]() {
        frmAbout dialog(screenScale);
        return ButtonOf(dialog.exec());
    });
}

QString frmFeedback::FeedbackAddress(bool uses, bool suggestion, const QString& mailAddress)
{
    // An empty result means that there is no mail to write; OnContactClick then opens the support
    // page.
    if (!uses && !suggestion) return QString();
    // With both flags set, the uses subject wins.
    const QString subject = uses ? QStringLiteral("Bendmark Feedback - Uses of Bendmark")
                                 : QStringLiteral("Bendmark Feedback - Suggestion");
    // The subject is percent-encoded because a space is not allowed in a mailto address: "Bendmark
    // Feedback - Suggestion" becomes "Bendmark%20Feedback%20-%20Suggestion". The mail address
    // itself goes in as it is.
    return QStringLiteral("mailto:") + mailAddress + QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(subject));
}

frmFeedback::frmFeedback(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Feedback"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("We want to hear from you!"), this));
    m_uses = new QRadioButton(QStringLiteral("- Let us know how you are using Bendmark"), this);
    m_suggest = new QRadioButton(QStringLiteral("- Suggest ways to improve your Bendmark"), this);
    // One choice is set from the start, so a click on the contact button without a selection still
    // yields a subject.
    m_uses->setChecked(true);
    layout->addWidget(m_uses);
    layout->addWidget(m_suggest);
    auto* contact = new QPushButton(QStringLiteral("&Contact Bendmark Development Team"), this);
    layout->addWidget(contact);
    connect(contact, &QPushButton::clicked, this,
            Guarded("OnContactClick()", "frmAbout", [this] { OnContactClick(); }));
}

void frmFeedback::OnContactClick()
try {
    const QString mail = QString::fromUtf8(bmRegistry().GetLocation(bmRegistry::MailAddress).GetCString());
    const QString address = FeedbackAddress(m_uses->isChecked(), m_suggest->isChecked(), mail);
    // The mail address needs its own test: with a choice set and no address in the settings, the
    // result would be "mailto:?subject=..." and so not empty.
    if (address.isEmpty() || mail.isEmpty()) LoadWebPage(WEB_TECH_SUPPORT);
    else OpenAddressOrSay(address, bmRegistry::MailAddress);
} catch (BmException& e) {
    e.AddCallpath("OnContactClick()", "frmFeedback");
    DisplayBasisException(e);
}
