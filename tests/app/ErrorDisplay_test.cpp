// Tests of the error display, the common dialogs and the help links.
#include "AppTestSupport.h"

#include "app/bmErrorDisplay.h"
#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "app/dlgCustomMessageBox.h"
#include "app/dlgEmpQFSMNag.h"
#include "app/dlgEmpQJumpWarning.h"
#include "app/dlgException.h"
#include "app/dlgNagWarning.h"
#include "app/dlgWarning.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The default message has two leading spaces and ends in a space and a newline, so a test can tell
// a text that was trimmed ("Bad value 7") from one passed on as it is. The two call path entries
// give GetCallpath something to show in the extended information.
BmException makeException(int level, int helpLink, const char* message = "  Bad value 7 \n")
{
    BmException e(message, "test", level);
    e.SetHelpLink(helpLink);
    e.AddCallpath("Inner()", "bmThing");
    e.AddCallpath("Outer()", "frmThing");
    return e;
}

// Settings with the sites set (or all empty), in this process's settings file.
void SetSites(bool set)
{
    // Old settings go first, so a location stored by an earlier test cannot leak into this one.
    app_test::RemoveSettings();
    bmRegistry s;
    // The help site ends in "/" and the product site does not. The addresses expected below have
    // one "/" between site and page in both cases, so the pair covers both ways a user may write a
    // site.
    s.SetLocation(bmRegistry::HelpSite, set ? "https://help.example.org/bm/" : "");
    s.SetLocation(bmRegistry::ProductSite, set ? "https://www.example.org/bm" : "");
    s.SetLocation(bmRegistry::MailAddress, set ? "support@example.org" : "");
}

// Expected in front of the message when an error is shown without a session; it points to the
// online form. The session form is expected to use kBanner4, which points to the email button.
// Both must match the dialog's text to the character, line breaks included.
const QString kBanner2 = ".........\n"
                         "Please contact technical support with the following information. Click the\n"
                         "Tech Support button to be taken to the online Tech Support form.\n\n"
                         "This error message will be copied to your clipboard and can be pasted directly\n"
                         "into the form.\n"
                         ".........\n";
const QString kBanner4 = ".........\n"
                         "Please contact technical support with the following information. You can\n"
                         "email the information directly to technical support by clicking the email\n"
                         "button.\n"
                         ".........\n";

} // namespace

// The expected routing: without a session, levels 0 and 1 open dlgException and level 3 a message
// box, whatever the help link. With a session, level 0 still opens dlgException, while levels 1
// and 3 open dlgWarning if there is a help link and a message box if there is none.
TEST(DisplayBasisException, RoutesByFormLevelAndHelpLink)
{
    struct Case {
        bool sessionForm;
        int level;
        int helpLink;
        const char* dialog;
        const char* title;
    };
    // A help link of -1 means none. Link 0 is a real link, which is why the row {true, 3, 0}
    // expects dlgWarning and not a message box.
    const Case cases[] = {
        {true, 0, -1, "dlgException", "Exception!  Session:  /s/a.bms Job-3"},
        {true, 0, 2, "dlgException", "Exception!  Session:  /s/a.bms Job-3"},
        {true, 1, -1, "message box", "Bendmark"},
        {true, 1, 2, "dlgWarning", "Warning!"},
        {true, 3, -1, "message box", "Bendmark"},
        {true, 3, 0, "dlgWarning", "Warning!"},
        {false, 0, -1, "dlgException", "Exception!"},
        {false, 0, 2, "dlgException", "Exception!"},
        {false, 1, -1, "dlgException", "Warning!"},
        {false, 1, 2, "dlgException", "Warning!"},
        {false, 3, -1, "message box", "Bendmark"},
        {false, 3, 2, "message box", "Bendmark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sessionForm) + " level " + std::to_string(c.level) + " link " +
                     std::to_string(c.helpLink));
        // A new prompter for each case keeps the count below at one request per case. It is
        // declared before its scope, so it outlives the scope that refers to it.
        AnsweringPrompter prompter;
        ScopedPrompter scope(prompter);
        const BmException e = makeException(c.level, c.helpLink);
        if (c.sessionForm)
            DisplayBasisException(e, "/s/a.bms", 3, "");
        else
            DisplayBasisException(e, "");
        ASSERT_EQ(prompter.Count(), 1u);
        const PromptRequest r = prompter.Last();
        EXPECT_EQ(r.dialog.toStdString(), c.dialog);
        EXPECT_EQ(r.title.toStdString(), c.title);
        // The message box and dlgWarning get the message untrimmed. dlgException composes its own
        // texts, which the next test checks.
        if (r.dialog != "dlgException") {
            EXPECT_EQ(r.text, "  Bad value 7 \n");
        }
        if (r.dialog == "dlgWarning") {
            EXPECT_EQ(r.helpLink, c.helpLink);
        }
    }
}

