// dlgByVarFilter: which values of each real by-variable the output window's cohort tree shows.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QListWidget;
class QPushButton;
class bmSession;

// Opened by the output window over the session of its file; knows nothing of that window.
class dlgByVarFilter : public QDialog {
    Q_OBJECT
public:
    explicit dlgByVarFilter(const bmSession& session, QWidget* parent = nullptr);

    // The by-variables a person chooses among: the session's less the pseudo ones a run
    // adds after them (one for a run of several jump and ratio types, option 27 = 3..6;
    // one for a delay run with delay and non-delay series).
    static int NumRealByVars(const bmSession& session);

    // Parallel lists of (by-variable name, value label) pairs. Setting a non-empty list
    // checks exactly those pairs; an empty one changes nothing.
    void SetListOfByVarsToDisplay(const QStringList& vsByVars, const QStringList& vsValues);
    void GetListOfByVarsToDisplay(QStringList& vsByVars, QStringList& vsValues) const;

    void ShowByVar(int iByVar);
    void SelectAll(bool bChecked);
    // Stores the check states and closes with OK when every by-variable keeps a value.
    bool PressOk();

    QListWidget* lstByVars = nullptr;
    QListWidget* lstValues = nullptr;
    QPushButton *btnSelectAll = nullptr, *btnSelectNone = nullptr, *btnOK = nullptr, *btnCancel = nullptr,
                *btnHelp = nullptr;

private:
    void storeShown();
    void refreshValues();

    struct Entry {
        QString sByVar;
        QString sValue;
        bool bChecked = true;
    };
    std::vector<Entry> m_vEntries;
    QStringList m_vsByVars;
    int m_iShown = -1;
};
