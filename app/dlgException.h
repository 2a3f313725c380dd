// dlgException: the error dialog with its alarm text, user information and expandable call path.
#pragma once

#include "foundation/BmException.h"
#include "foundation/BmString.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The texts of the dialog, computed without widgets so that a prompter that answers
// without showing records the same title and texts that a person would have seen.
struct dlgExceptionTexts {
    QString title;
    QString alarm;
    QString userInformation;
    QString extendedInformation;
    // The message as it stands in the user information box below the banner.
    QString message;
    bool techSupport = false;
    // The four-argument form: Tech Support writes a mail instead of opening the web page.
    bool sessionForm = false;

    // What Tech Support copies to the clipboard.
    QString ClipboardText() const;
};

class dlgException : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAbridgedHeight = 248;
    static constexpr int kAmplifiedHeight = 408;
    static constexpr int kWidth = 600;

    dlgException(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText,
                 QWidget* parent = nullptr);
    dlgException(const BmException& e, const BmString& extraText, QWidget* parent = nullptr);

    static dlgExceptionTexts Texts(const BmException& e, const BmString& sessionFile, int runNumber,
                                   const BmString& extraText);
    static dlgExceptionTexts Texts(const BmException& e, const BmString& extraText);

    // Shows the dialog through the prompter.
    static void Ask(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText);
    static void Ask(const BmException& e, const BmString& extraText);
    // Through the prompter too, without waiting: the window that raised it and every other
    // window stay usable while it is open.
    static void Show(const BmException& e, const BmString& sessionFile, int runNumber, const BmString& extraText);

    const dlgExceptionTexts& GetTexts() const { return m_texts; }
    bool IsAmplified() const { return m_amplified; }
    // Raise a BmException when the dialog is already in that state.
    void Abridge();
    void Amplify();
    void OnMoreClick();
    // The notice, then (on OK) the clipboard and the technical-support page or mail.
    void OnTechSupportClick();

    QPushButton* MoreButton() const { return m_more; }
    QPushButton* TechSupportButton() const { return m_techSupport; }

private:
    void build();

    dlgExceptionTexts m_texts;
    bool m_amplified = true;
    QPlainTextEdit* m_extended = nullptr;
    QPushButton* m_more = nullptr;
    QPushButton* m_techSupport = nullptr;
};
