// bmDisplayFilterPanel: the panel that drops over the cohort tree to edit the display filter.
#pragma once

#include "ui/output/Cohort_Display_Filter.h"

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Controls only: the output window reads the filter from them and reloads the tree.
class bmDisplayFilterPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr const char* kSearchHint = "Search...";

    explicit bmDisplayFilterPanel(QWidget* pParent = nullptr);

    // The bendmark numbers of the specific-model box (session minimum to maximum).
    void SetBendmarkRange(int iMin, int iMax);
    // Filter to controls, guarded against re-entry.
    void ShowFilter(const Cohort_Display_Filter& f);
    // Controls to a copy of `edited`; the by-variable lists come from `scratch` when the restriction is on.
    Cohort_Display_Filter ReadFilter(const Cohort_Display_Filter& edited, const Cohort_Display_Filter& scratch) const;
    bool IsUpdating() const { return m_bUpdating; }
    void SetSummary(const QString& s);
    // The text box as the user left it: grey hint, or the entered text in black.
    void ShowHint();

    QCheckBox* chkFilterValid = nullptr;
    QRadioButton *rbtnFilterAllModels = nullptr, *rbtnFilterFinalSelectedModel = nullptr, *rbtnFilterSpecificModel = nullptr;
    QComboBox* cmbDispFilterNumBMs = nullptr;
    QCheckBox *chkFilterBadData = nullptr, *chkFilterExcludedCohorts = nullptr, *chkFilterInvalidModel = nullptr;
    QCheckBox* chkFilterByVars = nullptr;
    QLabel* lblFilterByVars = nullptr;
    QPushButton* btnDispFilterSelectByVars = nullptr;
    QLineEdit* txtTextFilter = nullptr;
    QCheckBox* chkFilterViewMultipleCohorts = nullptr;
    QPushButton *btnApply = nullptr, *btnClose = nullptr, *btnLoadDefaults = nullptr, *btnSetDefaults = nullptr;

signals:
    void controlsChanged();
    void applyRequested();
    void closeRequested();
    void loadDefaultsRequested();
    void setDefaultsRequested();
    void selectByVarsRequested();

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    bool m_bUpdating = false;
};
