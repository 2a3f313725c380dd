// dlgPrintOptions: the print options dialog and its rules between controls.
#include "ui/output/dlgPrintOptions.h"

#include "app/bmHelpLinks.h"
#include "app/bmNumberEntry.h"
#include "app/bmRegistry.h"
#include "foundation/BmException.h"
#include "platform/Prompter.h"
#include "report/bmPrintOptions.h"
#include "session/bmSession.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Settings keys of the export section that the graph size shares.
constexpr int kUseHighResolution = 12;
constexpr int kHighResolutionWidth = 13;
constexpr int kHighResolutionHeight = 14;
constexpr int kNotSet = 99999;
constexpr int kHelpTopic = 23;

}  // namespace

dlgPrintOptions::dlgPrintOptions(bmPrintOptions* pOptions, const bmSession& session, QWidget* pParent)
    : dlgPrintOptions(pOptions, session, bmRegistry(), pParent)
{
}

dlgPrintOptions::dlgPrintOptions(bmPrintOptions* pOptions, const bmSession& session, const bmRegistry& settings,
                                 QWidget* pParent)
    : QDialog(pParent), m_pOptions(pOptions)
{
    setWindowTitle("Print Options");
    setModal(true);
    auto* cohorts = new QGroupBox("Cohorts", this);
    rbCurrentCohort = new QRadioButton("Print the Current Cohort", cohorts);
    rbAllCohorts = new QRadioButton("Print All Cohorts", cohorts);
    auto* lc = new QVBoxLayout(cohorts);
    lc->addWidget(rbCurrentCohort);
    lc->addWidget(rbAllCohorts);

    auto* models = new QGroupBox("Models", this);
    rbCurrentModel = new QRadioButton("Print the Currently Viewed Model", models);
    rbFinalModel = new QRadioButton("Print the Final Selected Model Only", models);
    rbAllModels = new QRadioButton("Print All Models", models);
    auto* lm = new QVBoxLayout(models);
    lm->addWidget(rbCurrentModel);
    lm->addWidget(rbFinalModel);
    lm->addWidget(rbAllModels);

    auto* sections = new QGroupBox("Information to Print", this);
    cbSessionParams = new QCheckBox("Session Parameters", sections);
    cbGraph = new QCheckBox("Graph", sections);
    cbData = new QCheckBox("Data", sections);
    cbModelEstimates = new QCheckBox("Model Estimates", sections);
    cbJumpModel = new QCheckBox("Jump Model", sections);
    cbTrends = new QCheckBox("Trends", sections);
    cbModelSelection = new QCheckBox("Model Selection", sections);
    cbComparison = new QCheckBox("Comparison", sections);
    btnPrintAll = new QPushButton("Print All", sections);
    auto* ls = new QGridLayout(sections);
    QCheckBox* boxes[] = {cbSessionParams, cbGraph,  cbData,           cbModelEstimates,
                          cbJumpModel,     cbTrends, cbModelSelection, cbComparison};
    for (int i = 0; i < 8; ++i) ls->addWidget(boxes[i], i % 4, i / 4);
    ls->addWidget(btnPrintAll, 4, 0, 1, 2, Qt::AlignLeft);

    gbGraphs = new QGroupBox("Graphs", this);
    cbHighResolution = new QCheckBox("&Use High Resolution Graph", gbGraphs);
    txtWidth = new QLineEdit(gbGraphs);
    txtHeight = new QLineEdit(gbGraphs);
    for (QLineEdit* e : {txtWidth, txtHeight}) {
        e->setMaxLength(5);
        bmNumberEntry::Install(e, NumberEntry::Whole);
    }
    auto* lg = new QGridLayout(gbGraphs);
    lg->addWidget(cbHighResolution, 0, 0, 1, 3);
    lg->addWidget(new QLabel("Width:", gbGraphs), 1, 0);
    lg->addWidget(txtWidth, 1, 1);
    lg->addWidget(new QLabel("Pixels", gbGraphs), 1, 2);
    lg->addWidget(new QLabel("Height:", gbGraphs), 2, 0);
    lg->addWidget(txtHeight, 2, 1);
    lg->addWidget(new QLabel("Pixels", gbGraphs), 2, 2);

    btnPrint = new QPushButton("&Print", this);
    btnCancel = new QPushButton("&Cancel", this);
    btnHelp = new QPushButton("&Help", this);
    btnPrint->setDefault(true);
    auto* lb = new QHBoxLayout();
    lb->addStretch(1);
    lb->addWidget(btnPrint);
    lb->addWidget(btnCancel);
    lb->addWidget(btnHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(cohorts, 0, 0);
    grid->addWidget(models, 0, 1);
    grid->addWidget(sections, 1, 0);
    grid->addWidget(gbGraphs, 1, 1);
    grid->addLayout(lb, 2, 0, 1, 2);

    connect(rbCurrentCohort, &QRadioButton::toggled, this, [this] { onCohortChoice(); });
    connect(rbAllCohorts, &QRadioButton::toggled, this, [this] { onCohortChoice(); });
    connect(cbGraph, &QCheckBox::toggled, gbGraphs, &QWidget::setEnabled);
    connect(cbHighResolution, &QCheckBox::toggled, this, [this](bool b) {
        txtWidth->setEnabled(b);
        txtHeight->setEnabled(b);
    });
    connect(btnPrintAll, &QPushButton::clicked, this, [this] {
        for (QCheckBox* b : {cbSessionParams, cbGraph, cbData, cbModelEstimates, cbJumpModel, cbTrends, cbModelSelection,
                             cbComparison})
            if (b->isEnabled()) b->setChecked(true);
    });
    connect(btnPrint, &QPushButton::clicked, this, &dlgPrintOptions::accept);
    connect(btnCancel, &QPushButton::clicked, this, &dlgPrintOptions::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { onHelpClick(); });
    init(session, settings);
    setAccessibilityControls();
}

void dlgPrintOptions::init(const bmSession& session, const bmRegistry& settings)
try {
    // The state the dialog opens in; the run's rules below override it.
    rbCurrentCohort->setChecked(true);
    rbFinalModel->setChecked(true);
    cbGraph->setChecked(true);
    const bool bComparison = session.GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    const bool bDelay = session.GetInt(bmSession::DELAY_SESSION) == 1 && session.GetInt(bmSession::DELAY_RUN_TYPE) == 2;
    const bool bJump = session.GetInt(bmSession::JUMP_COMP_TYPE) != 0;
    m_bSpecialRun = bComparison || bDelay || bJump;
    if (!session.GetBool(bmSession::LOG_LINEAR)) {
        cbTrends->setChecked(false);
        cbTrends->setEnabled(false);
    }
    cbComparison->setChecked(false);
    cbComparison->setEnabled(bComparison);
    if (m_bSpecialRun) {
        rbAllModels->setEnabled(false);
        rbCurrentModel->setChecked(true);
    } else {
        rbAllModels->setEnabled(true);
    }
    cbJumpModel->setEnabled(bJump);
    cbJumpModel->setChecked(bJump);
    cbHighResolution->setChecked(settings.GetSingleExportOption(kUseHighResolution, bmRegistry::kExportData) == 1);
    const int w = settings.GetSingleExportOption(kHighResolutionWidth, bmRegistry::kExportData);
    const int h = settings.GetSingleExportOption(kHighResolutionHeight, bmRegistry::kExportData);
    txtWidth->setText(QString::number(w == kNotSet ? 2100 : w));
    txtHeight->setText(QString::number(h == kNotSet ? 1500 : h));
    txtWidth->setEnabled(cbHighResolution->isChecked());
    txtHeight->setEnabled(cbHighResolution->isChecked());
    gbGraphs->setEnabled(cbGraph->isChecked());
} catch (BmException& e) {
    e.AddCallpath("Init()", "dlgPrintOptions");
    throw;
}

void dlgPrintOptions::setAccessibilityControls()
{
    txtWidth->setAccessibleName("Print Graph High Resolution Width");
    txtHeight->setAccessibleName("Print Graph High Resolution Height");
    cbHighResolution->setAccessibleName("Use High Resolution Graph");
}

void dlgPrintOptions::onCohortChoice()
{
    if (rbCurrentCohort->isChecked()) {
        rbCurrentModel->setEnabled(true);
        rbAllModels->setEnabled(!m_bSpecialRun);
    } else if (rbAllCohorts->isChecked()) {
        rbCurrentModel->setEnabled(false);
        rbAllModels->setEnabled(false);
        rbFinalModel->setChecked(true);
    }
}

void dlgPrintOptions::onHelpClick()
{
    LoadHelpPage(kHelpTopic);
}

void dlgPrintOptions::accept()
{
    const bool bAny = cbSessionParams->isChecked() || cbGraph->isChecked() || cbData->isChecked() ||
                      cbModelEstimates->isChecked() || cbJumpModel->isChecked() || cbTrends->isChecked() ||
                      cbModelSelection->isChecked() || cbComparison->isChecked();
    m_sLastWarning = bmPrintOptions::CheckDialogChoice(bAny, cbHighResolution->isChecked(), txtWidth->text().toStdString(),
                                                       txtHeight->text().toStdString());
    if (!m_sLastWarning.empty()) {
        Prompter::Current().Message("Warning", QString::fromStdString(m_sLastWarning), PromptIcon::Warning);
        return;
    }
    bmPrintOptions& o = *m_pOptions;
    o.SetCancelPrinting(false);
    o.SetPrintSessionParams(cbSessionParams->isChecked());
    o.SetCohortToPrint(rbAllCohorts->isChecked() ? bmPrintOptions::ALL_COHORTS : bmPrintOptions::CURRENT_COHORT);
    o.SetModelToPrint(rbAllModels->isChecked()      ? bmPrintOptions::ALL_MODELS
                      : rbFinalModel->isChecked()   ? bmPrintOptions::FINAL_SELECTED_MODEL
                                                    : bmPrintOptions::CURRENTLY_VIEWED_MODEL);
    o.SetPrintGraph(cbGraph->isChecked());
    o.SetPrintData(cbData->isChecked());
    o.SetPrintModelEstimates(cbModelEstimates->isChecked());
    o.SetPrintJumpModel(cbJumpModel->isChecked());
    o.SetPrintTrends(cbTrends->isChecked());
    o.SetPrintPermTests(cbModelSelection->isChecked());
    o.SetPrintComparisons(cbComparison->isChecked());
    if (cbHighResolution->isChecked())
        o.SetUseHighResolutionGraphs(bmPrintOptions::ParseGraphSide(txtWidth->text().toStdString()),
                                     bmPrintOptions::ParseGraphSide(txtHeight->text().toStdString()));
    QDialog::accept();
}

void dlgPrintOptions::reject()
{
    // Any close but Print is a Cancel: a print never starts with choices the user did not make.
    m_pOptions->SetCancelPrinting(true);
    QDialog::reject();
}
