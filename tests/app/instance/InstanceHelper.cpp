// A process that takes part in the single-instance tests: it listens as a first instance or starts as a later one.
#include "app/bmSingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

// "listen <file>": claims, prints "claimed", writes the first handed-over path to the file
// and ends. "start <args...>": the check of a start with these arguments; prints
// "goes-on" or "ended" and, with "goes-on", whether it listens, then waits for its
// standard input to close (so that a test can hold it running).
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    if (args.size() < 1) return 2;
    bmSingleInstance instance;
    if (args[0] == QLatin1String("listen") && args.size() == 2) {
        if (!instance.Claim(QString())) {
            std::printf("not-claimed\n");
            return 1;
        }
        const QString out = args[1];
        QObject::connect(&instance, &bmSingleInstance::handedOver, &application, [out](const QString& path) {
            QFile file(out);
            if (file.open(QIODevice::WriteOnly)) file.write(path.toUtf8());
            file.close();
            QCoreApplication::exit(0);
        });
        std::printf("claimed\n");
        std::fflush(stdout);
        QTimer::singleShot(30000, &application, []() { QCoreApplication::exit(4); });
        return application.exec();
    }
    if (args[0] == QLatin1String("start")) {
        const bool goesOn = CheckOneInstance(args.mid(1), instance);
        std::printf("%s %s\n", goesOn ? "goes-on" : "ended", instance.IsListening() ? "listening" : "not-listening");
        std::fflush(stdout);
        if (!goesOn) return 3;
        char buffer[16];
        while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
        }
        return 0;
    }
    return 2;
}
