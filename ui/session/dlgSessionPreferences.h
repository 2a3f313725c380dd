// dlgSessionPreferences: the significance levels and random seeds of a session, and the user's defaults for them.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;
class bmSession;

class dlgSessionPreferences : public QDialog {
    Q_OBJECT
public:
    // `sChangeLabel` names the change ("APC", "MPC", ...); the levels and seeds come from
    // the session, which the dialog does not change.
    dlgSessionPreferences(const bmSession& session, const QString& sChangeLabel, QWidget* parent = nullptr);

    double GetSeed() const;
    double GetBMSigLevel() const;
    double GetAPCSigLevel() const;
    double GetAAPCSigLevel() const;
    double GetJumpCRSigLevel() const;
    double GetEmpQSeed() const;
    int GetEmpQSeedType() const;

    bool Ask();

    QLineEdit* edtBM = nullptr;
    QLineEdit* edtAPC = nullptr;
    QLineEdit* edtAAPC = nullptr;
    QLineEdit* edtJumpCR = nullptr;
    QLineEdit* edtSeed = nullptr;
    QLineEdit* edtEmpQSeed = nullptr;
    QRadioButton* rdoConstantSeed = nullptr;
    QRadioButton* rdoVaryingSeed = nullptr;
    QPushButton* btnResetSeed = nullptr;
    QPushButton* btnResetEmpQSeed = nullptr;
    QPushButton* btnLoadDefaults = nullptr;
    QPushButton* btnSetAsDefault = nullptr;

public:
    // OK: the checks, then the dialog closes with OK (public for the tests' OK).
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool askSeedChange();
    void edited();
    void loadDefaults();
    void setAsDefault();

    bool m_bSeedQuestionShown = false;
    bool m_bLoading = true;
};
