// dlgCustomMessageBox: a message with two buttons whose captions the caller gives.
#pragma once

#include "platform/Prompter.h"

#include <QDialog>

class dlgCustomMessageBox : public QDialog {
    Q_OBJECT
public:
    dlgCustomMessageBox(const QString& message, const QString& title, const QString& positiveCaption,
                        const QString& negativeCaption, QWidget* parent = nullptr);
    // Through the prompter: PromptOk for the positive, PromptCancel for the negative button.
    static int Ask(const QString& message, const QString& title, const QString& positiveCaption,
                   const QString& negativeCaption, int defaultButton = PromptOk);
};
