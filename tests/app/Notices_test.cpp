// The update arithmetic, the update check with a fake download, the start-up notices and the feature-notes text.
#include "AppTestSupport.h"

#include "app/bmHelpLinks.h"
#include "app/bmNotices.h"
#include "app/bmRegistry.h"
#include "app/dlgNagWarning.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "platform/NetworkStatus.h"
#include "platform/bmDownload.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>

// Runs the update notices from the text of a version file to the dialogs shown at a start. The
// tests of the plain functions feed text in and compare results. The fixture tests run against a
// fake downloader, a fixed network state and a prompter that records each dialog request. There
// CheckForUpdates fetches and rates the version file, and the bmUpdateInfo it returns is handed to
// OnProgramStart. Settings written through bmRegistry decide which dialogs follow, so a test sets
// them before the call they affect.
TEST(Notices, UpdateArithmeticAsATable)
{
    struct Case {
        const char* file;
        int versionToUpdate;
        int kind;   // after comparing with 5020
        bool offer; // the offer dialog at start-up
    };
    // An offer needs kind 1 and a version above versionToUpdate: 5030 is offered against 0 and
    // 5020 but not against 5030 or 5040. The version must also be exactly four digits, so "50300"
    // gives kind 0 although as a number it exceeds 5020.
    const Case cases[] = {
        {"Version=5020\nUpdate Type=Major\n", 0, 0, false},
        {"Version=5030\nUpdate Type=Minor\n", 0, 3, false},
        {"Version=5030\nUpdate Type=Major\n", 0, 1, true},
        {"Version=5030\nUpdate Type=Major\n", 5020, 1, true},
        {"Version=5030\nUpdate Type=Major\n", 5030, 1, false},
        {"Version=5030\nUpdate Type=Major\n", 5040, 1, false},
        {"Version=50x\nUpdate Type=Major\n", 0, 0, false},
        {"Version=502\nUpdate Type=Major\n", 0, 0, false},
        {"Version=50300\nUpdate Type=Major\n", 0, 0, false},
        {"Update Type=Major\n", 0, 0, false},
        {"Version=5030\nUpdate Type=Other\n", 0, 0, false},
        // A later line wins; "\r\n" line ends are read as well.
        {"Version=5010\r\nVersion=5100\r\nUpdate Type=Minor\r\nUpdate Type=Major\r\n", 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bmUpdateInfo info = bmNotices::ParseVersionFile(QString::fromLatin1(c.file));
        // The kind is stored back into info first, because ShowsOffer is given the whole struct
        // and not the running version.
        info.kind = bmNotices::UpdateKind(info, 5020);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(bmNotices::ShowsOffer(info, c.versionToUpdate), c.offer);
    }
    const bmUpdateInfo all = bmNotices::ParseVersionFile(
        "Version=5030\nMinimum Version Can Update=5000\nUpdate Structure=full\nUpdate Type=Major=yes\n");
    EXPECT_EQ(all.minVersion, "5000");
    EXPECT_EQ(all.structure, "full");
    EXPECT_EQ(all.kind, 0); // "Major=yes" is neither kind
    EXPECT_EQ(bmNotices::OfferText("5030"), "Version 5.0.3.0 of Bendmark is now available for download.");
}

namespace {

class StartupNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings and downloaded files go before frmMain is built, so nothing left by an earlier
        // test can reach its construction or the notices.
        app_test::RemoveSettings();
        QFile::remove(bmNotices::VersionFilePath());
        QFile::remove(bmNotices::FeatureNotesPath());
        main = std::make_unique<frmMain>(QStringList(), factory);
        // The default-font warning has a test of its own; the other notices are the subject here.
        bmRegistry().SetNagOption(dlgNagWarning::kNagDefaultFont, false);
    }
    // A later call replaces the version text for the same address, which lets one test go from a
    // minor to a major update. The notes text stays the same.
    void serve(const char* version)
    {
        fake.Serve("https://updates.example.invalid/bendmark/bmVersion.txt", version);
        fake.Serve("https://updates.example.invalid/bendmark/update.features.rtf", "{\\rtf1 New things.\\par}");
    }
    // Names come in the order the dialogs were asked for, counted since the last prompter.Clear().
    std::vector<QString> dialogs() const
    {
        std::vector<QString> names;
        for (const PromptRequest& r : prompter.Asked()) names.push_back(r.dialog);
        return names;
    }

    // Members are destroyed in reverse order, so the factory must stand before main, which is
    // built with it. Each Scoped object likewise follows the fake it installs and is gone before
    // that fake is.
    bmStartWindowFactory factory;
    std::unique_ptr<frmMain> main;
    FakeDownloader fake;
    ScopedDownloader downloads{fake};
    FixedNetworkStatus online{true};
    ScopedNetworkStatus network{online};
    AnsweringPrompter prompter;
    ScopedPrompter scope{prompter};
};

} // namespace

