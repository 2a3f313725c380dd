// dlgGraphSize: the "Graph Size" dialog asking for the pixel size of a high-resolution graph image.
#include "ui/output/dlgGraphSize.h"

#include "app/bmNumberEntry.h"
#include "platform/Prompter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// Shows two number fields filled with the given size, or with 1024 and 768 where a value is
// NOT_SET, each decided on its own. OK reads both fields through ParseSize() and stores them only
// when both are in range, so after Cancel the getters still return the starting values.
dlgGraphSize::dlgGraphSize(int iWidth, int iHeight, QWidget* pParent)
    : QDialog(pParent), m_iWidth(iWidth == NOT_SET ? 1024 : iWidth), m_iHeight(iHeight == NOT_SET ? 768 : iHeight)
{
    setWindowTitle("Graph Size");
    m_pWidth = new QLineEdit(QString::number(m_iWidth), this);
    m_pHeight = new QLineEdit(QString::number(m_iHeight), this);
    for (QLineEdit* e : {m_pWidth, m_pHeight}) {
        // Five digits are enough for the limit of 10000, but 99999 can still be typed, so accept()
        // checks the range itself.
        e->setMaxLength(5);
        bmNumberEntry::Install(e, NumberEntry::Whole);
    }
    m_pWidth->setAccessibleName("Export Graph High Resolution Width");
    m_pWidth->setAccessibleDescription("Export Graph High Resolution Width");
    m_pHeight->setAccessibleName("Export Graph High Resolution Height");
    m_pHeight->setAccessibleDescription("Export Graph High Resolution Height");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Width:", this), 0, 0);
    grid->addWidget(m_pWidth, 0, 1);
    grid->addWidget(new QLabel("Pixels", this), 0, 2);
    grid->addWidget(new QLabel("Height:", this), 1, 0);
    grid->addWidget(m_pHeight, 1, 1);
    grid->addWidget(new QLabel("Pixels", this), 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &dlgGraphSize::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &dlgGraphSize::reject);
}

int dlgGraphSize::ParseSize(const QString& sText)
{
    bool bOk = false;
    // " 800 " gives 800. Empty text and numbers too large for int leave bOk false and give 0,
    // which accept() rejects like any other size out of range.
    int i = sText.trimmed().toInt(&bOk);
    return bOk ? i : 0;
}

void dlgGraphSize::accept()
{
    int w = ParseSize(m_pWidth->text());
    int h = ParseSize(m_pHeight->text());
    if (w <= 0 || w > 10000 || h <= 0 || h > 10000) {
        // The text is also kept for GetLastWarning(); a later successful OK does not clear it.
        m_sLastWarning =
            "High Resolution Graphs must have a width and height greater than zero and less than or equal to 10000.";
        Prompter::Current().Message("Warning", QString::fromStdString(m_sLastWarning), PromptIcon::Warning);
        return;
    }
    // Stored only after both checks, so a good width with a bad height changes neither.
    m_iWidth = w;
    m_iHeight = h;
    QDialog::accept();
}
