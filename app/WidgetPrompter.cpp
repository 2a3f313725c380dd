// WidgetPrompter: QMessageBox and QFileDialog for the prompts, run on the user-interface thread.
#include "app/WidgetPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>

#include <algorithm>

namespace {

// Runs the function on the user-interface thread and waits for it.
template <class Result, class Function>
Result onUiThread(Function function)
{
    // Without an application object there is no event loop to post to, and a blocking queued call
    // made on the receiver's own thread would deadlock. In both cases the function runs directly
    // in the caller.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) return function();
    // The lambda writes through references to this stack frame. They stay valid because the
    // blocking connection holds the caller here until the lambda has finished. Result needs a
    // default value to start from.
    Result result{};
    QMetaObject::invokeMethod(
        app, [&] { result = function(); }, Qt::BlockingQueuedConnection);
    return result;
}

QMessageBox::StandardButtons standardButtons(int buttons)
{
    // Each flag is tested on its own, so PromptYes with PromptNo gives Yes and No.
    QMessageBox::StandardButtons result;
    if (buttons & PromptOk) result |= QMessageBox::Ok;
    if (buttons & PromptCancel) result |= QMessageBox::Cancel;
    if (buttons & PromptYes) result |= QMessageBox::Yes;
    if (buttons & PromptNo) result |= QMessageBox::No;
    // No known flag leaves the set empty; Ok takes its place so that the caller names at least one
    // button for the box.
    return result ? result : QMessageBox::StandardButtons(QMessageBox::Ok);
}

int promptButton(int standard)
{
    switch (standard) {
    case QMessageBox::Ok: return PromptOk;
    case QMessageBox::Yes: return PromptYes;
    case QMessageBox::No: return PromptNo;
    // Cancel and any value not listed above come back as PromptCancel, so an unexpected result is
    // never read as consent.
    default: return PromptCancel;
    }
}

QMessageBox::Icon iconOf(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

QString WidgetPrompter::QtFilter(const QString& filter)
{
    // The parts alternate between name and patterns. An empty filter splits into one empty part,
    // so the loop does not run and the result is empty; a last name without patterns is dropped
    // the same way.
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // The name is cut at its first parenthesis because the pattern list is appended again
        // below in Qt's form. "Text (*.txt,*.csv)" with "*.txt;*.csv" becomes "Text (*.txt
        // *.csv)".
        const int open = name.indexOf('(');
        if (open >= 0) name = name.left(open);
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        filters << name.trimmed() + QStringLiteral(" (") + patterns.simplified() + ')';
    }
    return filters.join(QStringLiteral(";;"));
}

int WidgetPrompter::RunDialog(const PromptRequest&, const std::function<int()>& show)
{
    // The request is not used here: the callback shows its own dialog, and its result is passed
    // back unchanged.
    return onUiThread<int>([&] { return show(); });
}

void WidgetPrompter::FitTitle(QMessageBox& box)
{
    // The widening relies on the message box using a grid layout. With another layout, or without
    // a title, the box keeps its own size.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr || box.windowTitle().isEmpty()) return;
    // The title bar's font is the window system's; the application's bold font stands in for it,
    // with room for the icon and the close button.
    QFont font = box.font();
    font.setBold(true);
    const int available = box.screen() != nullptr ? box.screen()->availableGeometry().width() - 40 : 1000;
    // The title's width plus 120 pixels, capped by the screen. A title 300 wide on a screen with
    // 1920 available gives min(1880, 420) = 420; with 400 available the cap of 360 wins.
    const int width = std::min(available, QFontMetrics(font).horizontalAdvance(box.windowTitle()) + 120);
    // A message box sizes itself from its layout: a spacer as wide as the title keeps it at least that wide.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int WidgetPrompter::AskButton(const PromptRequest& request)
{
    return onUiThread<int>([&] {
        QMessageBox box(iconOf(request.icon), request.title, request.text, standardButtons(request.buttons));
        // The default is compared as a single value, not as a set of flags. A value that matches
        // none of the four leaves the choice to Qt.
        const int wanted = request.defaultButton;
        if (wanted == PromptOk) box.setDefaultButton(QMessageBox::Ok);
        if (wanted == PromptCancel) box.setDefaultButton(QMessageBox::Cancel);
        if (wanted == PromptYes) box.setDefaultButton(QMessageBox::Yes);
        if (wanted == PromptNo) box.setDefaultButton(QMessageBox::No);
        // This has to come after the title is set and before exec(), which shows the box and
        // blocks until it is answered.
        FitTitle(box);
        return promptButton(box.exec());
    });
}

QStringList WidgetPrompter::AskFiles(const PromptRequest& request)
{
    return onUiThread<QStringList>([&] {
        const QString filter = QtFilter(request.filter);
        // The list stays empty when the user cancels or the kind is not handled below, so callers
        // test for an empty list.
        QStringList files;
        switch (request.kind) {
        case PromptKind::OpenFile: {
            const QString file = QFileDialog::getOpenFileName(nullptr, request.title, request.directory, filter);
            // A cancelled dialog returns an empty name. Adding it would make the list look like an
            // answer with one file.
            if (!file.isEmpty()) files << file;
            break;
        }
        case PromptKind::OpenFiles:
            files = QFileDialog::getOpenFileNames(nullptr, request.title, request.directory, filter);
            break;
        case PromptKind::SaveFile: {
            // Without a folder the proposed name stands alone (the dialog's own folder), never
            // below the file-system root.
            const QString start = request.fileName.isEmpty()    ? request.directory
                                  : request.directory.isEmpty() ? request.fileName
                                                                : request.directory + '/' + request.fileName;
            // The folder "/data" with the name "a.txt" starts the dialog at "/data/a.txt"; without
            // a name it starts in the folder itself.
            const QString file = QFileDialog::getSaveFileName(nullptr, request.title, start, filter);
            if (!file.isEmpty()) files << file;
            break;
        }
        case PromptKind::Folder: {
            const QString folder = QFileDialog::getExistingDirectory(nullptr, request.title, request.directory);
            if (!folder.isEmpty()) files << folder;
            break;
        }
        default: break;
        }
        return files;
    });
}
