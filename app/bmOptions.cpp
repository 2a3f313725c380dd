// Shared rules of the options page and the preferences dialog.
#include "app/bmOptions.h"

#include "app/bmRegistry.h"
#include "platform/Prompter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace bmOptions {

// Blanks go first, then separators, so " /data/sets// " becomes "/data/sets": the slashes are only
// at the end once the blank behind them is gone.
QString CleanDataDirectory(const QString& text)
{
    // Works on the code unit, so tabs, line ends and other control characters count as blanks,
    // while a no-break space (0xA0) is kept.
    auto blank = [](QChar c) { return c.unicode() <= 0x20; };
    qsizetype first = 0, last = text.size();
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    QString cleaned = text.mid(first, last - first);
    // The length test keeps a lone "/" from being chopped to an empty text.
    while (cleaned.size() > 1 && (cleaned.endsWith('/') || cleaned.endsWith(QDir::separator())))
        cleaned.chop(1);
    return cleaned;
}

int ThreadListIndex(int stored, int processors)
{
    // With 8 processors a stored 3 gives position 2, while 9999, 0 and 12 all give position 7.
    if (stored == 9999 || stored <= 0 || stored > processors) return processors - 1;
    return stored - 1;
}

// The floor of 1 keeps the thread list from being empty and ThreadListIndex from answering -1.
int ProcessorCount() { return std::max(1, QThread::idealThreadCount()); }

void FillThreadList(QComboBox* list, int stored)
{
    list->clear();
    const int processors = ProcessorCount();
    for (int i = 1; i <= processors; ++i) list->addItem(QString::number(i));
    list->setCurrentIndex(ThreadListIndex(stored, processors));
}

QString StoredDataDirectory()
{
    return CleanDataDirectory(QString::fromUtf8(bmRegistry().GetUserDataPath().GetCString()));
}

bool SaveOptions(const QString& directory, bool splash, int threads)
{
    const QString cleaned = CleanDataDirectory(directory);
    // Checked before any setter runs, so a refused folder leaves the splash and thread settings
    // untouched too.
    if (cleaned.isEmpty() || !QFileInfo(cleaned).isDir()) {
        Prompter::Current().Message(QStringLiteral("Error"), QStringLiteral("The data directory does not exist."),
                                    PromptIcon::Error);
        return false;
    }
    bmRegistry settings;
    // Each setter is a locked rewrite of its own; an exception from a later one leaves the earlier
    // values stored.
    settings.SetUserDataPath(BmString(cleaned.toUtf8().constData()));
    settings.SetNagOption(kNagSplash, splash);
    settings.SetNumThreads(threads);
    return true;
}

void TurnOnAllNagWarnings(bool splash)
{
    bmRegistry settings;
    // The loop switches the splash option on as well; the last line of the function sets it back
    // to the caller's choice.
    for (int i = 0; i < bmRegistry::kNumNagOptions; ++i) settings.SetNagOption(i, true);
    Prompter::Current().Message(QStringLiteral("Alert"),
                                QStringLiteral("All Bendmark warning messages have been turned on."),
                                PromptIcon::Information);
    settings.SetNagOption(kNagSplash, splash);
}

} // namespace bmOptions
