// dlgWarning: a warning with a help link, and its file-request form.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Values of the help link, each with its link text and help topic.
enum HelpLink : int {
    HELP_LINK_MINIMUM_OBSERVATIONS = 0,
    HELP_LINK_HUDSONS_METHOD = 1,
    HELP_LINK_TEMPLATES = 2,
    HELP_LINK_JUMP_MODEL = 3,
    HELP_LINK_VARIANCE_COVARIANCE_FILE = 4,
    HELP_LINK_WBIC_ALTERNATE = 5,
    HELP_LINK_METHOD_1 = 6,
    kNumHelpLinks = 7,
};

class dlgWarning : public QDialog {
    Q_OBJECT
public:
    // The link text and help topic of a link value; a value outside 0..6 has neither.
    static QString LinkText(int helpLink);
    static int LinkTopic(int helpLink);
    // "Warning!", or "Valid File Needed!" for the variance-covariance file request.
    static QString TitleFor(int helpLink);

    dlgWarning(const QString& message, int helpLink, QWidget* parent = nullptr);
    // Through the prompter: PromptOk, or PromptCancel (file request only).
    static int Ask(const QString& message, int helpLink);

    void OnHelpLinkClick();
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    int m_helpLink;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
