// Not a test: grabs the session window after opening the sample text file, and the cohort selection dialog, for a person to look at.
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"
#include "ui/session/dlgSelectCohorts.h"
#include "ui/session/frmSession.h"

#include "../SessionTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <clocale>
#include <cstdio>

namespace {

bool Save(QWidget& w, const QString& path)
{
    if (!w.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    std::printf("%s\n", path.toLocal8Bit().constData());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);

    // The sample's text file opened as a new session, as File > Open does.
    frmSession w(0, nullptr);
    w.resize(1100, 820);
    if (!w.SetupSession(QString::fromStdString(bmSessionWindowTest::Data("incidence_rates.txt")), 1.0)) return 1;
    w.show();
    app.processEvents();
    if (!Save(w, out + QStringLiteral("/session_opened_text_file.png"))) return 1;

    // The cohort selection over the sample's session, with two sites left out.
    bmSession s;
    bmSessionWindowTest::RatesSession(s);
    frmSession rates(0, nullptr);
    rates.SetupSession(s, 1.0, 4, QString());
    rates.UpdateSession();
    dlgSelectCohorts dlg(*rates.GetSession(), false, {});
    dlg.show();
    app.processEvents();
    dlg.SetChecked(0, 2, false);
    dlg.SetChecked(0, 5, false);
    app.processEvents();
    return Save(dlg, out + QStringLiteral("/select_cohorts.png")) ? 0 : 1;
}