// Texts composes what the dialog shows without opening a window, so the wording can be compared
// for each level and for both forms.
TEST(dlgException, TextsByLevelAndForm)
{
    const BmException error = makeException(0, -1);
    const dlgExceptionTexts two = dlgException::Texts(error, "");
    EXPECT_EQ(two.title, "Exception!");
    EXPECT_EQ(two.alarm, "An unexpected exception occurred in the program.\n"
                         "Please contact technical support with the following information: ");
    EXPECT_TRUE(two.techSupport);
    // Without a session the message is trimmed before it follows the banner.
    EXPECT_EQ(two.userInformation, kBanner2 + "Bad value 7");
    EXPECT_EQ(two.extendedInformation, QString("Callpath:\n") + error.GetCallpath());
    // The clipboard report leaves the banner out: it starts from the trimmed message itself, then
    // adds the extended information between its own marker lines.
    EXPECT_EQ(two.ClipboardText(), "--Error Message--\nBad value 7\n\n--Extended Info--\nCallpath:\n" +
                                       QString(error.GetCallpath()) + "\n--End Of Error ");

    const dlgExceptionTexts four = dlgException::Texts(error, "/s/a.bms", 12, "Run stopped.");
    EXPECT_EQ(four.title, "Exception!  Session:  /s/a.bms Job-12");
    // The last argument, when not empty, takes the place of the standard alarm text.
    EXPECT_EQ(four.alarm, "Run stopped.");
    // With a session the message keeps its spaces and line end, unlike the form above.
    EXPECT_EQ(four.userInformation, kBanner4 + "  Bad value 7 \n");
    // An empty session name drops the session and the job number from the title, but the two
    // separating spaces stay.
    EXPECT_EQ(dlgException::Texts(error, "", 12, "").title, "Exception!  ");

    const dlgExceptionTexts warning = dlgException::Texts(makeException(1, -1), "");
    // Below the error level there is no banner and no tech support: the user information is the
    // trimmed message alone.
    EXPECT_EQ(warning.title, "Warning!");
    EXPECT_EQ(warning.alarm, "A potential problem has developed : ");
    EXPECT_FALSE(warning.techSupport);
    EXPECT_EQ(warning.userInformation, "Bad value 7");
    const dlgExceptionTexts note = dlgException::Texts(makeException(3, -1), "/s/b.bms", 1, "");
    EXPECT_EQ(note.title, "Notification  Session:  /s/b.bms Job-1");
    EXPECT_EQ(note.alarm, "For your information :");
}

