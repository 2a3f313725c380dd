// The menu panels under a per-file window's tabs (Start, Session, Sample Sessions, View, Help), the start page and the arrange dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QRadioButton;
class QToolButton;
class frmStart;
class frmMain;

// A row of tool buttons; every panel is one.
class bmMenuPanel : public QWidget {
    Q_OBJECT
public:
    explicit bmMenuPanel(frmStart& owner);
    QToolButton* Button(const QString& caption) const;

protected:
    QToolButton* addButton(const QString& caption, const QString& tip, const QString& glyph);
    frmStart& m_owner;
    QHBoxLayout* m_row;
};

// What the start page shows in its content area.
class frmStartPage : public QWidget {
    Q_OBJECT
public:
    explicit frmStartPage(frmStart& owner);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class frmStartMenu : public bmMenuPanel {
    Q_OBJECT
public:
    explicit frmStartMenu(frmStart& owner);
};

class frmSessionMenu : public bmMenuPanel {
    Q_OBJECT
public:
    explicit frmSessionMenu(frmStart& owner);
};

// The output window brings its own panel; until it is registered the tab shows this one.
class frmOutputMenuPlaceholder : public bmMenuPanel {
    Q_OBJECT
public:
    explicit frmOutputMenuPlaceholder(frmStart& owner);
};

class frmHelpMenu : public bmMenuPanel {
    Q_OBJECT
public:
    explicit frmHelpMenu(frmStart& owner);
};

enum SampleType : int { SAMPLE_STANDARD = 0, SAMPLE_CRUDE = 1, SAMPLE_AGE_ADJUSTED = 2, SAMPLE_JUMP = 3 };

namespace bmSamples {
QString DataFile(SampleType type);
QString SessionFile(SampleType type);
// The user's sample folder: the user's data folder + "/Sample".
QString Folder();
// Where the program's own copies lie: the data folder's "samples".
QString BundledFolder();
// The paths of the type's files missing in the folder, data file first.
QStringList MissingFiles(const QString& folder, SampleType type);
// Copies the missing files from the bundle into the folder (created when missing); true
// when both files of the type are then there.
bool DownloadSampleFiles(const QString& bundle, const QString& folder, SampleType type);
} // namespace bmSamples

class frmSampleSessionMenu : public bmMenuPanel {
    Q_OBJECT
public:
    explicit frmSampleSessionMenu(frmStart& owner);
    // The whole click: ask for missing files, copy them, open the session. True when the
    // session was opened.
    bool OnLoadSampleClick(SampleType type, const QString& folder, const QString& bundle);
};

enum ArrangeWindows : int { ARRANGE_CASCADE = 0, ARRANGE_MINIMIZE = 1, ARRANGE_RESTORE = 2, ARRANGE_CLOSE_ALL = 3,
                            ARRANGE_CLOSE_OTHERS = 4 };

class dlgArrangeAll : public QDialog {
    Q_OBJECT
public:
    explicit dlgArrangeAll(QWidget* parent = nullptr);
    ArrangeWindows GetArrangeType() const;
    // Through the prompter; Cascade when nothing was chosen (or nothing shown); -1 on Cancel.
    static int Ask(const QPoint& at);

private:
    QRadioButton* m_choices[5] = {};
};

class frmViewMenu : public bmMenuPanel {
    Q_OBJECT
public:
    explicit frmViewMenu(frmStart& owner);
    static void Arrange(frmMain& main, int thisIndex, ArrangeWindows how);
    void OnNewWindowClick();
    void OnSwitchWindowClick();
};
