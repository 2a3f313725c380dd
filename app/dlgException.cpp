// dlgException: texts by level and form, abridged and amplified states, the technical-support copy.
#include "app/dlgException.h"

#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "app/dlgTechSupportMsg.h"
#include "platform/Prompter.h"
#include "platform/UrlOpener.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Shows a BmException as a dialog and offers to pass it on to technical support. makeTexts
// computes the texts first, without widgets; askTexts puts them in the prompter's request, and the
// callback builds a dialog that computes the same texts again for itself. The constructor with a
// session file and run number sets sessionForm, which changes the title, the banner and what Tech
// Support does. Once open, the dialog switches between an abridged and an amplified height, and
// m_amplified must agree with what is visible.
QString q(const BmString& text) { return QString::fromUtf8(text.GetCString()); }

// A level other than notification or warning counts as an exception, and only then are the banner
// and the Tech Support button added. The session form extends the title: a warning for a.ses, run
// 3, reads "Warning!  Session:  a.ses Job-3"; with an empty file name only two blanks follow the
// word.
dlgExceptionTexts makeTexts(const BmException& e, bool sessionForm, const BmString& sessionFile, int runNumber,
                            const BmString& extraText)
{
    dlgExceptionTexts t;
    t.sessionForm = sessionForm;
    const int level = e.GetLevel();
    const char* word = level == BmException::LevelNotification ? "Notification"
                       : level == BmException::LevelWarning    ? "Warning!"
                                                               : "Exception!";
    t.title = QString::fromLatin1(word);
    if (sessionForm) {
        t.title += QStringLiteral("  ");
        if (!sessionFile.GetIsEmpty()) {
            t.title +=
                QStringLiteral("Session:  ") + q(sessionFile) + QStringLiteral(" Job-") + QString::number(runNumber);
        }
    }
    // The caller's own text takes the place of the standard sentence for the level.
    if (!extraText.GetIsEmpty()) {
        t.alarm = q(extraText);
    } else if (level == BmException::LevelNotification) {
        t.alarm = QStringLiteral("For your information :");
    } else if (level == BmException::LevelWarning) {
        t.alarm = QStringLiteral("A potential problem has developed : ");
    } else {
        t.alarm = QStringLiteral("An unexpected exception occurred in the program.\n"
                                 "Please contact technical support with the following information: ");
    }
    t.techSupport = level != BmException::LevelNotification && level != BmException::LevelWarning;
    BmString message(e.GetErrorMessage());
    // Deblank works on the local copy; the session form keeps the message as it was raised.
    if (!sessionForm) message.Deblank();
    t.message = q(message);
    if (t.techSupport) {
        if (sessionForm) {
            t.userInformation =
                QStringLiteral(".........\n"
                               "Please contact technical support with the following information. You can\n"
                               "email the information directly to technical support by clicking the email\n"
                               "button.\n"
                               ".........\n");
        } else {
            t.userInformation =
                QStringLiteral(".........\n"
                               "Please contact technical support with the following information. Click the\n"
                               "Tech Support button to be taken to the online Tech Support form.\n\n"
                               "This error message will be copied to your clipboard and can be pasted directly\n"
                               "into the form.\n"
                               ".........\n");
        }
    }
    // userInformation is still empty for a notification or warning, so there the box holds the
    // message alone.
    t.userInformation += t.message;
    t.extendedInformation = QStringLiteral("Callpath:\n") + QString::fromUtf8(e.GetCallpath());
    return t;
}

// The request has the error icon whatever the level. The prompter's result is dropped, since OK is
// the only button offered.
void askTexts(const dlgExceptionTexts& texts, const std::function<int()>& show)
{
    PromptRequest request;
    request.kind = PromptKind::Dialog;
    request.dialog = QStringLiteral("dlgException");
    request.title = texts.title;
    request.text = texts.alarm;
    request.detail = texts.userInformation + '\n' + texts.extendedInformation;
    request.icon = PromptIcon::Error;
    request.buttons = PromptOk;
    Prompter::Current().RunDialog(request, show);
}

} // namespace

QString dlgExceptionTexts::ClipboardText() const
{
    // Takes message and not userInformation, so the banner that asks the user to contact support
    // stays out of the report.
    return QStringLiteral("--Error Message--\n") + message + QStringLiteral("\n\n") +
           QStringLiteral("--Extended Info--\n") + extendedInformation + QStringLiteral("\n--End Of Error ");
}

dlgExceptionTexts dlgException::Texts(const BmException& e, const BmString& sessionFile, int runNumber,
                                      const BmString& extraText)
{
    return makeTexts(e, true, sessionFile, runNumber, extraText);
}

dlgExceptionTexts dlgException::Texts(const BmException& e, const BmString& extraText)
{
    // The empty file name and the 0 only fill the parameters; with sessionForm false makeTexts
    // does not read them.
    return makeTexts(e, false, BmString(), 0, extraText);
}

// m_texts is filled in the initialiser list because build() reads it. The dialog keeps these texts
// and no reference to e, so it may outlive the exception, which Show() relies on.
dlgException::dlgException(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText,
                           QWidget* parent)
    : QDialog(parent), m_texts(Texts(e, sessionFile, runNumber, extraText))
{
    build();
}

dlgException::dlgException(const BmException& e, const BmString& extraText, QWidget* parent)
    : QDialog(parent), m_texts(Texts(e, extraText))
{
    build();
}

