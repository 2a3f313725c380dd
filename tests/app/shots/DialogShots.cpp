// Grabs the common dialogs as PNG images, to look at what a person sees (run offscreen).
#include "app/dlgException.h"
#include "app/dlgNagWarning.h"
#include "app/dlgWarning.h"
#include "foundation/BmException.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace {

// Shows the dialog with show(), which returns at once, instead of running it modally, so nobody
// has to close it. Pending events are processed before the grab so that layout and painting have
// caught up. QPixmap picks the image format from the path's suffix. The dialog stays open, so the
// caller can change it and grab it again.
bool save(QWidget& w, const QString& path)
{
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", path.toUtf8().constData(), w.width(), w.height());
    return ok;
}

} // namespace

// Argument: the folder for the images.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Checked after QApplication is constructed, because that removes the options Qt itself
    // understands, such as -platform offscreen, from argc and argv. Only the folder should be
    // left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // Combined with &= below, so a failed image does not stop the later ones but still makes the
    // exit code 1.
    bool ok = true;

    BmException error("The by-group \"Sex=Female, Race=All\" has 3 observations; at least 4 are needed for "
                      "2 bendmarks.",
                      "bmCalculator", BmException::LevelError);
    // Call path entries are added from the innermost call outwards.
    error.AddCallpath("FitCohort()", "bmCalculator");
    error.AddCallpath("RunTask()", "bmRunHandler");
    error.AddCallpath("OnExecuteClick()", "frmSession");
    dlgException dialog(error, "");
    ok &= save(dialog, folder + "/error-abridged.png");
    // Changes the dialog already on screen, so the abridged picture has to be taken before this
    // call.
    dialog.Amplify();
    ok &= save(dialog, folder + "/error-amplified.png");

    dlgException session(error, "/home/ana/Rates/Incidence 1975-2020.bms", 4, "");
    session.Amplify();
    ok &= save(session, folder + "/error-session-amplified.png");

    dlgWarning warning("The template file could not be read: some of its options belong to a newer version of "
                       "Bendmark. The session was opened with the default options instead.",
                       HELP_LINK_TEMPLATES);
    ok &= save(warning, folder + "/warning.png");
    dlgWarning file("The variance-covariance matrix file is missing. Please choose a valid file.",
                    HELP_LINK_VARIANCE_COVARIANCE_FILE);
    ok &= save(file, folder + "/warning-file-request.png");

    dlgNagWarning nag("Note!",
                      "The number of permutations is below 4500. P-values of the permutation tests may be "
                      "less precise than the significance level needs.",
                      dlgNagWarning::kNagLowerPermutations, true, nullptr, 1.0);
    ok &= save(nag, folder + "/nag.png");
    dlgNagWarning nagNoCancel("Warning!", "Two bendmarks coincide in at least one by-group.",
                              dlgNagWarning::kNagCoincident, false, nullptr, 1.0);
    ok &= save(nagNoCancel, folder + "/nag-no-cancel.png");
    return ok ? 0 : 1;
}
