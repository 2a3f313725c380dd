// dlgNumberOfObservations: how a run treats cohorts with fewer observations than the chosen maximum number of bendmarks needs.
#pragma once

#include "foundation/BmVector.h"
#include "session/bmSessionParts.h"

#include <QDialog>

class QRadioButton;
class bmSession;

class dlgNumberOfObservations : public QDialog {
    Q_OBJECT
public:
    // The summary of observation counts, the session's maximum and minimum numbers of
    // bendmarks, and the session whose option 63 the choice is stored in on OK.
    dlgNumberOfObservations(const BmVector<NumOfObs>& summary, int iMaxBM, int iMinBM, bmSession* pSession,
                            QWidget* parent = nullptr);

    int GetMinBendmarks() const { return m_iMinBM; }
    // The dialog computes no number.
    int GetNumberOfObservations() const { return 0; }
    QRadioButton* Choice(int i) const { return m_choices[i]; }

    // Shown through the prompter; true for OK. A prompter that answers without showing
    // leaves option 63 as it was.
    bool Ask();

public:
    // OK: the checks, then the dialog closes with OK (public for the tests' OK).
    void accept() override;

protected:

private:
    BmVector<NumOfObs> m_summary;
    int m_iMaxBM;
    int m_iMinBM;
    bmSession* m_pSession;
    QRadioButton* m_choices[3] = {nullptr, nullptr, nullptr};
};
