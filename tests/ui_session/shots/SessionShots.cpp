// Not a test: grabs the three areas of the session window, filled from the real sample, as images for a person to look at.
#include "platform/AnsweringPrompter.h"
#include "session/bmSession.h"
#include "ui/session/frmSession.h"

#include "../SessionTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);

    using S = bmSession;
    bmSession s;
    bmSessionWindowTest::RatesSession(s);
    s.SetInt(S::MAX_BENDMARKS, 4);
    s.SetInt(S::MODEL_SELECTION, S::SEL_PERMUTATION);
    s.SetInt(S::JUMP_COMP_TYPE, 3);
    s.SetDouble(S::JUMP_LOCATION, 2009.5);
    s.SetDouble(S::COMPARABILITY_RATIO, 1.05);
    s.SetDouble(S::CR_VARIANCE, 0.0004);
    s.SetString(S::STR_SESSION_NOTE, "Scottish cancer incidence");

    frmSession w(0, nullptr);
    w.resize(argc > 2 ? std::atoi(argv[2]) : 1100, argc > 3 ? std::atoi(argv[3]) : 820);
    w.SetupSession(s, 1.0, 4, QString());
    w.show();
    app.processEvents();
    const char* names[] = {"input_file", "method_and_parameters", "advanced_analysis_tools"};
    for (int i = 0; i < 3; ++i) {
        w.SetSessionTabs(static_cast<frmSession::Session_Tabs>(i));
        app.processEvents();
        const QString path = out + QStringLiteral("/session_%1.png").arg(QString::fromLatin1(names[i]));
        if (!w.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s\n", path.toLocal8Bit().constData());
    }
    // The lower part of the Input File area, which scrolls when the window is smaller than it.
    w.SetSessionTabs(frmSession::TAB_INPUT_FILE);
    if (auto* area = qobject_cast<QScrollArea*>(w.pnlInputFile)) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        app.processEvents();
        const QString end = out + QStringLiteral("/session_input_file_end.png");
        if (!w.grab().save(end)) return 1;
        std::printf("%s\n", end.toLocal8Bit().constData());
        area->verticalScrollBar()->setValue(0);
    }
    // The calculated age-adjusted rate asks for four columns and the rates per N.
    w.SetSessionTabs(frmSession::TAB_INPUT_FILE);
    w.cmbRunType->setCurrentIndex(frmSession::RUN_CALCULATED);
    app.processEvents();
    const QString path = out + QStringLiteral("/session_input_file_calculated.png");
    if (!w.grab().save(path)) return 1;
    std::printf("%s\n", path.toLocal8Bit().constData());

    // A data file whose labels and one header are far longer than a cell: the preview shows
    // their first characters and an ellipsis.
    const QString data = out + QStringLiteral("/long_labels.txt");
    {
        std::ofstream file(data.toStdString(), std::ios::binary);
        file << "Site\tSex " << std::string(400, 'x') << "\tYear\tRate\tSE\n";
        for (int r = 0; r < 12; ++r)
            file << "Area " << r << ' ' << std::string(100000, 'L') << "\tMale\t" << 2000 + r << "\t1" << r << ".5\t0.5\n";
    }
    bmSession t;
    t.SetString(S::STR_DATA_FILE, data.toUtf8().constData());
    t.SetInt(S::DELIMITER, S::DELIM_TAB);
    t.SetBool(S::HAS_HEADER_LINE, true);
    t.CreateVariblesFromDataFile();
    frmSession labels(1, nullptr);
    labels.resize(argc > 2 ? std::atoi(argv[2]) : 1100, argc > 3 ? std::atoi(argv[3]) : 820);
    labels.SetupSession(t, 1.0, 4, QString());
    labels.show();
    app.processEvents();
    const QString shot = out + QStringLiteral("/session_long_labels.png");
    if (!labels.grab().save(shot)) return 1;
    std::printf("%s\n", shot.toLocal8Bit().constData());
    return 0;
}
