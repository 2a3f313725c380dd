// dlgVarianceCovarianceMatrix: previews the variance-covariance matrix file and validates it as the run reads it.
#pragma once

#include "foundation/BmString.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class bmSession;

namespace bm_ui_session_detail {
class VarCovPreviewModel;
}

// The matrix is read and checked by the session model's matrix reader, the same code the
// run uses, so that a file this dialog accepts is one the run accepts.
class dlgVarianceCovarianceMatrix : public QDialog {
    Q_OBJECT
public:
    dlgVarianceCovarianceMatrix(bmSession& session, const QString& sFile, const QStringList& vsIndependentValues,
                                QWidget* parent = nullptr);

    QString GetMatrixFilename() const { return m_sFile; }
    // Where Browse starts (the application's last open directory).
    void SetStartDirectory(const QString& sDirectory) { m_sStartDirectory = sDirectory; }

    // What the first showing does: guess the delimiter, preview, take the session's header
    // flags. False when the dialog must close with Cancel (a missing or unreadable file).
    bool Open();
    // The delimiter of the file's first line (tab, ";", ",", else blank).
    static char GuessDelimiter(const QString& sFile);
    void Preview();
    void Browse();
    void BrowseTo(const QString& sFile);
    bool PressOk();

    QLineEdit* edtFile = nullptr;
    QPushButton* btnBrowse = nullptr;
    QRadioButton *rdoTab = nullptr, *rdoSpace = nullptr, *rdoComma = nullptr, *rdoSemiColon = nullptr;
    QCheckBox *chkColumnHeaders = nullptr, *chkRowHeaders = nullptr;
    // Read-only; its model holds the file's rows (one text per row, not one object per cell).
    QTableView* grdPreview = nullptr;
    QLabel *lblObservations = nullptr, *lblRows = nullptr, *lblColumns = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;

private:
    void showEvent(QShowEvent* event) override;
    char delimiter() const;
    int delimiterOption() const;
    void setDelimiter(char c);
    bool preview(bool bRead);

    bmSession& m_session;
    QString m_sFile;
    QStringList m_vsValues;
    bm_ui_session_detail::VarCovPreviewModel* m_pRows = nullptr;
    QString m_sStartDirectory;
    bool m_bOpened = false;
    bool m_bSettingUp = false;
};
