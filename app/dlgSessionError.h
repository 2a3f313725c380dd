// dlgSessionError: the list of errors found in a session's data.
#pragma once

#include <QDialog>

class dlgSessionError : public QDialog {
    Q_OBJECT
public:
    explicit dlgSessionError(const QString& text, QWidget* parent = nullptr);
    static void Ask(const QString& text);
};