// The dialog starts abridged, and its More button switches between the two states. Amplify and
// Abridge throw when the dialog is already in the state asked for, so a caller has to check
// IsAmplified first.
TEST(dlgException, OpensAbridgedAndTogglesToAmplified)
{
    dlgException dialog(makeException(0, -1), "");
    auto* extended = dialog.findChild<QPlainTextEdit*>("extendedInformation");
    ASSERT_NE(extended, nullptr);
    ASSERT_NE(dialog.MoreButton(), nullptr);
    EXPECT_FALSE(dialog.IsAmplified());
    EXPECT_EQ(dialog.height(), 248);
    // The dialog is never shown here, so isVisible would be false in both states; isVisibleTo
    // tells whether the field would appear together with its dialog.
    EXPECT_FALSE(extended->isVisibleTo(&dialog));
    EXPECT_FALSE(extended->isEnabled());
    EXPECT_EQ(dialog.MoreButton()->text(), "&More-->>");
    try {
        dialog.Abridge();
        ADD_FAILURE();
    } catch (const BmException& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "dialog is already abridged");
    }
    dialog.MoreButton()->click();
    EXPECT_TRUE(dialog.IsAmplified());
    // Amplifying adds 160 pixels to the 248 of the abridged dialog, which makes room for the
    // extended information.
    EXPECT_EQ(dialog.height(), 408);
    EXPECT_TRUE(extended->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.MoreButton()->text(), "&Less-->>");
    EXPECT_THROW(dialog.Amplify(), BmException);
    dialog.MoreButton()->click();
    EXPECT_FALSE(dialog.IsAmplified());

    // Warnings and notifications have only OK.
    dlgException warning(makeException(1, -1), "");
    EXPECT_EQ(warning.MoreButton(), nullptr);
    EXPECT_EQ(warning.TechSupportButton(), nullptr);
}

TEST(dlgException, TechSupportThenCancelCopiesAndOpensNothing)
{
    SetSites(true);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    RecordingUrlOpener opener;
    ScopedUrlOpener openerScope(opener);
    // A known text on the clipboard makes it visible below that Cancel left the clipboard alone.
    QGuiApplication::clipboard()->setText("before");
    dlgException dialog(makeException(0, -1), "");
    // The answer has to be scripted before the click, because click() runs the button's handler
    // before it returns.
    prompter.ScriptButton(PromptCancel);
    dialog.TechSupportButton()->click();
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().dialog, "dlgTechSupportMsg");
    EXPECT_EQ(prompter.Last().title, "Bendmark Tech Support Notice!");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_TRUE(opener.Opened().isEmpty());
}

// No answer is scripted, so the prompter's own reply to the notice lets the report go ahead. The
// form without a session opens the support page of the product site, and the form with a session
// opens a mail to the support address.
TEST(dlgException, TechSupportThenOkCopiesTheReportAndOpensSupport)
{
    SetSites(true);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    RecordingUrlOpener opener;
    ScopedUrlOpener openerScope(opener);
    const BmException e = makeException(0, -1);
    dlgException two(e, "");
    two.TechSupportButton()->click();
    // Compared before the second dialog is clicked, since that click replaces the clipboard's
    // text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), two.GetTexts().ClipboardText());
    dlgException four(e, "/s/a.bms", 2, "");
    four.TechSupportButton()->click();
    ASSERT_EQ(opener.Opened().size(), 2);
    EXPECT_EQ(opener.Opened()[0], "https://www.example.org/bm/help.html#tech");
    // Only the start of the address is compared: recipient, encoded subject and the beginning of
    // the body.
    EXPECT_TRUE(opener.Opened()[1].startsWith("mailto:support@example.org?subject=Bendmark%20Error&body="))
        << opener.Opened()[1].toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), four.GetTexts().ClipboardText());
}

TEST(dlgException, TechSupportWithoutAddressesStillCopiesAndOpensNothing)
{
    SetSites(false);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    RecordingUrlOpener opener;
    ScopedUrlOpener openerScope(opener);
    for (bool sessionForm : {false, true}) {
        // Reset for each form, so the second pass cannot succeed on the report the first one left
        // behind.
        QGuiApplication::clipboard()->setText("before");
        const BmException e = makeException(0, -1);
        std::unique_ptr<dlgException> dialog =
            sessionForm ? std::make_unique<dlgException>(e, "/s/a.bms", 1, "") : std::make_unique<dlgException>(e, "");
        dialog->TechSupportButton()->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog->GetTexts().ClipboardText());
    }
    EXPECT_TRUE(opener.Opened().isEmpty());
}

