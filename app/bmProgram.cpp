// The start-up order: platform choice, single instance, application object, first window, notices, event loop.
#include "app/bmProgram.h"

#include "app/WidgetPrompter.h"
#include "app/bmHelpLinks.h"
#include "app/bmNotices.h"
#include "app/bmSingleInstance.h"
#include "app/bmStartup.h"
#include "app/frmMain.h"
#include "app/frmMenuPanels.h"
#include "app/frmStart.h"
#include "foundation/BmIO_StaleFiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <clocale>
#include <csignal>
#include <memory>

bool HasNoDisplay() { return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

void StartFirstWindow(frmMain& main, const QPoint& centre, const QString& fileArgument)
{
    main.CreateFirstWindow(centre);
    bmUpdateInfo update;
    const bool inBatch = IsMultiSessionExecuteInProgress();
    if (!inBatch) {
        update = bmNotices::CheckForUpdates(main);
        bmNotices::OnProgramStart(main, update);
    }
    bmNotices::CheckForHelpPDF();
    GoogleTestDebug(QStringLiteral("  Help document: ") + HelpDocumentPath());
    GoogleTestDebug(QStringLiteral("  Samples: ") + bmSamples::BundledFolder());
    bmNotices::StartCounterAndNotices(inBatch);
    main.ShowFirstWindow();
    if (!inBatch && !fileArgument.isEmpty()) main.OpenBendmarkFile(fileArgument, centre);
}

int RunBendmark(int argc, char** argv, const std::function<void(frmMain&)>& onMainCreated)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const bmCommandLine line = ParseCommandLine(arguments);
    const bool batchFileThere = line.batch && QFileInfo(line.batchFile).isFile();

    // A batch with nowhere to show a window draws offscreen; chosen before the application
    // object exists, as Qt requires.
    if (line.batch && HasNoDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // A file-size limit (ulimit -f) would end the process at the first write beyond it; the
    // write then fails instead, and the save reports it and keeps the old file.
    std::signal(SIGXFSZ, SIG_IGN);

    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Bendmark"));
    QGuiApplication::setDesktopFileName(QStringLiteral("bendmark"));
    QApplication::setQuitOnLastWindowClosed(false);
    // What a killed process of this program left in its own temporary folder (run outputs,
    // workbook texts, the partial files of its saves) goes now; what a running instance
    // made stays, and nothing is removed anywhere else or by its name.
    BmIO_RemoveStaleTemporaries();

    if (line.batch && !batchFileThere) {
        SetMultiSessionExecuteInProgress(true);
        GoogleTestException(QStringLiteral("  The batch file does not exist: ") + line.batchFile);
        SetMultiSessionExecuteInProgress(false);
        // Nobody could close a window without a display: the program ends at once.
        if (HasNoDisplay()) return 1;
    }

    bmSingleInstance instance;
    if (!CheckOneInstance(arguments, instance)) return 0;

    // A batch answers every question itself; a person is asked through windows.
    BatchPrompter batchPrompter;
    WidgetPrompter widgetPrompter;
    const bool batch = line.batch && batchFileThere;
    Prompter::Install(batch ? static_cast<Prompter*>(&batchPrompter) : &widgetPrompter);

    bmStartWindowFactory factory;
    auto main = std::make_unique<frmMain>(arguments, factory);
    main->setWindowTitle(ApplicationTitle());
    QObject::connect(main.get(), &frmMain::allWindowsClosed, &application, [&application]() { application.quit(); });
    if (onMainCreated) onMainCreated(*main);
    if (line.batch && !batchFileThere) main->SetBatchFileMissing();
    // The switch raises the batch flag, so that the queue's own log lines are written.
    if (batch) SetMultiSessionExecuteInProgress(true);
    if (batch) main->LoadAndExecuteMultipleSessions(line.batchFile, line.exportBMO, line.singleFile, line.debugLog);

    // The first window: a start page centred on the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QPoint centre(area.left() + std::max(0, (area.width() - frmMain::DEFAULT_WIDTH) / 2),
                        area.top() + std::max(0, (area.height() - frmMain::DEFAULT_HEIGHT) / 2));

    // A later normal start hands its file here; it opens as File Open would. Connected
    // before any start-up notice: a notice's own event loop delivers a hand-over too.
    QObject::connect(&instance, &bmSingleInstance::handedOver, main.get(), [&main](const QString& path) {
        main->BringToFront();
        if (!path.isEmpty() && !path.startsWith('-')) main->OpenBendmarkFile(path, main->GetFormStartPoint(0));
    });

    StartFirstWindow(*main, centre, line.fileArgument);
    if (IsMultiSessionExecuteInProgress()) main->StartMultipleSessionsTimer();

    application.exec();
    const int status = main->GetExitStatus();
    Prompter::Install(nullptr);
    return status;
}
