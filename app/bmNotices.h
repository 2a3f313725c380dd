// bmNotices: the update check, the help-document download and the start-up notices with their windows.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QTextBrowser;
class frmMain;

// What the version file says.
struct bmUpdateInfo {
    QString version;
    QString minVersion;
    QString structure;
    // 0 none, 1 major, 3 minor.
    int kind = 0;
    bool versionFound = false;
};

namespace bmNotices {

// Lines by prefix, the value after the first "="; a later line wins.
bmUpdateInfo ParseVersionFile(const QString& text);
// The number of a version text of exactly four digits; -1 for anything else.
int VersionNumber(const QString& version);
// The kind of the file when its version is newer than `current`; else 0.
int UpdateKind(const bmUpdateInfo& info, int current);
// A major update newer than the version the user asked not to be reminded of.
bool ShowsOffer(const bmUpdateInfo& info, int versionToUpdate);
// "Version 5.0.3.0 of Bendmark is now available for download."
QString OfferText(const QString& version);

// The product site's address of a file below "bendmark/"; empty when the site is not set.
QString ProductFileAddress(const QString& file);
QString VersionFilePath();
QString FeatureNotesPath();

// Downloads the version file and feature notes (when a network and the product site are
// there), reads the version file and tells the application object.
bmUpdateInfo CheckForUpdates(frmMain& main);
// Splash, the default-font warning, update offer and tip of the day.
void OnProgramStart(frmMain& main, const bmUpdateInfo& info);
// The font the windows are laid out for, and the warning shown at start-up (nag option 6)
// while the desktop's default font is another.
inline constexpr const char* kDesignFont = "Microsoft Sans Serif";
QString DefaultFontWarningText(const QString& sFont);
// Fetches a missing help document; true when one is there afterwards.
bool CheckForHelpPDF();
// Counts the start; the welcome or new-features notice (never in a batch).
void StartCounterAndNotices(bool batch);

// Rich text of the feature notes as HTML: text and paragraphs only; only https links
// are kept as links.
QString RichTextToHtml(const QByteArray& rtf);

} // namespace bmNotices

// The offer to update; the "What's New?" links show it without the check box.
void ShowUpdateDialog(frmMain& main, bool atStartup);

class dlgUpdate : public QDialog {
    Q_OBJECT
public:
    dlgUpdate(const QString& version, const QString& minVersion, bool showReminderChoice, QWidget* parent = nullptr);
    bool IsDontRemindChecked() const;

private:
    QCheckBox* m_dontRemind;
};

struct BMTips {
    int picture;
    int helpTopic;
};
inline constexpr int NUMBER_OF_TIPS = 3;
extern const BMTips kBMTips[NUMBER_OF_TIPS];

class frmBMTip : public QDialog {
    Q_OBJECT
public:
    explicit frmBMTip(QWidget* parent = nullptr);
    int CurrentTip() const { return m_tip; }
    void OnNextTipClick();
    void OnPrevTipClick();
    void done(int result) override;

private:
    void showTip();
    int m_tip = 0;
    QLabel* m_picture;
    QLabel* m_helpLink;
    QCheckBox* m_dontShow;
};

class dlgNewFeatures : public QDialog {
    Q_OBJECT
public:
    explicit dlgNewFeatures(QWidget* parent = nullptr);
    bool IsDontShowChecked() const;

private:
    QCheckBox* m_dontShow;
};

class dlgWelcomeToBendmark : public QDialog {
    Q_OBJECT
public:
    explicit dlgWelcomeToBendmark(QWidget* parent = nullptr);
    void done(int result) override;

private:
    QCheckBox* m_dontShow;
};

class frmSplashScreen : public QDialog {
    Q_OBJECT
public:
    explicit frmSplashScreen(QWidget* parent = nullptr);
    // The splash picture, drawn by the program itself.
    static QPixmap Picture(const QSize& size);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