// The help link decides the title, the text of the OK button, whether Cancel is offered and which
// topic the link opens.
TEST(dlgWarning, ButtonsAndLinksByHelpLink)
{
    SetSites(true);
    FixedNetworkStatus online(true);
    ScopedNetworkStatus net(online);
    RecordingUrlOpener opener;
    ScopedUrlOpener openerScope(opener);

    dlgWarning templates("Template missing.", HELP_LINK_TEMPLATES);
    EXPECT_EQ(templates.windowTitle(), "Warning!");
    EXPECT_EQ(templates.OkButton()->text(), "OK");
    EXPECT_FALSE(templates.CancelButton()->isVisibleTo(&templates));
    EXPECT_EQ(dlgWarning::LinkText(HELP_LINK_TEMPLATES), "To learn more about Bendmark Templates click here.");
    templates.OnHelpLinkClick();
    // With the network up and a help site set, the link goes online. The address is the one that
    // topic 41 gives in the HelpLinks test.
    ASSERT_EQ(opener.Opened().size(), 1);
    EXPECT_EQ(opener.Opened()[0], "https://help.example.org/bm/setting-parameters/bendmark-session-template");

    dlgWarning file("Need a file.", HELP_LINK_VARIANCE_COVARIANCE_FILE);
    EXPECT_EQ(file.windowTitle(), "Valid File Needed!");
    EXPECT_EQ(file.OkButton()->text(), "Browse...");
    EXPECT_TRUE(file.CancelButton()->isVisibleTo(&file));

    // Indexed by help link: link 0 leads to topic 38, link 2 to topic 41 and link 6 to topic 40.
    const int topics[7] = {38, 37, 41, 30, 56, 58, 40};
    for (int link = 0; link < 7; ++link) EXPECT_EQ(dlgWarning::LinkTopic(link), topics[link]) << link;
}

// The box is checked to stop a warning, so the stored option is the negated check, and it is
// stored on each way out, not only on OK. For example {5, true, 1}-style exits by Cancel still
// store false; only the result differs.
TEST(dlgNagWarning, StoresTheOppositeOfTheCheckOnOkCancelAndClose)
{
    app_test::RemoveSettings();
    struct Case {
        int nag;
        bool check;
        int how; // 0 OK, 1 Cancel, 2 close
        bool result;
    };
    const Case cases[] = {
        {5, true, 0, true}, {5, false, 1, false}, {2, true, 1, false}, {6, true, 2, false}, {6, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nag) + " check " + std::to_string(c.check) + " how " + std::to_string(c.how));
        bmRegistry().SetNagOption(c.nag, c.check); // the opposite of what the dialog must store
        // Starting from the opposite of the expected answer proves that the dialog wrote the
        // result.
        bool result = !c.result;
        dlgNagWarning dialog("Note!", "Few permutations.", c.nag, true, &result, 1.0);
        dialog.NagCheck()->setChecked(c.check);
        // QDialog's own close handling rejects only a visible dialog, so it is shown before
        // close() is called.
        dialog.show();
        if (c.how == 0) dialog.OkButton()->click();
        if (c.how == 1) dialog.CancelButton()->click();
        if (c.how == 2) dialog.close();
        EXPECT_EQ(result, c.result);
        // Read through a new bmRegistry object, so the value must have reached the settings and
        // not just the dialog.
        EXPECT_EQ(bmRegistry().GetNagOption(c.nag), !c.check);
    }
}

TEST(dlgNagWarning, LinksCloseBoxAndCancelByNagIndex)
{
    for (int nag = 0; nag < 11; ++nag) {
        SCOPED_TRACE(nag);
        // Nag 4 is the one built without Cancel here. The null result pointer shows that a caller
        // may leave the answer out.
        dlgNagWarning dialog("Note!", "Text.", nag, nag != 4, nullptr, 1.0);
        EXPECT_EQ(dialog.findChild<QWidget*>("faqLink") != nullptr, nag == 2);
        EXPECT_EQ(dialog.findChild<QWidget*>("detailsLink") != nullptr, nag == 5);
        // Nag 6 alone has a close button in its title bar, which is why the rows that close the
        // dialog in the test above use it.
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint), nag == 6);
        EXPECT_EQ(dialog.CancelButton()->isVisibleTo(&dialog), nag != 4);
    }
}

