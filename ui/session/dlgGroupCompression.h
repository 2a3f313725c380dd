// dlgGroupCompression: overall regrouping of the adjustment variable's values and the per-cohort results of the count compression.
#pragma once

#include "foundation/BmVector.h"
#include "session/bmClusterFormat.h"
#include "session/bmSessionParts.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Declares a dialog with two halves over one adjustment variable: one overall list of value
// groups, and two lists indexed by cohort, holding automatic and user-made groups. Row selections
// are set through the Select methods, and the combine, compress and rename steps take no rows of
// their own. The compressor the caller passed in is kept as a plain pointer beside one the dialog
// owns, and only the owned one can be handed out.
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class bmClusterCompression;
class bmSession;
class bmVariable;

class dlgGroupCompression : public QDialog {
    Q_OBJECT
public:
    // `pCompressor` stays the caller's; the Apply buttons make the dialog's own new one.
    dlgGroupCompression(const bmVariable& adjustmentVariable, const BmVector<bmAdjustVarFormat>& vGroups,
                        const QString& sDataFile, bmSession& session, bmClusterCompression* pCompressor, int iThreshold,
                        bool bShowCluster, QWidget* parent = nullptr);
    // Declared here but not defined inline: m_pOwn is a unique_ptr to a type that is only
    // forward-declared, and deleting it needs the complete type.
    ~dlgGroupCompression() override;

    bool GetHasCustomOverallGroups() const { return m_bHasCustomOverallGroups; }
    // The compressor an Apply button made (the caller keeps it from now on); null when none.
    std::unique_ptr<bmClusterCompression> TakeCompressor();
    // The pointer carries no ownership, so the caller must not delete it.
    bmClusterCompression* CurrentCompressor() const;

    // Refers to the dialog's own vector, so copy it if it must outlive the dialog or a later
    // regrouping.
    const std::vector<bmAdjustVarFormat>& OverallGroups() const { return m_vGroups; }
    // Overall half: on the selected rows of the new-groups grid.
    void SelectGroups(const std::vector<int>& viRows);
    void CombineGroups();
    void UncombineGroups();
    void DefineGroupLabels();
    // Cohort half.
    void Apply(bool bAutoCompress);
    QStringList CohortEntries() const;
    void ShowCohort(int iCohort);
    int ShownCohort() const { return m_iCohort; }
    // No range check: iCohort must be a valid index. The -1 that ShownCohort() starts with would
    // turn into a huge size_t.
    const bmClusterFormat& UserGroups(int iCohort) const { return m_vUser[static_cast<size_t>(iCohort)]; }
    const bmClusterFormat& AutoGroups(int iCohort) const { return m_vAuto[static_cast<size_t>(iCohort)]; }
    void SelectUserGroups(const std::vector<int>& viRows);
    void Compress();
    void Uncompress();
    void RenameUserGroup();
    bool PressOk();

    QTableWidget *dgvOriginalFormat = nullptr, *dgvNewFormat = nullptr, *dgvAuto = nullptr, *dgvUser = nullptr;
    QPushButton *btnCombine = nullptr, *btnUncombine = nullptr, *btnRenameGroup = nullptr, *btnDefineLabels = nullptr;
    QLineEdit* edtThreshold = nullptr;
    QRadioButton *rdoForward = nullptr, *rdoBackward = nullptr;
    QPushButton *btnApply = nullptr, *btnApplyAuto = nullptr;
    QPushButton *btnFirst = nullptr, *btnPrevious = nullptr, *btnNext = nullptr, *btnLast = nullptr;
    QComboBox* cmbCohort = nullptr;
    QPushButton *btnCompress = nullptr, *btnUncompress = nullptr, *btnRename = nullptr;
    QLabel* lblError = nullptr;
    QPushButton *btnOK = nullptr, *btnCancel = nullptr;

private:
    void buildControls(bool bShowCluster);
    void deriveGroupLabels();
    void showGroups();
    void followSelection();
    std::vector<int> selectedRows(const QTableWidget* grid) const;
    void countGroup(bmAdjustVarFormat& group) const;
    QString userText(const bmAdjustVarFormat& group) const;
    void showUserGroups();
    bool runCompression(bmClusterCompression& compressor);

    // The variable and the session are held by reference, so both must outlive the dialog.
    const bmVariable& m_variable;
    bmSession& m_session;
    bmClusterCompression* m_pGiven;
    // Destroyed with the dialog unless its ownership has been moved out before then.
    std::unique_ptr<bmClusterCompression> m_pOwn;
    std::vector<bmAdjustVarFormat> m_vGroups;
    std::vector<bmClusterFormat> m_vAuto, m_vUser;
    std::vector<bool> m_vbChanged;
    int m_iNumValues = 0;
    // -1 stands for no cohort, since real ones are indexed from 0.
    int m_iCohort = -1;
    bool m_bHasCustomOverallGroups = false;
};
