// frmRunOutputPlaceholder: the per-file window of a run's output until the output window takes its place; shows the
// output file's name.
#pragma once

#include "app/bmFileWindow.h"

#include <QWidget>

class QLabel;

// Owns the run's temporary output file: deletes it and leaves the open-window list when it
// is destroyed.
class frmRunOutputPlaceholder : public QWidget, public bmFileWindow {
    Q_OBJECT
public:
    frmRunOutputPlaceholder(frmMain& main, int fileIndex, const QString& outputFile, const QString& sessionFile);
    ~frmRunOutputPlaceholder() override;

    void ShowUpdateLink() override {}
    void ShowWindow() override { show(); }
    void RefreshFileMenuRecents() override {}
    void UpdateTitleSave(bool) override {}
    void SetTitleSaveEnabled(bool) override {}
    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    QRect Geometry() const override { return geometry(); }

    QString OutputFile() const { return m_outputFile; }
    QLabel* FileLabel() const { return m_label; }

private:
    frmMain& m_main;
    int m_fileIndex;
    QString m_outputFile;
    QLabel* m_label = nullptr;
};
