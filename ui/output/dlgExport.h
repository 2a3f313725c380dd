// dlgExport: the "Export" dialog of the output window, a thin view over the export dialog's rules.
#pragma once

#include "export/bmExportDialogState.h"

#include <QDialog>

#include <array>
#include <memory>

// Declares a dialog that owns its bmExportDialogState and offers the caller the results through
// it, plus a small adapter that lets a bmRegistry serve as that state's settings store. The caller
// creates the dialog, runs it, and reads the options, type and file names through the forwarding
// getters. The control pointers are filled once by build() and refreshed by load().
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class bmRegistry;

// The settings file's export section as the export dialog reads and writes it.
class bmRegistryExportSettings : public bmExportSettingsStore {
public:
    // Keeps a reference only, so the registry must outlive this object.
    explicit bmRegistryExportSettings(bmRegistry& registry) : m_registry(registry) {}
    int GetSingleExportOption(int index, const char* sectionName) const override;
    void SetSingleExportOption(int index, int value, const char* sectionName) override;

private:
    bmRegistry& m_registry;
};

class dlgExport : public QDialog {
    Q_OBJECT
public:
    // The topic number onHelp() passes to LoadHelpPage().
    static constexpr int kHelpTopic = 8;

    // The font factor scales the form; the store (not owned, may be null) holds the defaults.
    dlgExport(const bmExportDialogInput& input, double dFontFactor, bmExportSettingsStore* pStore,
              QWidget* pParent = nullptr);
    ~dlgExport() override;

    // Changes made through this reference do not appear in the controls by themselves, because
    // load() is private and runs only after the dialog's own actions.
    bmExportDialogState& State() { return *m_pState; }
    const bmExportDialogState& State() const { return *m_pState; }
    // The reference points into the dialog's state and is valid only while the dialog exists.
    const DataExportOptions& GetExportOptions() const { return m_pState->GetExportOptions(); }
    QString GetExportFilename(int eFile) const { return m_pState->GetExportFilename(eFile); }
    int GetExportType() const { return m_pState->GetExportType(); }

    // OK: the rules' checks; the dialog stays open when one fails.
    void accept() override;

    // The controls, for tests and screenshots.
    QCheckBox* Box(bmExportDialogState::Box b) const { return m_boxes[b]; }
    QCheckBox* ExportAllBox() const { return m_chkExportAll; }
    QLineEdit* FileNameBox() const { return m_edtExportFileName; }
    QComboBox* GraphExtensionBox() const { return m_cmbGraphExt; }
    QPushButton* SetDefaultsButton() const { return m_btnSetDefaults; }
    QPushButton* LoadDefaultsButton() const { return m_btnLoadDefaults; }
    QPushButton* BrowseButton() const { return m_btnBrowse; }
    // i is the button id, which equals the option's enum value; an unknown id gives null.
    QRadioButton* ModelsRadio(int i) const;
    QRadioButton* FieldDelimiterRadio(int i) const;
    QCheckBox* SameColumnBox() const { return m_chkSameColumn; }
    QCheckBox* HighResolutionBox() const { return m_chkUseHighRes; }
    QLineEdit* WidthBox() const { return m_edtWidth; }
    QLineEdit* HeightBox() const { return m_edtHeight; }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool event(QEvent* pEvent) override;

private:
    // Called once, by the constructor; a second call would create and connect a second set of
    // controls.
    void build();
    // State -> controls.
    void load();
    void onBrowse();
    void onHelp();

    // Created before any control and never replaced, so the handlers can use it without a null
    // check.
    std::unique_ptr<bmExportDialogState> m_pState;
    // True while load() writes to the controls; the handlers of signals that also fire for changes
    // made by code return at once when it is set.
    bool m_bLoading = false;
    // Indexed by the Box value, and null until build() fills it.
    std::array<QCheckBox*, bmExportDialogState::NUM_BOXES> m_boxes{};
    // The control pointers from here on do not own anything; Qt deletes the widgets with their
    // parents.
    QCheckBox* m_chkExportAll = nullptr;
    QLineEdit* m_edtExportFileName = nullptr;
    QPushButton* m_btnBrowse = nullptr;
    QComboBox* m_cmbGraphExt = nullptr;
    QGroupBox* m_grpModels = nullptr;
    QGroupBox* m_grpByVars = nullptr;
    QGroupBox* m_grpMissing = nullptr;
    QGroupBox* m_grpLine = nullptr;
    QGroupBox* m_grpField = nullptr;
    QGroupBox* m_grpGraphs = nullptr;
    // Each button group maps option values to radio buttons, while the matching group box above is
    // used to enable or disable the whole set.
    QButtonGroup* m_models = nullptr;
    QButtonGroup* m_byVars = nullptr;
    QButtonGroup* m_missing = nullptr;
    QButtonGroup* m_line = nullptr;
    QButtonGroup* m_field = nullptr;
    QButtonGroup* m_graphs = nullptr;
    QCheckBox* m_chkRemoveBendmarkFlags = nullptr;
    QCheckBox* m_chkRemoveBestModelFlags = nullptr;
    QCheckBox* m_chkSameColumn = nullptr;
    QCheckBox* m_chkByGroupHeaders = nullptr;
    QCheckBox* m_chkUseHighRes = nullptr;
    QLineEdit* m_edtWidth = nullptr;
    QLineEdit* m_edtHeight = nullptr;
    QPushButton* m_btnSetDefaults = nullptr;
    QPushButton* m_btnLoadDefaults = nullptr;
};
