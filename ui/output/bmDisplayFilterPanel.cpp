// bmDisplayFilterPanel: the filter panel's controls and the two directions between them and a filter.
#include "ui/output/bmDisplayFilterPanel.h"

#include "app/bmScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Builds the filter panel and translates between its controls and a Cohort_Display_Filter.
// ShowFilter writes a filter into the controls and ReadFilter builds one back from them, while the
// panel itself applies nothing: buttons and edits only emit signals for the owner to act on. The
// flag m_bUpdating is shared by the methods that set controls in code and the change handler, so
// that only the user's changes are announced. The search hint is real text in the edit box, so the
// hint, the event filter and ReadFilter must all compare against the same constant.
QLabel* Heading(const char* s, QWidget* p)
{
    auto* l = new QLabel(QString::fromLatin1(s), p);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
// A check box with its icon beside the caption's reserved blanks.
QCheckBox* WithIcon(const char* sCaption, QStyle::StandardPixmap icon, QWidget* p)
{
    auto* c = new QCheckBox(QString::fromLatin1(sCaption), p);
    c->setIcon(p->style()->standardIcon(icon));
    c->setLayoutDirection(Qt::LeftToRight);
    return c;
}
}  // namespace

// Lays out the controls, shows the hint and only then connects the signals, so nothing set during
// construction is announced.
bmDisplayFilterPanel::bmDisplayFilterPanel(QWidget* pParent) : QFrame(pParent)
{
    setObjectName(QStringLiteral("pnlDisplayFilter"));
    setFrameShape(QFrame::StyledPanel);
    // A child widget does not fill its background by default, so without this whatever lies behind
    // the panel would show through.
    setAutoFillBackground(true);
    // The options scroll where the cohort list is shorter than they are (a small screen, a large
    // font); the four buttons stay below them at their full height.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(3);
    auto* body = new QWidget;
    auto* root = new QVBoxLayout(body);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(3);
    // The controls are created with the panel as parent, but Qt moves them into body once they are
    // in its layout, and so they scroll with it. The radio buttons end up with one common parent,
    // which is what makes them exclude each other.
    root->addWidget(Heading("Cohorts", this));
    // Every accelerator is unique within the output window: the menu tabs keep F, V and H, the
    // Graph tab's option strip keeps M for its own multiple-model box.
    chkFilterValid = new QCheckBox(QStringLiteral("Vali&d"), this);
    root->addWidget(chkFilterValid);
    auto* pModels = new QGridLayout;
    pModels->setContentsMargins(18, 0, 0, 0);
    rbtnFilterAllModels = new QRadioButton(QStringLiteral("All M&odels"), this);
    rbtnFilterFinalSelectedModel = new QRadioButton(QStringLiteral("Fi&nal Selected Model"), this);
    rbtnFilterFinalSelectedModel->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    rbtnFilterSpecificModel = new QRadioButton(QStringLiteral("S&pecific Model"), this);
    cmbDispFilterNumBMs = new QComboBox(this);
    pModels->addWidget(rbtnFilterAllModels, 0, 0, 1, 2);
    pModels->addWidget(rbtnFilterFinalSelectedModel, 1, 0, 1, 2);
    pModels->addWidget(rbtnFilterSpecificModel, 2, 0);
    pModels->addWidget(cmbDispFilterNumBMs, 2, 1, Qt::AlignLeft);
    root->addLayout(pModels);
    chkFilterBadData = WithIcon("&Invalid", QStyle::SP_MessageBoxCritical, this);
    chkFilterExcludedCohorts = WithIcon("&Excluded", QStyle::SP_DialogCancelButton, this);
    chkFilterInvalidModel = WithIcon("Fails MAD&WD", QStyle::SP_MessageBoxWarning, this);
    root->addWidget(chkFilterBadData);
    root->addWidget(chkFilterExcludedCohorts);
    root->addWidget(chkFilterInvalidModel);
    root->addSpacing(4);
    root->addWidget(Heading("Restrict Cohorts By", this));
    auto* pByVars = new QHBoxLayout;
    chkFilterByVars = new QCheckBox(QStringLiteral("B&y Variable Values"), this);
    btnDispFilterSelectByVars = new QPushButton(QStringLiteral("Selec&t..."), this);
    pByVars->addWidget(chkFilterByVars);
    pByVars->addStretch(1);
    pByVars->addWidget(btnDispFilterSelectByVars);
    root->addLayout(pByVars);
    lblFilterByVars = new QLabel(QStringLiteral("None"), this);
    // The summary is shown literally; with automatic format detection, a value that looks like
    // markup would be rendered instead of displayed.
    lblFilterByVars->setTextFormat(Qt::PlainText);
    lblFilterByVars->setContentsMargins(18, 0, 0, 0);
    root->addWidget(lblFilterByVars);
    root->addWidget(new QLabel(QStringLiteral("Text Filter"), this));
    txtTextFilter = new QLineEdit(this);
    txtTextFilter->setClearButtonEnabled(true);
    // Sends the edit box's events through eventFilter, which removes the hint when the user enters
    // the box.
    txtTextFilter->installEventFilter(this);
    root->addWidget(txtTextFilter);
    root->addSpacing(4);
    root->addWidget(Heading("Display Options", this));
    chkFilterViewMultipleCohorts = new QCheckBox(QStringLiteral("View Multiple Models Sim&ultaneously"), this);
    root->addWidget(chkFilterViewMultipleCohorts);
    auto* pButtons = new QGridLayout;
    btnApply = new QPushButton(QStringLiteral("&Apply"), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnLoadDefaults = new QPushButton(QStringLiteral("&Load Defaults"), this);
    btnSetDefaults = new QPushButton(QStringLiteral("&Set as Defaults"), this);
    pButtons->addWidget(btnApply, 0, 0);
    pButtons->addWidget(btnClose, 0, 1);
    pButtons->addWidget(btnLoadDefaults, 1, 0);
    pButtons->addWidget(btnSetDefaults, 1, 1);
    // Takes up spare height inside the scrolled body, so the options stay packed at the top
    // instead of spreading out.
    root->addStretch(1);
    QScrollArea* pOptions = bmScreenFit::ScrollingBody(body, this);
    pOptions->setObjectName(QStringLiteral("scrDisplayFilterOptions"));
    // Stretch 1 gives the options all spare height, while the button rows below have none and keep
    // their own size.
    outer->addWidget(pOptions, 1);
    outer->addLayout(pButtons);
    ShowHint();

    // One handler serves the check boxes, radio buttons and combo box. Changes made by ShowFilter
    // or SetBendmarkRange raise the same Qt signals, and the flag stops them here.
    auto changed = [this] {
        if (!m_bUpdating) emit controlsChanged();
    };
    for (QCheckBox* c : {chkFilterValid, chkFilterBadData, chkFilterExcludedCohorts, chkFilterInvalidModel, chkFilterByVars,
                         chkFilterViewMultipleCohorts})
        connect(c, &QCheckBox::toggled, this, changed);
    // Choosing another radio button toggles two of them, the old one off and the new one on, so
    // controlsChanged goes out twice for one click and its receiver must tolerate that.
    for (QRadioButton* r : {rbtnFilterAllModels, rbtnFilterFinalSelectedModel, rbtnFilterSpecificModel})
        connect(r, &QRadioButton::toggled, this, changed);
    connect(cmbDispFilterNumBMs, &QComboBox::currentIndexChanged, this, changed);
    connect(btnApply, &QPushButton::clicked, this, [this] { emit applyRequested(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { emit closeRequested(); });
    connect(btnLoadDefaults, &QPushButton::clicked, this, [this] { emit loadDefaultsRequested(); });
    connect(btnSetDefaults, &QPushButton::clicked, this, [this] { emit setDefaultsRequested(); });
    connect(btnDispFilterSelectByVars, &QPushButton::clicked, this, [this] { emit selectByVarsRequested(); });
    // Typing in the text filter does not emit controlsChanged; the text is acted on with Return or
    // the Apply button.
    connect(txtTextFilter, &QLineEdit::returnPressed, this, [this] { emit applyRequested(); });
}

// Refills the model list with iMin to iMax inclusive, each number being both caption and item
// data, so 1 to 3 gives three items. An iMax below iMin leaves the list empty.
void bmDisplayFilterPanel::SetBendmarkRange(int iMin, int iMax)
{
    // Clearing the list and adding its first item both change the current index, which would
    // otherwise be reported as a user's change.
    m_bUpdating = true;
    cmbDispFilterNumBMs->clear();
    for (int k = iMin; k <= iMax; ++k) cmbDispFilterNumBMs->addItem(QString::number(k), k);
    m_bUpdating = false;
}

// Puts the grey hint in the box only if it is empty or already shows the hint, so text typed by
// the user is never overwritten.
void bmDisplayFilterPanel::ShowHint()
{
    if (!txtTextFilter->text().isEmpty() && txtTextFilter->text() != QLatin1String(kSearchHint)) return;
    txtTextFilter->setText(QString::fromLatin1(kSearchHint));
    QPalette p = txtTextFilter->palette();
    p.setColor(QPalette::Text, Qt::gray);
    txtTextFilter->setPalette(p);
}

bool bmDisplayFilterPanel::eventFilter(QObject* pObject, QEvent* pEvent)
{
    // Both events are watched because a click in a box that already has the focus brings no new
    // FocusIn.
    if (pObject == txtTextFilter && (pEvent->type() == QEvent::FocusIn || pEvent->type() == QEvent::MouseButtonPress)) {
        if (txtTextFilter->text() == QLatin1String(kSearchHint)) txtTextFilter->clear();
        QPalette p = txtTextFilter->palette();
        // The colour is reset even when no hint was removed, since ShowHint may have left the
        // palette grey.
        p.setColor(QPalette::Text, Qt::black);
        txtTextFilter->setPalette(p);
    }
    // The event is only observed: the base class does not consume it, so the edit box still takes
    // the focus or places the cursor.
    return QFrame::eventFilter(pObject, pEvent);
}

void bmDisplayFilterPanel::SetSummary(const QString& s) { lblFilterByVars->setText(s); }

// Loads a filter into the controls, including which of them are available. The text filter and the
// summary label's text are not touched; SetSummary sets the latter.
void bmDisplayFilterPanel::ShowFilter(const Cohort_Display_Filter& f)
{
    // Returns at once while another update is running, because a nested call would clear the flag
    // too early and let the rest of the outer update be announced.
    if (m_bUpdating) return;
    m_bUpdating = true;
    chkFilterValid->setEnabled(true);
    chkFilterValid->setChecked(f.bViewValidCohorts);
    for (QRadioButton* r : {rbtnFilterAllModels, rbtnFilterFinalSelectedModel, rbtnFilterSpecificModel})
        r->setEnabled(f.bViewValidCohorts);
    // Auto-exclusive buttons ignore an attempt to uncheck the current one, so the switch really
    // happens when the matching button is set to true and Qt releases the old one.
    rbtnFilterAllModels->setChecked(f.iValidCohortsToView == Cohort_Display_Filter::AllModels);
    rbtnFilterFinalSelectedModel->setChecked(f.iValidCohortsToView == Cohort_Display_Filter::FinalSelectedModel);
    rbtnFilterSpecificModel->setChecked(f.iValidCohortsToView == Cohort_Display_Filter::SpecificModel);
    // Reads the radio button's state, so it has to come after the three setChecked calls above.
    cmbDispFilterNumBMs->setEnabled(rbtnFilterSpecificModel->isChecked() && f.bViewValidCohorts);
    if (f.iValidCohortsToView == Cohort_Display_Filter::SpecificModel) {
        // The model index is looked up as item data rather than used as a position: in a list
        // starting at 1, model 3 is at position 2. If the list lacks it, the current item stays.
        const int i = cmbDispFilterNumBMs->findData(f.iSpecificModelBendmarkIndex);
        if (i >= 0) cmbDispFilterNumBMs->setCurrentIndex(i);
    }
    chkFilterBadData->setEnabled(f.bEnableInvalidCohorts);
    // An unavailable option is shown unticked even when the filter has it on. The tick then
    // differs from the stored value, which is why ReadFilter skips disabled boxes.
    chkFilterBadData->setChecked(f.bViewInvalidCohorts && f.bEnableInvalidCohorts);
    chkFilterExcludedCohorts->setEnabled(f.bEnableExcludedCohorts);
    chkFilterExcludedCohorts->setChecked(f.bViewExcludedCohorts && f.bEnableExcludedCohorts);
    chkFilterInvalidModel->setEnabled(f.bEnableInvalidModels);
    chkFilterInvalidModel->setChecked(f.bViewInvalidModels && f.bEnableInvalidModels);
    chkFilterByVars->setEnabled(true);
    chkFilterByVars->setChecked(f.bViewSpecificByVars);
    lblFilterByVars->setEnabled(f.bViewSpecificByVars);
    btnDispFilterSelectByVars->setEnabled(f.bViewSpecificByVars);
    chkFilterViewMultipleCohorts->setEnabled(f.bViewMultipleCohortsSimultaneouslyEnabled);
    chkFilterViewMultipleCohorts->setChecked(f.bViewMultipleCohortsSimultaneously);
    m_bUpdating = false;
}

// Starts from a copy of edited, so settings without a control, or whose control is unavailable,
// pass through unchanged. The variable lists come from scratch, and neither argument is modified.
Cohort_Display_Filter bmDisplayFilterPanel::ReadFilter(const Cohort_Display_Filter& edited,
                                                       const Cohort_Display_Filter& scratch) const
{
    Cohort_Display_Filter f = edited;
    f.bViewValidCohorts = chkFilterValid->isChecked();
    // The value is -1 when no radio button is checked, as before the first ShowFilter.
    f.iValidCohortsToView = rbtnFilterAllModels->isChecked()
                                ? Cohort_Display_Filter::AllModels
                                : (rbtnFilterFinalSelectedModel->isChecked()
                                       ? Cohort_Display_Filter::FinalSelectedModel
                                       : (rbtnFilterSpecificModel->isChecked() ? Cohort_Display_Filter::SpecificModel : -1));
    // The stored model index is replaced only while the specific model option is chosen and the
    // list has a current item; otherwise the earlier number is kept for later use.
    if (rbtnFilterSpecificModel->isChecked() && cmbDispFilterNumBMs->currentIndex() >= 0)
        f.iSpecificModelBendmarkIndex = cmbDispFilterNumBMs->currentData().toInt();
    // A box that is not available keeps the filter's value: reading its blank tick would
    // make an untouched filter differ from itself.
    if (chkFilterBadData->isEnabled()) f.bViewInvalidCohorts = chkFilterBadData->isChecked();
    if (chkFilterExcludedCohorts->isEnabled()) f.bViewExcludedCohorts = chkFilterExcludedCohorts->isChecked();
    if (chkFilterInvalidModel->isEnabled()) f.bViewInvalidModels = chkFilterInvalidModel->isChecked();
    f.bViewSpecificByVars = chkFilterByVars->isChecked();
    // ShowFilter displays this box's real value even when disabled, but a disabled box is still
    // not read back.
    if (chkFilterViewMultipleCohorts->isEnabled())
        f.bViewMultipleCohortsSimultaneously = chkFilterViewMultipleCohorts->isChecked();
    // The chosen names and values are taken over together, and only when the restriction is on.
    // With the box unticked, the lists from edited stay, so switching it off does not lose them.
    if (f.bViewSpecificByVars) {
        f.lstSpecificByVarNames = scratch.lstSpecificByVarNames;
        f.lstSpecificByVarValues = scratch.lstSpecificByVarValues;
    }
    const QString t = txtTextFilter->text().trimmed();
    // The hint counts as no filter, as does text made only of blanks, which trimming reduces to an
    // empty string.
    f.sFilterText = t == QLatin1String(kSearchHint) ? std::string() : t.toStdString();
    return f;
}