// Button takes an EmpQFSMOResult, and clicking the button makes that same value the result;
// closing the window counts as EMPQ_CANCEL.
TEST(dlgEmpQFSMNag, AnswersAndChecks)
{
    for (int choice = 0; choice < 3; ++choice) {
        dlgEmpQFSMNag dialog;
        dialog.Button(static_cast<EmpQFSMOResult>(choice))->click();
        EXPECT_EQ(dialog.GetResult(), choice);
    }
    dlgEmpQFSMNag closed;
    closed.show();
    closed.close();
    EXPECT_EQ(closed.GetResult(), EMPQ_CANCEL);
    EXPECT_EQ(closed.windowTitle(), "Empirical Quantile Method -  Final Selected Model Only");

    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    // Both flags start as true, so finding them false afterwards shows that Ask writes the answers
    // back through its arguments.
    bool nag = true, setDefault = true;
    EXPECT_EQ(dlgEmpQFSMNag::Ask(nag, setDefault), EMPQ_CANCEL);
    prompter.ScriptButton(EMPQ_ALL_MODELS);
    EXPECT_EQ(dlgEmpQFSMNag::Ask(nag, setDefault), EMPQ_ALL_MODELS);
    EXPECT_FALSE(nag);
    EXPECT_FALSE(setDefault);
}

// Each static Ask sends a request to the current prompter instead of opening a window. Without a
// script the reply depends on the dialog: the jump warning gets Cancel, while the other two are
// accepted.
TEST(Dialogs, QuestionsGoThroughThePrompterWithTheirTexts)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    EXPECT_EQ(dlgEmpQJumpWarning::Ask("Jump Model"), PromptCancel);
    EXPECT_EQ(prompter.Last().title, "Empirical Quantile Method Cannot Be Used");
    EXPECT_EQ(prompter.Last().text,
              "The Empirical Quantile Confidence Interval option cannot be used with the Jump Model at this time."
              "\n\n\nTo run this session with the Jump Model you must use the Parametric method for calculating "
              "confidence intervals.");
    EXPECT_EQ(dlgCustomMessageBox::Ask("Replace it?", "Note!", "&Replace", "&Keep"), PromptOk);
    EXPECT_EQ(prompter.Last().dialog, "dlgCustomMessageBox");
    EXPECT_TRUE(dlgNagWarning::Ask("Note!", "Many cohorts.", 4, true));
    EXPECT_EQ(prompter.Last().dialog, "dlgNagWarning");
}

