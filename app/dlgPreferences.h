// dlgPreferences: the program's options (splash, default data directory, thread count, warning messages).
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class frmMain;

class dlgPreferences : public QDialog {
    Q_OBJECT
public:
    explicit dlgPreferences(int numberOfThreads, QWidget* parent = nullptr);
    int giNumberOfThreads;

    // Shows it through the prompter; on OK the application object takes the thread count.
    static void Show(frmMain& main);
    // Fills the fields from the settings (each time the dialog is activated).
    void FormActivate();
    bool OnOkClick();
    void OnTurnOnNagsClick();

    QCheckBox* SplashCheck() const { return m_splash; }
    QLineEdit* DirectoryEdit() const { return m_directory; }
    QComboBox* ThreadList() const { return m_threads; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_splash;
    QLineEdit* m_directory;
    QComboBox* m_threads;
};
