// dlgEmpQJumpWarning: the empirical-quantile interval cannot be used with this kind of model.
#pragma once

#include <QDialog>

class dlgEmpQJumpWarning : public QDialog {
    Q_OBJECT
public:
    static const char* const kTitle;
    static QString TextFor(const QString& modelKind);

    explicit dlgEmpQJumpWarning(const QString& modelKind, QWidget* parent = nullptr);
    // Through the prompter: PromptOk runs with the parametric method, PromptCancel does not run.
    static int Ask(const QString& modelKind);
};
