// Grabs the per-file window (start page, File panel with recent files, options page, Help panel) and the About box.
#include "app/bmNotices.h"
#include "app/frmAbout.h"
#include "app/frmMain.h"
#include "app/frmStart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

// Processes pending events first, so a panel or page switched just before the call is painted in
// the picture. Unlike a returned status, a failed write is only reported on stderr: the remaining
// pictures are still taken and the exit code stays the same.
void save(QWidget& widget, const QString& folder, const char* name)
{
    QApplication::processEvents();
    const QString path = folder + '/' + QLatin1String(name) + QStringLiteral(".png");
    if (!widget.grab().save(path)) std::fprintf(stderr, "could not write %s\n", path.toUtf8().constData());
    else std::printf("%s\n", path.toUtf8().constData());
}

} // namespace

// Argument: the folder for the pictures.
int main(int argc, char** argv)
{
    // Declared first, so the temporary folder is removed only after the windows and the
    // application are destroyed.
    QTemporaryDir home;
    // Set before the application and frmMain exist, so that lookups through these variables
    // already lead into the temporary folder.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QApplication application(argc, argv);
    // Has to follow the QApplication constructor, which on Unix adopts the environment's locale
    // and would undo an earlier call.
    std::setlocale(LC_NUMERIC, "C");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    bmStartWindowFactory factory;
    frmMain main(QStringList(), factory);
    // A few recent files in two folders.
    const QString data = home.path() + "/Studies/Incidence";
    const QString other = home.path() + "/Studies/Mortality by region";
    QDir().mkpath(data);
    QDir().mkpath(other);
    const QStringList files = {data + "/Lung cancer 1990-2020.bms", data + "/Lung cancer 1990-2020.bmo",
                               other + "/Regions.txt", other + "/Rates by sex.xlsx", data + "/Rates.dic"};
    for (const QString& f : files) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    // Goes backwards so that files[0] is the last one added, making it the most recent.
    for (auto it = files.rbegin(); it != files.rend(); ++it) main.UpdateMRUList(*it);
    main.OpenStartWindow(QPoint(20, 20), true);
    auto* window = dynamic_cast<frmStart*>(main.GetOpenFilesVector().front().theStartForm);
    if (!window) return 1;
    window->show();
    QApplication::processEvents();
    save(*window, folder, "start_page");
    // The same window serves the next pictures, each starting from the state the previous step
    // left.
    window->SetMenuTabs(TAB_FILE);
    save(*window, folder, "file_panel");
    window->OnOptionsClick();
    save(*window, folder, "options_page");
    window->SetMenuTabs(TAB_HELP);
    save(*window, folder, "help_panel");
    frmAbout about(1.0);
    about.show();
    save(about, folder, "about_box");
    frmSplashScreen splash;
    splash.show();
    save(splash, folder, "splash");
    frmBMTip tip;
    tip.show();
    save(tip, folder, "tip");
    dlgWelcomeToBendmark welcome;
    welcome.show();
    save(welcome, folder, "welcome");
    // files[0] holds just the byte "x". The window is then taken from the end of the open files
    // list, and without a frmStart there the picture is skipped.
    main.OpenBendmarkFile(files[0], QPoint(40, 40));
    auto* session = dynamic_cast<frmStart*>(main.GetOpenFilesVector().back().theStartForm);
    if (session) save(*session, folder, "session_placeholder");
    return 0;
}
