// Images of the Display Options pages and the filter panel over the tree, for the developer to look at; written only when BM_SHOTS_DIR names a folder.
#include "ui/output/frmOutput.h"

#include "app/bmRegistry.h"
#include "platform/AnsweringPrompter.h"
#include "tests/support/BmQtTestApp.h"
#include "tests/support/BmTestSupport.h"
#include "tests/support/bmOutputFixtures.h"
#include "ui/output/bmDisplayFilterPanel.h"
#include "ui/output/dlgDisplayOptions.h"
#include "ui/output/dlgOutputProperties.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Takes five pictures from one window: the window itself, the filter panel, two option pages and
// the properties dialog. The steps share that window, so each leaves it ready for the next.
TEST(frmOutputOptionsShots, DisplayOptionsPagesAndFilterPanel)
{
    const char* sDir = std::getenv("BM_SHOTS_DIR");
    if (sDir == nullptr) GTEST_SKIP() << "BM_SHOTS_DIR not set";
    bm_test::QtApp<QApplication>();
    AnsweringPrompter prompter;
    ScopedPrompter scoped(prompter);
    bm_test::TempDir dir;
    bmRegistry registry(BmString(dir.Path("Settings.ini").c_str()));
    const std::string path = bm_fixture::WriteFixture(bm_fixture::Kind::ByVarsFormats, dir.Path());
    frmOutput w(QString::fromStdString(path), true, QString(), 1.0, registry, 0);
    w.LoadDefaultsFromFile();
    w.SetupCohortTree();
    w.FormReadyToShow();
    w.resize(1300, 820);
    w.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString d = QString::fromLatin1(sDir);
    EXPECT_TRUE(w.grab().save(d + "/window_strips.png"));
    w.ToggleDisplayFilterControls();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(d + "/filter_panel.png"));
    // The panel is closed again before the options dialog is opened.
    w.HideDisplayFilterControls();
    // The runner stands in for the modal loop, which would wait for a user. It shows the dialog
    // without blocking, pictures page 0 (graph) and page 1 (statistics), and returns 0, the value
    // of QDialog::Rejected. It has to be set before the click handler below is called.
    w.SetDisplayOptionsRunner([&](dlgDisplayOptions& dlg) {
        dlg.show();
        for (int p = 0; p < 2; ++p) {
            dlg.tbcDisplayOptions->setCurrentIndex(p);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            EXPECT_TRUE(dlg.grab().save(d + (p == 0 ? "/display_options_graph.png" : "/display_options_statistics.png")));
        }
        dlg.hide();
        return 0;
    });
    w.OnDisplayOptionsClick();
    // The dialog is built from the window's handler, so the window has to outlive it; being
    // declared later, the dialog is destroyed first.
    dlgOutputProperties props(w.GetHandler(), w.IsBMOTempFile());
    props.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(props.grab().save(d + "/output_properties.png"));
}

}  // namespace
