// dlgNagWarning: message, optional links, the do-not-show check and its storing on every close.
#include "app/dlgNagWarning.h"

#include "app/bmErrorDisplay.h"
#include "app/bmGuardedHandler.h"
#include "app/bmHelpLinks.h"
#include "app/bmRegistry.h"
#include "app/detail/DialogParts.h"
#include "app/detail/DialogPrompt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The help page on the p-values of the permutation tests.
constexpr int kPermutationDetailsTopic = 39;

// Opens a page and displays a BmException here instead of letting it leave the link's handler.
// open is a plain function pointer, so the lambdas passed in must not capture anything.
void showErrorsOf(void (*open)(int), int what)
{
    try {
        open(what);
    } catch (BmException& e) {
        e.AddCallpath("OnLinkClick()", "dlgNagWarning");
        DisplayBasisException(e);
    }
}

} // namespace

// Builds the window for one nag index: 2 adds the FAQ link, 5 the link to the p-value help and 6
// the close box. The index and the result pointer are kept for done(), which uses them when the
// dialog closes.
dlgNagWarning::dlgNagWarning(const QString& title, const QString& message, int nagIndex, bool allowCancel, bool* result,
                             double screenScale, QWidget* parent)
    : QDialog(parent), m_nagIndex(nagIndex), m_result(result), m_screenScale(screenScale)
{
    // Only the font notice has the title bar's close box.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // CustomizeWindowHint turns off the default title bar hints, so the close box has to be asked
    // for by name.
    if (nagIndex == kNagDefaultFont) flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    setWindowFlags(flags);
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bm_app_detail::MessageLabel(message, this), 1);
    if (nagIndex == kNagCoincident) {
        QLabel* faq = bm_app_detail::LinkLabel(QStringLiteral("Show FAQ"), QStringLiteral("faqLink"), this);
        connect(faq, &QLabel::linkActivated, this, Guarded("faq linkActivated", "dlgNagWarning", [] {
                    showErrorsOf([](int p) { LoadWebPage(p); }, WEB_FAQ);
                }));
        layout->addWidget(faq);
    }
    if (nagIndex == kNagLowerPermutations) {
        QLabel* details = bm_app_detail::LinkLabel(QStringLiteral("Click here for more details"),
                                                   QStringLiteral("detailsLink"), this);
        connect(details, &QLabel::linkActivated, this, Guarded("details linkActivated", "dlgNagWarning", [] {
                    showErrorsOf([](int t) { LoadHelpPage(t); }, kPermutationDetailsTopic);
                }));
        layout->addWidget(details);
    }
    m_check = new QCheckBox(QStringLiteral("Do not show this message in future."), this);
    layout->addWidget(m_check);

    QHBoxLayout* buttons = bm_app_detail::ButtonRow(layout);
    m_ok = bm_app_detail::AddButton(buttons, QStringLiteral("OK"), this, true);
    m_ok->setDefault(true);
    // Created even when allowCancel is false, so showEvent() and CancelButton() have a valid
    // pointer.
    m_cancel = bm_app_detail::AddButton(buttons, QStringLiteral("Cancel"), this, false);
    if (!allowCancel) {
        // Without Cancel the OK button stands in the middle of the row.
        m_cancel->setVisible(false);
        buttons->addStretch(1);
    }
}

// Reads the answer that done() writes through &result. result is declared before the dialog
// because the dialog holds a pointer to it. The scale 1.0 leaves any enlarging to the screen's DPI
// in showEvent().
bool dlgNagWarning::Ask(const QString& title, const QString& message, int nagIndex, bool allowCancel)
{
    const int answer = bm_app_detail::AskDialog(
        "dlgNagWarning", title, message, allowCancel ? (PromptOk | PromptCancel) : PromptOk, PromptOk, [&] {
            bool result = false;
            dlgNagWarning dialog(title, message, nagIndex, allowCancel, &result, 1.0);
            dialog.exec();
            return result ? static_cast<int>(PromptOk) : static_cast<int>(PromptCancel);
        });
    return answer == PromptOk;
}

// QDialog's accept() and reject() both call this virtual method, which makes it the one place to
// store the choice. The answer is written first, so a failing settings write does not lose it. A
// ticked check stores false, even on Cancel.
void dlgNagWarning::done(int result)
{
    if (m_result) *m_result = result == QDialog::Accepted;
    try {
        bmRegistry().SetNagOption(m_nagIndex, !m_check->isChecked());
    } catch (BmException& e) {
        e.AddCallpath("done()", "dlgNagWarning");
        DisplayBasisException(e);
    }
    // Stands after the try block, so the dialog still closes when the option could not be saved
    // and the error was displayed.
    QDialog::done(result);
}

void dlgNagWarning::showEvent(QShowEvent* event)
{
    // Scales only once; a second show would enlarge the already enlarged size again.
    if (!m_scaled) {
        m_scaled = true;
        // The largest factor wins and 1.0 is the floor, so nothing shrinks. At 144 DPI with
        // m_screenScale 1.0 the factor is 1.5, and a width of 500 becomes 750.
        const double scale = std::max({1.0, m_screenScale, logicalDpiX() / 96.0});
        if (scale > 1.0) {
            resize(static_cast<int>(width() * scale), static_cast<int>(height() * scale));
            for (QPushButton* b : {m_ok, m_cancel})
                b->setMinimumHeight(static_cast<int>(b->sizeHint().height() * scale));
        }
    }
    QDialog::showEvent(event);
}