TEST(HelpLinks, TopicAddressesThroughTheOpener)
{
    SetSites(true);
    FixedNetworkStatus online(true);
    ScopedNetworkStatus net(online);
    RecordingUrlOpener opener;
    ScopedUrlOpener openerScope(opener);
    struct Case {
        int topic;
        const char* address;
    };
    // The rows cover the kinds of address: pages under the help site, pages under the product site
    // (53 and 60), the bare help site (11) and a page with a fragment (48), whose "#" must not be
    // encoded.
    const Case cases[] = {
        {41, "https://help.example.org/bm/setting-parameters/bendmark-session-template"},
        {53, "https://www.example.org/bm/age.html"},
        {60, "https://www.example.org/bm/download"},
        {11, "https://help.example.org/bm/"},
        {14, "https://help.example.org/bm/statistical-notes/statistics-related-to-the-k-bendmark-model/"
             "estimated-regression-coefficients-beta"},
        {48, "https://help.example.org/bm/viewing-results/cohort-tree#Filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        EXPECT_TRUE(LoadHelpPage(c.topic));
        EXPECT_EQ(opener.Opened().back().toStdString(), c.address);
    }
    // Some topics share a page. The table above fixes the address of topic 14, so topic 7 is tied
    // to that address too.
    EXPECT_EQ(HelpTopicPath(14), HelpTopicPath(7));
    EXPECT_EQ(HelpTopicPath(26), HelpTopicPath(22));
    EXPECT_EQ(HelpTopicPath(31), HelpTopicPath(6));
    const qsizetype before = opener.Opened().size();
    // HELP_NONE is a valid request that opens nothing and returns false, while a number past the
    // last topic throws: 60 is accepted in the table and 61 is not.
    EXPECT_FALSE(LoadHelpPage(HELP_NONE));
    EXPECT_EQ(opener.Opened().size(), before);
    EXPECT_THROW(HelpTopicPath(61), BmException);

    // Indexed by page number. Page 4 is empty because SetSites sets no maker address, and page 1
    // is the product site with nothing added.
    const char* const pages[8] = {
        "https://help.example.org/bm/setting-parameters/method-and-parameters-tab/apc-aapc-tau-confidence-intervals",
        "https://www.example.org/bm",
        "https://help.example.org/bm/tech-help/frequently-asked-questions",
        "https://www.example.org/bm/analyses.html",
        "",
        "https://www.example.org/bm/help.html",
        "https://www.example.org/bm/help.html#tech",
        "https://help.example.org/bm/tech-help/bendmark-revision-history",
    };
    for (int page = 0; page < 8; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(WebPageAddress(page, bmRegistry()).toStdString(), pages[page]);
    }
    EXPECT_FALSE(LoadWebPage(WEB_MAKER_HOME)); // no maker address set: nothing opens
}

// Without a network, or without a help site, LoadHelpPage falls back to the local document. If
// that is absent too, it returns false and names the path it tried.
TEST(HelpLinks, OfflineUsesTheHelpDocumentOrSaysWhereItWasLookedFor)
{
    SetSites(true);
    app_test::HelpDoubles offline(false);
    const RecordingUrlOpener& opener = offline.opener;
    const AnsweringPrompter& prompter = offline.prompter;

    // The folder is new, so the document does not exist yet; the same path is filled further down
    // to test the other outcome.
    const QString missing = app_test::FreshFolder() + "/Bendmark Help.pdf";
    EXPECT_FALSE(LoadHelpPage(41, missing));
    ASSERT_EQ(prompter.Count(), 1u);
    EXPECT_EQ(prompter.Last().title, "Unable to Load Help!");
    EXPECT_EQ(prompter.Last().text, "Could not load help.  No network detected for online help.  Bendmark could not "
                                    "find the help PDF file: " +
                                        missing);
    EXPECT_TRUE(opener.Opened().isEmpty());

    // The one-argument form looks in the program's data folder.
    EXPECT_TRUE(HelpDocumentPath().endsWith("/Bendmark_Help_5.0.pdf"));
    // Checked only where no help document is installed; with one in place the call would open it
    // instead of reporting a failure.
    if (!QFile::exists(HelpDocumentPath())) {
        EXPECT_FALSE(LoadHelpPage(41));
        EXPECT_TRUE(prompter.Last().text.endsWith(": " + HelpDocumentPath()));
    }

    // The content plays no part, as the file is only handed to the opener, which records the
    // address.
    app_test::WriteBytes(missing, "%PDF-1.4\n");
    EXPECT_TRUE(LoadHelpPage(41, missing));
    ASSERT_EQ(opener.Opened().size(), 1);
    EXPECT_TRUE(opener.Opened()[0].startsWith("file://"));

    // Online but without a help site: the local document too.
    SetSites(false);
    // The network is now up, so the empty help site alone must cause the fallback.
    FixedNetworkStatus online(true);
    ScopedNetworkStatus net2(online);
    EXPECT_TRUE(LoadHelpPage(41, missing));
    EXPECT_TRUE(opener.Opened().back().startsWith("file://"));
}
