// frmAbout and frmFeedback: the About box and the feedback dialog of the Help panel.
#pragma once

#include <QDialog>

class QRadioButton;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(double screenScale, QWidget* parent = nullptr);
    // "Bendmark 5.0.2 May, 2023".
    static QString TitleText();
    static QString CitationText();
    static void Show(double screenScale);
};

class frmFeedback : public QDialog {
    Q_OBJECT
public:
    explicit frmFeedback(QWidget* parent = nullptr);
    // The mail address with its subject, or the technical-support page when neither choice is set.
    static QString FeedbackAddress(bool uses, bool suggestion, const QString& mailAddress);
    void OnContactClick();
    QRadioButton* UsesChoice() const { return m_uses; }
    QRadioButton* SuggestChoice() const { return m_suggest; }

private:
    QRadioButton* m_uses;
    QRadioButton* m_suggest;
};