TEST_F(StartupNotices, ADefaultInstallNeverDownloads)
{
    // A major update is on offer here, so a check that did download would show up as kind 1 and as
    // a recorded request.
    serve("Version=5030\nUpdate Type=Major\n");
    const bmUpdateInfo info = bmNotices::CheckForUpdates(*main);
    EXPECT_EQ(info.kind, 0);
    EXPECT_TRUE(fake.Requested().isEmpty());
    EXPECT_FALSE(main->GetUpdateAvailable());
}

TEST_F(StartupNotices, AMajorUpdateIsOfferedAndAMinorOneOnlyLinked)
{
    // The site ends in a slash, yet the requested addresses below hold a single slash before
    // "bendmark".
    bmRegistry().SetLocation(bmRegistry::ProductSite, BmString("https://updates.example.invalid/"));
    bmRegistry settings;
    settings.SetNagOption(3, false); // no splash
    settings.SetNagOption(9, false); // no tips

    serve("Version=5030\nUpdate Type=Minor\n");
    bmUpdateInfo info = bmNotices::CheckForUpdates(*main);
    // The order matters: the version file is asked for first and the feature notes after it.
    EXPECT_EQ(fake.Requested(), QStringList({"https://updates.example.invalid/bendmark/bmVersion.txt",
                                             "https://updates.example.invalid/bendmark/update.features.rtf"}));
    EXPECT_EQ(info.kind, 3);
    EXPECT_TRUE(main->GetUpdateAvailable());
    bmNotices::OnProgramStart(*main, info);
    // A minor update sets the main window's update flag but asks no dialog.
    EXPECT_TRUE(dialogs().empty());

    serve("Version=5030\nUpdate Type=Major\n");
    info = bmNotices::CheckForUpdates(*main);
    EXPECT_EQ(info.kind, 1);
    bmNotices::OnProgramStart(*main, info);
    ASSERT_EQ(dialogs(), std::vector<QString>{"dlgUpdate"});
    EXPECT_EQ(prompter.Last().text, "Version 5.0.3.0 of Bendmark is now available for download.");

    // Asked not to be reminded of 5030: no offer for it.
    prompter.Clear();
    settings.SetVersionToUpdate(5030);
    bmNotices::OnProgramStart(*main, info);
    EXPECT_TRUE(dialogs().empty());

    // Offline: nothing is fetched and the old version file no longer matters for the start.
    FixedNetworkStatus offline(false);
    ScopedNetworkStatus off(offline);
    // The fake keeps the requests of the earlier checks, so the offline check is measured by an
    // unchanged count, not by an empty list.
    const int before = static_cast<int>(fake.Requested().size());
    EXPECT_EQ(bmNotices::CheckForUpdates(*main).kind, 0);
    EXPECT_EQ(fake.Requested().size(), before);
}

TEST_F(StartupNotices, SplashAndTipFollowTheirNagOptions)
{
    bmRegistry settings;
    settings.SetNagOption(3, true);
    settings.SetNagOption(9, true);
    bmNotices::OnProgramStart(*main, bmUpdateInfo());
    EXPECT_EQ(dialogs(), (std::vector<QString>{"frmSplashScreen", "frmBMTip"}));
}

