// dlgGraphSize: the "Graph Size" dialog asking for the pixel size of a high-resolution graph image.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class dlgGraphSize : public QDialog {
    Q_OBJECT
public:
    static constexpr int NOT_SET = 99999;

    // The export settings' width and height; the not-set value shows 1024 x 768.
    dlgGraphSize(int iWidth, int iHeight, QWidget* pParent = nullptr);

    int GetWidth() const { return m_iWidth; }
    int GetHeight() const { return m_iHeight; }
    QLineEdit* GetWidthBox() const { return m_pWidth; }
    QLineEdit* GetHeightBox() const { return m_pHeight; }
    const std::string& GetLastWarning() const { return m_sLastWarning; }

    // OK: both values whole numbers in 1..10000, else the warning (through the program's
    // prompter, titled "Warning") and the dialog stays open.
    void accept() override;
    // A box's text as a size; anything that is not a whole number counts as 0.
    static int ParseSize(const QString& sText);

private:
    QLineEdit* m_pWidth;
    QLineEdit* m_pHeight;
    int m_iWidth;
    int m_iHeight;
    std::string m_sLastWarning;
};
