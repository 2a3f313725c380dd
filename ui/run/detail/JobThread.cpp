// The job worker's guard and the common job-end display of the run windows.
#include "ui/run/detail/JobThread.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <exception>

namespace bm_ui_run_detail {

QString JobFailure::Message() const
{
    if (pException) return QString::fromUtf8(pException->GetErrorMessage());
    return QString::fromStdString(sOtherError);
}

bool RunGuarded(const std::function<void()>& body, const char* sClass, JobFailure& failure)
{
    try {
        body();
        return true;
    } catch (BmException& e) {
        e.AddCallpath("backgroundWorker1_DoWork()", sClass);
        failure.pException = std::make_unique<BmException>(e);
    } catch (const std::exception& e) {
        failure.sOtherError = e.what()[0] != '\0' ? e.what() : "std::exception";
    } catch (...) {
        failure.sOtherError = "Unknown";
    }
    return false;
}

void ShowBadEnd(QLabel* label, QProgressBar* bar, QPushButton* button, const QString& text)
{
    label->setText(text);
    bar->setRange(0, 100);
    bar->setValue(100);
    bar->setEnabled(false);
    button->setText(QStringLiteral("Close"));
}

void FollowTracker(QProgressBar* bar, int32_t lMinimum, int32_t lMaximum, int32_t lPosition)
{
    if (lMaximum < lMinimum) return;
    bar->setRange(lMinimum, lMaximum);
    bar->setValue(lPosition >= lMinimum && lPosition <= lMaximum ? lPosition : lMinimum);
}

} // namespace bm_ui_run_detail
