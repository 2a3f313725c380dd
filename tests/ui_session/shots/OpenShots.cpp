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
    if (!Save(dlg, out + QStringLiteral("/select_cohorts.png"))) return 1;

    // With a comma-delimited file of one's own (by-variables in its first two columns):
    // the selection dialog over its labels, as the file has them.
    if (argc > 2) {
        bmSession own;
        own.SetString(bmSession::STR_DATA_FILE, argv[2]);
        own.SetInt(bmSession::DELIMITER, bmSession::DELIM_COMMA);
        own.SetBool(bmSession::HAS_HEADER_LINE, true);
        own.CreateVariblesFromDataFile();
        own.AddByVar(*own.GetVar(0));
        own.AddByVar(*own.GetVar(1));
        own.SetBMVarPosition(bmSession::VAR_INDEPENDENT, 3);
        frmSession ownWindow(0, nullptr);
        ownWindow.SetupSession(own, 1.0, 4, QString());
        ownWindow.UpdateSession();
        dlgSelectCohorts ownDialog(*ownWindow.GetSession(), false, {});
        ownDialog.show();
        ownDialog.SetChecked(0, 2, false);
        app.processEvents();
        if (!Save(ownDialog, out + QStringLiteral("/select_cohorts_own_file.png"))) return 1;
    }
    return 0;
}