// The windows are laid out for one font: with another default font the start says so, once
// a start, until "Do not show this message in future." is ticked.
TEST_F(StartupNotices, AnotherDefaultFontIsWarnedOfWhileItsNagOptionIsOn)
{
    bmRegistry settings;
    settings.SetNagOption(3, false);
    settings.SetNagOption(9, false);
    // SetUp switched this option off, so it has to be turned on again here.
    settings.SetNagOption(dlgNagWarning::kNagDefaultFont, true);
    const QFont saved = QApplication::font();
    QFont other = saved;
    other.setFamily(QStringLiteral("DejaVu Sans"));
    QApplication::setFont(other);
    // The family is read back from the application, since the expected message must quote the font
    // actually in force.
    const QString family = QApplication::font().family();
    ASSERT_NE(family, "Microsoft Sans Serif");
    bmNotices::OnProgramStart(*main, bmUpdateInfo());
    ASSERT_EQ(dialogs(), std::vector<QString>{"dlgNagWarning"});
    EXPECT_EQ(prompter.Last().title, "Default System Font");
    EXPECT_EQ(prompter.Last().text, "Your default system font is " + family +
                                        ".  Bendmark is designed to be viewed in Microsoft Sans Serif.  Some labels and "
                                        "controls may not display properly in other fonts.");
    EXPECT_EQ(prompter.Last().buttons, int(PromptOk)) << "no Cancel button";
    // Switched off: nothing.
    prompter.Clear();
    settings.SetNagOption(dlgNagWarning::kNagDefaultFont, false);
    bmNotices::OnProgramStart(*main, bmUpdateInfo());
    EXPECT_TRUE(dialogs().empty());
    QApplication::setFont(saved);
}

TEST_F(StartupNotices, WelcomeAtTheFirstFourStartsThenNewFeatures)
{
    bmRegistry settings;
    settings.SetNagOption(7, true);
    // The counter starts at 0 because SetUp removed the settings. Passes 0 to 3 bring the count to
    // 1 to 4 and show the welcome; passes 4 and 5 show the new features.
    for (int start = 0; start < 6; ++start) {
        SCOPED_TRACE(start);
        prompter.Clear();
        bmNotices::StartCounterAndNotices(false);
        EXPECT_EQ(settings.GetTimesRun(), start + 1);
        EXPECT_EQ(dialogs(), std::vector<QString>{start <= 3 ? "dlgWelcomeToBendmark" : "dlgNewFeatures"});
    }
    // The answering prompter leaves the check box unset: the notice stays on.
    EXPECT_TRUE(settings.GetNagOption(7));
    settings.SetNagOption(7, false);
    prompter.Clear();
    bmNotices::StartCounterAndNotices(false);
    EXPECT_TRUE(dialogs().empty());
    // A batch counts the start and shows nothing.
    settings.SetTimesRun(0);
    bmNotices::StartCounterAndNotices(true);
    EXPECT_EQ(settings.GetTimesRun(), 1);
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(StartupNotices, TheShippedHelpDocumentNeedsNoDownload)
{
    // With a site set a download would be possible, so the empty request list shows that the local
    // document was enough.
    bmRegistry().SetLocation(bmRegistry::ProductSite, BmString("https://updates.example.invalid"));
    EXPECT_TRUE(bmNotices::CheckForHelpPDF());
    EXPECT_TRUE(fake.Requested().isEmpty());
}

TEST(Notices, FeatureNotesShowTextParagraphsAndOnlyHttpsLinks)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                           "\\f0 Faster runs \\'e9t\\'e9.\\par Second {\\b line}\\line more\\par "
                           "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/notes\"}}{\\fldrslt{Notes}}}\\par "
                           "{\\field{\\*\\fldinst{HYPERLINK \"http://example.org/plain\"}}{\\fldrslt{Plain}}}"
                           "{\\field{\\*\\fldinst{HYPERLINK \"file:///etc/passwd\"}}{\\fldrslt{Local}}}\\par }";
    // Font and colour tables and the bold mark leave no trace, \'e9 becomes the two UTF-8 bytes C3
    // A9, \line becomes a break and \par ends a paragraph. The http and file links keep only their
    // text, and with no \par between them they run together as "PlainLocal".
    EXPECT_EQ(bmNotices::RichTextToHtml(rtf).toStdString(),
              "<p>Faster runs \xC3\xA9t\xC3\xA9.</p><p>Second line<br>more</p>"
              "<p><a href=\"https://example.org/notes\">Notes</a></p><p>PlainLocal</p>");
}