void dlgException::Ask(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText)
{
    askTexts(Texts(e, sessionFile, runNumber, extraText), [&] {
        dlgException dialog(e, sessionFile, runNumber, extraText);
        // exec() holds the callback until the user closes the dialog, so the dialog can live on
        // the stack.
        dialog.exec();
        return static_cast<int>(PromptOk);
    });
}

// The callback returns PromptOk as soon as the window is up, not when the user closes it. So the
// dialog is made on the heap without a parent, and WA_DeleteOnClose has it delete itself; without
// that attribute a closed dialog would stay in memory.
void dlgException::Show(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText)
{
    askTexts(Texts(e, sessionFile, runNumber, extraText), [&] {
        auto* dialog = new dlgException(e, sessionFile, runNumber, extraText);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setModal(false);
        dialog->show();
        return static_cast<int>(PromptOk);
    });
}

void dlgException::Ask(const BmException& e, const BmString& extraText)
{
    askTexts(Texts(e, extraText), [&] {
        dlgException dialog(e, extraText);
        dialog.exec();
        return static_cast<int>(PromptOk);
    });
}

// Lays out all parts in the amplified state and abridges at the end. m_amplified has to be true
// from its initialiser, because Abridge() raises when it is false and the constructor would then
// fail.
void dlgException::build()
{
    setWindowTitle(m_texts.title);
    auto* layout = new QVBoxLayout(this);
    auto* alarm = new QLabel(m_texts.alarm, this);
    alarm->setObjectName(QStringLiteral("alarm"));
    alarm->setWordWrap(true);
    QFont bold = alarm->font();
    bold.setBold(true);
    alarm->setFont(bold);
    layout->addWidget(alarm);

    auto* user = new QPlainTextEdit(m_texts.userInformation, this);
    user->setObjectName(QStringLiteral("userInformation"));
    user->setReadOnly(true);
    user->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(user, 1);

    m_extended = new QPlainTextEdit(m_texts.extendedInformation, this);
    m_extended->setObjectName(QStringLiteral("extendedInformation"));
    m_extended->setReadOnly(true);
    // A long line of the call path scrolls sideways instead of wrapping, so one line stays one
    // entry.
    m_extended->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_extended, 1);

    auto* buttons = new QHBoxLayout;
    // For a notification or warning m_more and m_techSupport stay null, so code that uses them
    // must test them first.
    if (m_texts.techSupport) {
        m_techSupport = new QPushButton(QStringLiteral("&Tech Support"), this);
        m_more = new QPushButton(QStringLiteral("&More-->>"), this);
        buttons->addWidget(m_techSupport);
        buttons->addWidget(m_more);
        connect(m_techSupport, &QPushButton::clicked, this,
                Guarded("m_techSupport clicked", "dlgException", [this] { OnTechSupportClick(); }));
        connect(m_more, &QPushButton::clicked, this,
                Guarded("m_more clicked", "dlgException", [this] { OnMoreClick(); }));
    }
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    setFixedWidth(kWidth);
    Abridge();
}

// The check comes before the changes, so a second call in a row raises and leaves the dialog as it
// was. The fixed height drops from 408 to 248 once the call path is hidden.
void dlgException::Abridge()
try {
    if (!m_amplified) BmGenerateException("dialog is already abridged", "dlgException");
    m_extended->setVisible(false);
    m_extended->setEnabled(false);
    if (m_more) m_more->setText(QStringLiteral("&More-->>"));
    m_amplified = false;
    setFixedHeight(kAbridgedHeight);
} catch (BmException& e) {
    e.AddCallpath("Abridge", "dlgException");
    throw;
}

// The reverse of Abridge(), with the same check first: the height goes from 248 to 408 to make
// room for the call path.
void dlgException::Amplify()
try {
    if (m_amplified) BmGenerateException("dialog is already amplified", "dlgException");
    m_extended->setVisible(true);
    m_extended->setEnabled(true);
    if (m_more) m_more->setText(QStringLiteral("&Less-->>"));
    m_amplified = true;
    setFixedHeight(kAmplifiedHeight);
} catch (BmException& e) {
    e.AddCallpath("Amplify", "dlgException");
    throw;
}

// Chooses by the current state, so neither call meets its "already" exception.
void dlgException::OnMoreClick()
{
    if (m_amplified)
        Abridge();
    else
        Amplify();
}

// An answer other than OK to the notice ends this before the clipboard is touched. After OK the
// report is copied in both forms before anything is opened, so the user can still paste it if the
// mail or page does not come up.
void dlgException::OnTechSupportClick()
try {
    if (dlgTechSupportMsg::Ask() != PromptOk) return;
    const QString text = m_texts.ClipboardText();
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    if (m_texts.sessionForm) {
        // The session form mails the report; with no address set nothing is opened.
        const QString address = QString::fromUtf8(bmRegistry().GetLocation(bmRegistry::MailAddress).GetCString());
        if (address.isEmpty()) {
            OpenAddressOrSay(QString(), bmRegistry::MailAddress);
            return;
        }
        QUrl mail(QStringLiteral("mailto:") + address);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Bendmark Error"));
        query.addQueryItem(QStringLiteral("body"), text);
        mail.setQuery(query);
        // Full encoding carries the blanks and line breaks of the report through the address; a
        // line break becomes %0A.
        OpenAddressOrSay(mail.toString(QUrl::FullyEncoded), bmRegistry::MailAddress);
    } else {
        LoadWebPage(WEB_TECH_SUPPORT);
    }
} catch (BmException& e) {
    e.AddCallpath("OnEmailClick", "dlgException");
    throw;
}
