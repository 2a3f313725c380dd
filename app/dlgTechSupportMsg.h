// dlgTechSupportMsg: the notice shown before an error report goes to technical support.
#pragma once

#include <QDialog>

class dlgTechSupportMsg : public QDialog {
    Q_OBJECT
public:
    static const char* const kTitle;
    static const char* const kText;

    explicit dlgTechSupportMsg(QWidget* parent = nullptr);
    // Through the prompter: PromptOk or PromptCancel.
    static int Ask();
};
