// Not a test: grabs what a person sees after the mends of the session window and shell, as PNG images (run under a
// display).
#include "app/WidgetPrompter.h"
#include "app/bmFileContent.h"
#include "app/bmHelpLinks.h"
#include "app/frmMain.h"
#include "app/frmStart.h"
#include "export/bmExportDialogState.h"
#include "export/bmExportDriver.h"
#include "platform/NetworkStatus.h"
#include "ui/session/bmSessionWindowContent.h"
#include "ui/session/frmSession.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <clocale>
#include <cstdio>

namespace {

bool save(QWidget* w, const QString& path)
{
    const bool ok = w != nullptr && w->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toUtf8().constData());
    return ok;
}

// The next modal message box, grabbed and closed as soon as it is shown.
void grabNextMessage(const QString& path)
{
    QTimer::singleShot(400, [path] {
        QWidget* box = QApplication::activeModalWidget();
        save(box, path);
        if (box) box->close();
    });
}

void turnWheel(QWidget* control, int notches)
{
    QWidget* window = control->window();
    const QPoint global = control->mapToGlobal(control->rect().center());
    QWidget* under = window->childAt(window->mapFromGlobal(global));
    if (!under) return;
    QWheelEvent wheel(QPointF(under->mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    QApplication::processEvents();
}

} // namespace

// Argument: the folder for the images.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    WidgetPrompter prompter;
    ScopedPrompter scope(prompter);
    bool ok = true;

    // 1. The session window at its default size over the bundled sample, after ten notches
    //    of the wheel over the independent variable's list: the area scrolled, "Year" stays.
    QTemporaryDir dir;
    for (const char* name : {"Sample.Session.bms", "Sample.Data.txt"})
        QFile::copy(QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples/") + name, dir.path() + "/" + name);
    RegisterContentFactories({MakeSessionWindowContent, nullptr});
    bmStartWindowFactory factory;
    frmMain main(QStringList{}, factory);
    main.OpenBendmarkFile(dir.path() + "/Sample.Session.bms", QPoint(0, 0));
    auto* w = main.GetOpenFilesVector().empty()
                  ? nullptr
                  : dynamic_cast<frmStart*>(main.GetOpenFilesVector().back().theStartForm);
    if (w != nullptr) {
        w->resize(frmMain::DEFAULT_WIDTH, frmMain::DEFAULT_HEIGHT);
        w->show();
        QApplication::processEvents();
        auto* s = dynamic_cast<frmSession*>(w->GetFrmSession()->Widget());
        for (int i = 0; i < 10; ++i) turnWheel(s->ddlIndependentVariable, -1);
        std::printf("independent variable: %s, area scrolled to %d of %d\n",
                    s->ddlIndependentVariable->currentText().toUtf8().constData(),
                    qobject_cast<QScrollArea*>(s->pnlInputFile)->verticalScrollBar()->value(),
                    qobject_cast<QScrollArea*>(s->pnlInputFile)->verticalScrollBar()->maximum());
        ok &= save(w, folder + "/session-after-wheel.png");
    } else {
        ok = false;
    }

    // 2. The export message on a missing folder.
    {
        bmExportDialogInput in;
        in.sOutputFile = QDir::homePath() + QStringLiteral("/Documents/Sample.Session.bmo");
        bmExportDialogState state(in, nullptr);
        state.SetBaseName(QDir::homePath() + QStringLiteral("/Documents/Sample.Session"));
        state.SetFileNames();
        bmExportDriver driver(nullptr, &state);
        grabNextMessage(folder + "/export-missing-folder.png");
        driver.CheckExportFolder();
    }

    // 3. Online Help without a network and without a program to open the help document.
    {
        FixedNetworkStatus offline(false);
        ScopedNetworkStatus net(offline);
        QTemporaryDir empty;
        const QString pdf = empty.path() + QStringLiteral("/Bendmark_Help_5.0.pdf");
        QFile f(pdf);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4\n");
        f.close();
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toUtf8());
        grabNextMessage(folder + "/help-without-viewer.png");
        LoadHelpPage(HELP_ROOT, pdf);
        qputenv("PATH", path);
    }
    if (w != nullptr) {
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        delete w;
    }
    RegisterContentFactories({});
    return ok ? 0 : 1;
}
