// dlgOutputProperties: the "Output Properties" dialog: the facts of an output file and the text of the settings its run used.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class bmCalcHandler;
class bmSession;

class dlgOutputProperties : public QDialog {
    Q_OBJECT
public:
    // The handler is lent, not owned; a null one is refused. The output window says whether
    // its file is still a run's unsaved temporary output (whatever that file is called): then
    // both file fields read "unsaved file".
    dlgOutputProperties(bmCalcHandler* pHandler, bool bUnsavedRunOutput, QWidget* pParent = nullptr);

    // " 1 hour, 2 minutes, 5 seconds" style text of whole seconds; empty for 0.
    static QString ElapsedText(double dSeconds);
    // The text of the run's settings ("Model Specifications:" and its lines), lines ended by sDelimiter. The AAPC ranges name their
    // ends by the independent variable's value labels in use, else by `vObserved` (the
    // observed X values of the output, ascending).
    static QString WriteTextReportHeader(const bmSession& session, const QString& sDelimiter,
                                         const QStringList& vObserved = {});

    QLabel *lblInputDataFile = nullptr, *lblByGroups = nullptr, *lblCreationTime = nullptr, *lblSubmitted = nullptr,
           *lblFileName = nullptr, *lblDirectory = nullptr, *lblProgramVersion = nullptr;
    // Plain text: names from files are never read as markup.
    QPlainTextEdit* rtbInfo = nullptr;
    QPushButton *btnHelp = nullptr, *btnClose = nullptr;
};
