// frmOutputMenu: the output panel of a per-file window: one tool strip of commands on its output window and the application object.
#pragma once

#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QToolBar;
class QToolButton;
class frmMain;
class frmOutput;
class frmStart;

class frmOutputMenu : public QWidget {
    Q_OBJECT
public:
    // None of the four is owned; the panel lives as long as the per-file window.
    frmOutputMenu(frmOutput* pOutputForm, frmMain* pMainForm, QLabel* pTitle, frmStart* pStart, QWidget* pParent = nullptr);

    // The strip's buttons by their item names (btnOutputRetrieveSession, ..., btnOutputAbout).
    QToolButton* Button(const char* sName) const;
    QToolBar* Strip() const { return tsOutputMenu; }

    // ---- the button handlers ----
    void OnRetrieveSessionClick();
    void OnNewClick();
    void OnOpenClick();
    // True when the output was saved (the per-file window's title then follows the file).
    bool OnSaveClick();
    void OnCloseClick();
    void OnSaveCloseClick();
    void OnPrintClick();
    void OnExportClick();
    void OnOptionsClick();
    void OnAboutClick();

private:
    QToolButton* addButton(const char* sName, const QString& sCaption, const QString& sTip, int iIcon);
    void run(const char* sStep, const std::function<void()>& fn);

    frmOutput* gOutputForm;
    frmMain* gMainForm;
    QLabel* glblTitle;
    frmStart* gStart;
    QFrame* pnlOutputMenu = nullptr;
    QToolBar* tsOutputMenu = nullptr;
};
