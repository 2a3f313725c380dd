// dlgNagWarning: a warning the user can silence, bound to one nag option of the settings file.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

class dlgNagWarning : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNagCoincident = 2;
    static constexpr int kNagLowerPermutations = 5;
    static constexpr int kNagDefaultFont = 6;

    // result (may be null) becomes true on OK and false on Cancel or closing.
    dlgNagWarning(const QString& title, const QString& message, int nagIndex, bool allowCancel, bool* result,
                  double screenScale, QWidget* parent = nullptr);

    // Through the prompter; true when the user went on (OK). A prompter that answers
    // without showing leaves the nag option as it is.
    static bool Ask(const QString& title, const QString& message, int nagIndex, bool allowCancel);

    QCheckBox* NagCheck() const { return m_check; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // OK, Cancel and closing all end here: the nag option becomes the opposite of the check.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_nagIndex;
    bool* m_result;
    double m_screenScale;
    bool m_scaled = false;
    QCheckBox* m_check = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
