// The placeholder window of a run's output.
#include "ui/run/frmRunOutputPlaceholder.h"

#include "app/frmMain.h"

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

// Shows which file a run writes to and ties that file's life to the window. Closing destroys the
// window, and the destructor then deletes the file from disk and gives its index back to the main
// window.
frmRunOutputPlaceholder::frmRunOutputPlaceholder(frmMain& main, int fileIndex, const QString& outputFile,
                                                 const QString& sessionFile)
    : m_main(main), m_fileIndex(fileIndex), m_outputFile(outputFile)
{
    // Close deletes the object itself, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(QStringLiteral("Output file: ") + outputFile, this);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_label);
    if (!sessionFile.isEmpty()) layout->addWidget(new QLabel(QStringLiteral("Session: ") + sessionFile, this));
    resize(520, 120);
}

frmRunOutputPlaceholder::~frmRunOutputPlaceholder()
{
    QFile::remove(m_outputFile);
    m_main.RemoveOpenFileIndex(m_fileIndex);
}
