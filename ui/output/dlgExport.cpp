// dlgExport: the "Export" dialog's controls; every rule lives in bmExportDialogState.
#include "ui/output/dlgExport.h"

#include "app/bmErrorDisplay.h"
#include "app/bmHelpLinks.h"
#include "app/bmNumberEntry.h"
#include "app/bmRegistry.h"
#include "app/bmScreenFit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

using B = bmExportDialogState;
using O = DataExportOptions;

// Builds the export dialog and keeps its controls in step with one bmExportDialogState, which
// holds the choices and decides what is ticked and enabled. The constructor creates the state,
// build() creates and connects the controls, and load() then copies the state into them. After
// that a tick, radio or image format change goes from the control to a state setter and back
// through load(), so one change can alter other controls. While load() runs, m_bLoading stops the
// signals it causes from writing to the state. OK goes through accept(), which closes the dialog
// only when the state agrees.
int bmRegistryExportSettings::GetSingleExportOption(int index, const char* sectionName) const
{
    return m_registry.GetSingleExportOption(index, sectionName);
}

void bmRegistryExportSettings::SetSingleExportOption(int index, int value, const char* sectionName)
{
    m_registry.SetSingleExportOption(index, value, sectionName);
}

namespace {

// A group of radio buttons in a group box; the button ids are the option values.
QGroupBox* radioGroup(QWidget* pParent, const QString& title, const QStringList& captions, QButtonGroup*& pGroup)
{
    auto* box = new QGroupBox(title, pParent);
    auto* layout = new QVBoxLayout(box);
    // The box is the parent of both the button group and the buttons, so deleting the box deletes
    // them too. The caller gets the group through the reference parameter.
    pGroup = new QButtonGroup(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto* r = new QRadioButton(captions[i], box);
        // The position in captions becomes the id, and the handlers in build() cast that id
        // straight to an enum. Caption order must therefore follow the enum's values: for the
        // field delimiter, Tab is 0, Comma 1 and Semi-Colon 2.
        pGroup->addButton(r, i);
        layout->addWidget(r);
    }
    return box;
}

}  // namespace

// The state is made in the initialiser list because build() already asks it for captions, and
// build() must come before load(), which dereferences the controls.
dlgExport::dlgExport(const bmExportDialogInput& input, double dFontFactor, bmExportSettingsStore* pStore,
                     QWidget* pParent)
    : QDialog(pParent), m_pState(std::make_unique<B>(input, pStore))
{
    setWindowTitle(QStringLiteral("Export"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    build();
    load();
    // The hint is taken after load(), since load() sets texts that can change the width the layout
    // asks for.
    QSize wanted = sizeHint();
    // A factor of zero, below zero or exactly 1.0 leaves the hint alone. Otherwise both sides are
    // scaled and cut to whole pixels: 401 x 300 at 1.5 gives 601 x 450.
    if (dFontFactor > 0.0 && dFontFactor != 1.0)
        wanted = QSize(static_cast<int>(wanted.width() * dFontFactor), static_cast<int>(wanted.height() * dFontFactor));
    bmScreenFit::Fit(this, wanted);
    // Freezes whatever size the fit produced, so the user cannot resize the dialog; this has to
    // follow Fit().
    setFixedSize(size());
}

dlgExport::~dlgExport() = default;

// Returns null when no button has the id i, because button() then gives null and qobject_cast
// passes null through.
QRadioButton* dlgExport::ModelsRadio(int i) const { return qobject_cast<QRadioButton*>(m_models->button(i)); }
QRadioButton* dlgExport::FieldDelimiterRadio(int i) const { return qobject_cast<QRadioButton*>(m_field->button(i)); }

void dlgExport::build()
{
    // The options scroll where the screen is smaller than the dialog; the buttons stay below them.
    auto* outer = new QVBoxLayout(this);
    // The body starts without a parent and is handed to ScrollingBody() near the end. Controls
    // created with the dialog as parent move under the body once their layout is attached to it,
    // so they scroll with it.
    auto* body = new QWidget;
    auto* top = new QVBoxLayout(body);
    top->setContentsMargins(0, 0, 0, 0);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Export Filename"), this));
    m_edtExportFileName = new QLineEdit(this);
    m_edtExportFileName->setAccessibleName(QStringLiteral("Export file name"));
    m_edtExportFileName->setAccessibleDescription(QStringLiteral("Export file name"));
    m_edtExportFileName->setMinimumWidth(360);
    nameRow->addWidget(m_edtExportFileName, 1);
    m_btnBrowse = new QPushButton(QStringLiteral("&Browse"), this);
    nameRow->addWidget(m_btnBrowse);
    top->addLayout(nameRow);

    auto* columns = new QHBoxLayout;
    auto* sections = new QGroupBox(QStringLiteral("Sections to Export"), this);
    auto* grid = new QGridLayout(sections);
    m_chkExportAll = new QCheckBox(QStringLiteral("Export All"), sections);
    grid->addWidget(m_chkExportAll, 0, 0);
    // The table order is the row order on screen. load() dereferences m_boxes for each value below
    // NUM_BOXES, so a new Box value needs an entry here or its pointer stays null.
    const std::pair<B::Box, QString> boxes[] = {
        {B::BOX_DATA, QStringLiteral("*.Export.Data.txt")},
        {B::BOX_MODEL_ESTIMATES, QStringLiteral("*.Export.Model.Estimates.txt")},
        {B::BOX_APC, m_pState->APCCaption()},
        {B::BOX_AAPC, m_pState->AAPCCaption()},
        {B::BOX_MODEL_SELECTION, QStringLiteral("*.Export.Model.Selection.txt")},
        {B::BOX_COMPARISON, QStringLiteral("*.Export.Comparison.txt")},
        {B::BOX_JUMP_MODEL, QStringLiteral("*.Export.Jump.Model.txt")},
        {B::BOX_SELECTION_RESULTS, QStringLiteral("*.Export.Selection.Results.txt")},
        {B::BOX_FINAL_SELECTED_MODEL, QStringLiteral("*.Export.Final.Selected.Model.txt")},
        {B::BOX_MADWD_RESULTS, QStringLiteral("*.Export.MADWD.Results.txt")},
        {B::BOX_GRAPH, QStringLiteral("*.Export.Graph.bmp")},
    };
    // Row 0 is taken by "Export All", so the eleven boxes fill rows 1 to 11.
    int row = 1;
    for (const auto& [box, caption] : boxes) {
        m_boxes[box] = new QCheckBox(caption, sections);
        grid->addWidget(m_boxes[box], row++, 0);
        // The box is copied into the lambda under its own name, since a structured binding cannot
        // be captured portably and the handler runs long after the loop has ended.
        connect(m_boxes[box], &QCheckBox::toggled, this, [this, b = box](bool bOn) {
            if (m_bLoading) return;
            m_pState->SetTicked(b, bOn);
            load();
        });
    }
    m_cmbGraphExt = new QComboBox(sections);
    for (const char* ext : B::GraphExtensions()) m_cmbGraphExt->addItem(QString::fromLatin1(ext));
    // After the loop row is 12, so row - 1 is 11, the row of the graph box. The format list stands
    // beside it only while BOX_GRAPH is the last entry of the table.
    grid->addWidget(m_cmbGraphExt, row - 1, 1);
    columns->addWidget(sections);

    auto* middle = new QVBoxLayout;
    m_grpModels = radioGroup(this, QStringLiteral("Export Models"), {QStringLiteral("All"), QStringLiteral("Final Selected")},
                             m_models);
    {
        // The second line of the "Final Selected" caption, under its text.
        auto* second = new QLabel(QStringLiteral("Model Only"), m_grpModels);
        second->setIndent(22);
        // The cast holds because radioGroup() gives each box a QVBoxLayout; changing the layout
        // there would break this line and the one for the graphs group.
        auto* layout = static_cast<QVBoxLayout*>(m_grpModels->layout());
        layout->setSpacing(2);
        layout->addWidget(second);
    }
    m_grpByVars = radioGroup(this, QStringLiteral("Output By-Variables As"),
                             {QStringLiteral("Numeric Representation"), QStringLiteral("Labels Enclosed in Quotes"),
                              QStringLiteral("Labels Without Quotes")},
                             m_byVars);
    m_grpMissing = radioGroup(this, QStringLiteral("Missing Characters"),
                              {QStringLiteral("Space"), QStringLiteral("Period"), QStringLiteral("NA")}, m_missing);
    for (QGroupBox* g : {m_grpModels, m_grpByVars, m_grpMissing}) middle->addWidget(g);
    columns->addLayout(middle);

    auto* right = new QVBoxLayout;
    m_grpLine = radioGroup(this, QStringLiteral("Line Delimiter"),
                           {QStringLiteral("DOS/Windows (CR/LF)"), QStringLiteral("UNIX (LF)")}, m_line);
    m_grpField = radioGroup(this, QStringLiteral("Field Delimiter"),
                            {QStringLiteral("Tab"), QStringLiteral("Comma"), QStringLiteral("Semi-Colon")}, m_field);
    right->addWidget(m_grpLine);
    right->addWidget(m_grpField);
    m_grpGraphs = radioGroup(this, QStringLiteral("Graphs"),
                             {QStringLiteral("Displayed Graph"), QStringLiteral("Final Selected Model Only"),
                              QStringLiteral("All Graphs")},
                             m_graphs);
    auto* graphsLayout = static_cast<QVBoxLayout*>(m_grpGraphs->layout());
    // The check box and the size fields are children of the graphs box, so disabling that box in
    // load() disables them as well.
    m_chkUseHighRes = new QCheckBox(QStringLiteral("&Use High Resolution Graph"), m_grpGraphs);
    graphsLayout->addWidget(m_chkUseHighRes);
    auto* size = new QGridLayout;
    m_edtWidth = new QLineEdit(m_grpGraphs);
    m_edtHeight = new QLineEdit(m_grpGraphs);
    int r = 0;
    for (auto [label, edit] : {std::pair{QStringLiteral("Width:"), m_edtWidth}, std::pair{QStringLiteral("Height:"), m_edtHeight}}) {
        edit->setMaxLength(5);
        edit->setMaximumWidth(70);
        // Both size fields get the same whole-number entry rule; the text itself goes to the state
        // as typed.
        bmNumberEntry::Install(edit, NumberEntry::Whole);
        size->addWidget(new QLabel(label, m_grpGraphs), r, 0);
        size->addWidget(edit, r, 1);
        size->addWidget(new QLabel(QStringLiteral("Pixels"), m_grpGraphs), r, 2);
        ++r;
    }
    graphsLayout->addLayout(size);
    right->addWidget(m_grpGraphs);
    columns->addLayout(right);
    top->addLayout(columns);

    auto* flags = new QGridLayout;
    m_chkRemoveBendmarkFlags = new QCheckBox(QStringLiteral("Remove Flags Marking the Bendmarks"), this);
    m_chkRemoveBestModelFlags = new QCheckBox(QStringLiteral("Remove Flags Marking the Best Models"), this);
    m_chkSameColumn = new QCheckBox(QStringLiteral("Output All Models in the Same Column"), this);
    m_chkByGroupHeaders = new QCheckBox(QStringLiteral("Output Variable Names Before Each By-Group"), this);
    flags->addWidget(m_chkRemoveBendmarkFlags, 0, 0);
    flags->addWidget(m_chkRemoveBestModelFlags, 0, 1);
    flags->addWidget(m_chkSameColumn, 1, 0);
    flags->addWidget(m_chkByGroupHeaders, 1, 1);
    top->addLayout(flags);

    auto* buttons = new QHBoxLayout;
    m_btnSetDefaults = new QPushButton(QStringLiteral("&Set As Default"), this);
    m_btnLoadDefaults = new QPushButton(QStringLiteral("&Load Defaults"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Makes Enter press OK.
    ok->setDefault(true);
    buttons->addWidget(m_btnSetDefaults);
    buttons->addWidget(m_btnLoadDefaults);
    buttons->addStretch(1);
    buttons->addWidget(help);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The stretch of 1 gives spare height to the scrolling part, while the button row keeps its
    // own height.
    outer->addWidget(bmScreenFit::ScrollingBody(body, this), 1);
    outer->addLayout(buttons);

    // Controls -> rules; each change is shown again from the rules.
    auto changed = [this](auto apply) {
        // Wraps a setter call into a slot: it does nothing during load(), otherwise it applies the
        // change and redraws from the state. apply is captured by value, because the slot outlives
        // the call that made it. The argument pack lets one wrapper serve both toggled(bool) and
        // idClicked(int).
        return [this, apply](auto... args) {
            if (m_bLoading) return;
            apply(args...);
            load();
        };
    };
    // toggled also fires when load() calls setChecked(), so the guard inside changed() is what
    // prevents a loop of load() calls here.
    connect(m_chkExportAll, &QCheckBox::toggled, this, changed([this](bool b) { m_pState->SetExportAll(b); }));
    // idClicked reports clicks and not setChecked(), so load() can select a button without coming
    // back here.
    connect(m_models, &QButtonGroup::idClicked, this,
            changed([this](int id) { m_pState->SetModels(static_cast<O::Models>(id)); }));
    connect(m_byVars, &QButtonGroup::idClicked, this,
            changed([this](int id) { m_pState->SetByVarFormat(static_cast<O::ByVarFormat>(id)); }));
    connect(m_missing, &QButtonGroup::idClicked, this,
            changed([this](int id) { m_pState->SetMissingString(static_cast<O::MissingString>(id)); }));
    connect(m_line, &QButtonGroup::idClicked, this,
            changed([this](int id) { m_pState->SetLineDelimiter(static_cast<O::LineDelimiter>(id)); }));
    connect(m_field, &QButtonGroup::idClicked, this,
            changed([this](int id) { m_pState->SetFieldDelimiter(static_cast<O::FieldDelimiter>(id)); }));
    connect(m_graphs, &QButtonGroup::idClicked, this,
            changed([this](int id) { m_pState->SetGraphExportOptions(static_cast<O::GraphExportOptions>(id)); }));
    connect(m_chkRemoveBendmarkFlags, &QCheckBox::toggled, this,
            changed([this](bool b) { m_pState->SetRemoveBendmarkFlags(b); }));
    connect(m_chkRemoveBestModelFlags, &QCheckBox::toggled, this,
            changed([this](bool b) { m_pState->SetRemoveBestModelFlags(b); }));
    connect(m_chkSameColumn, &QCheckBox::toggled, this, changed([this](bool b) { m_pState->SetAllModelsSameColumn(b); }));
    connect(m_chkByGroupHeaders, &QCheckBox::toggled, this, changed([this](bool b) { m_pState->SetByGroupHeaders(b); }));
    connect(m_chkUseHighRes, &QCheckBox::toggled, this, changed([this](bool b) { m_pState->SetUseHighResolution(b); }));
    // textEdited fires for typing but not for setText(), so these three handlers need no
    // m_bLoading check. They also skip load(), which would rewrite the size fields and move the
    // cursor while the user types.
    connect(m_edtWidth, &QLineEdit::textEdited, this, [this](const QString& s) { m_pState->SetHighResolutionWidth(s); });
    connect(m_edtHeight, &QLineEdit::textEdited, this, [this](const QString& s) { m_pState->SetHighResolutionHeight(s); });
    connect(m_edtExportFileName, &QLineEdit::textEdited, this, [this](const QString& s) { m_pState->SetBaseName(s); });
    connect(m_cmbGraphExt, &QComboBox::currentTextChanged, this, [this](const QString& s) {
        // setCurrentText() in load() raises this signal too when the text changes, so the guard is
        // needed here.
        if (m_bLoading) return;
        m_pState->SetGraphExtension(s);
        load();
    });
    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { onBrowse(); });
    connect(m_btnSetDefaults, &QPushButton::clicked, this, [this] {
        try {
            m_pState->SetDefaults();
        } catch (BmException& e) {
            DisplayBasisException(e);
        }
        // Runs after a failure as well, so the controls show whatever the state now holds.
        load();
    });
    connect(m_btnLoadDefaults, &QPushButton::clicked, this, [this] {
        m_pState->LoadDefaults();
        load();
    });
    // The Help button opens the help page and then closes the dialog as Cancel does. F1 and the
    // title bar button call onHelp() alone and leave it open.
    connect(help, &QPushButton::clicked, this, [this] {
        onHelp();
        reject();
    });
    connect(ok, &QPushButton::clicked, this, &dlgExport::accept);
    connect(cancel, &QPushButton::clicked, this, &dlgExport::reject);
}

void dlgExport::load()
{
    // The earlier value is put back at the end instead of plain false, so a nested call would not
    // lift the guard of the call around it.
    const bool bWasLoading = m_bLoading;
    m_bLoading = true;
    const B& s = *m_pState;
    for (int b = 0; b < B::NUM_BOXES; ++b) {
        m_boxes[b]->setChecked(s.IsTicked(static_cast<B::Box>(b)));
        m_boxes[b]->setEnabled(s.IsEnabled(static_cast<B::Box>(b)));
    }
    m_chkExportAll->setChecked(s.ExportAll());
    // Setting the text moves the cursor to its end, so an unchanged name is left untouched.
    if (m_edtExportFileName->text() != s.BaseName()) m_edtExportFileName->setText(s.BaseName());
    // The list is not editable, so a format that is not among its items leaves the selection as it
    // was.
    m_cmbGraphExt->setCurrentText(s.GraphExtension());
    // The graph's file name as it will be written: with the chosen image format.
    m_boxes[B::BOX_GRAPH]->setText(QStringLiteral("*.Export.Graph") + s.GraphExtension());
    // button() returns null for an unknown id, so each of these six state values must be one of
    // the ids given out by radioGroup(), such as 0 or 1 for the models.
    m_models->button(s.Models())->setChecked(true);
    m_byVars->button(s.ByVarFormat())->setChecked(true);
    m_missing->button(s.MissingString())->setChecked(true);
    m_line->button(s.LineDelimiter())->setChecked(true);
    m_field->button(s.FieldDelimiter())->setChecked(true);
    m_graphs->button(s.GraphExportOptions())->setChecked(true);
    // A button disabled by itself stays disabled when its group box is enabled again, so this
    // setting survives the group's setEnabled() further down. The size fields rely on the same Qt
    // rule.
    m_graphs->button(O::GRAPH_ALL)->setEnabled(s.AllGraphsEnabled());
    m_chkRemoveBendmarkFlags->setChecked(s.RemoveBendmarkFlags());
    m_chkRemoveBestModelFlags->setChecked(s.RemoveBestModelFlags());
    m_chkSameColumn->setChecked(s.AllModelsSameColumn());
    m_chkByGroupHeaders->setChecked(s.ByGroupHeaders());
    m_chkUseHighRes->setChecked(s.UseHighResolution());
    m_edtWidth->setText(s.HighResolutionWidth());
    m_edtHeight->setText(s.HighResolutionHeight());

    m_grpGraphs->setEnabled(s.GraphsGroupEnabled());
    // By-variable format and both delimiters share one condition, while models, missing characters
    // and three of the flags follow another; the same-column flag has a condition of its own.
    for (QGroupBox* g : {m_grpByVars, m_grpLine, m_grpField}) g->setEnabled(s.FormatGroupsEnabled());
    for (QGroupBox* g : {m_grpModels, m_grpMissing}) g->setEnabled(s.ModelGroupsEnabled());
    for (QCheckBox* c : {m_chkRemoveBendmarkFlags, m_chkRemoveBestModelFlags, m_chkByGroupHeaders})
        c->setEnabled(s.ModelGroupsEnabled());
    m_chkSameColumn->setEnabled(s.SameColumnEnabled());
    m_edtWidth->setEnabled(s.SizeBoxesEnabled());
    m_edtHeight->setEnabled(s.SizeBoxesEnabled());
    m_btnSetDefaults->setEnabled(s.DefaultButtonsEnabled());
    m_btnLoadDefaults->setEnabled(s.DefaultButtonsEnabled());
    m_bLoading = bWasLoading;
}

void dlgExport::onBrowse()
{
    try {
        // Takes the name from the field again because a text set by code, for example through
        // FileNameBox(), raises no textEdited and would not have reached the state.
        m_pState->SetBaseName(m_edtExportFileName->text());
        m_pState->Browse();
    } catch (BmException& e) {
        e.AddCallpath("OnBrowseClick()", "dlgExport");
        DisplayBasisException(e);
    }
    // Shows the name the state holds after browsing, including when Browse() threw and the message
    // has been displayed.
    load();
}

void dlgExport::onHelp()
{
    // Errors are shown and not passed on, so a help page that cannot be opened does not disturb
    // the dialog or its choices.
    try {
        LoadHelpPage(kHelpTopic);
    } catch (BmException& e) {
        e.AddCallpath("OnHelpClick()", "dlgExport");
        DisplayBasisException(e);
    }
}

void dlgExport::accept()
{
    try {
        // The field's text is copied before Ok() so that the checks see the name on screen, even
        // if it was set by code.
        m_pState->SetBaseName(m_edtExportFileName->text());
        // On false the dialog stays open. No message is shown here, unlike the exception path
        // below, which displays the error first and then also stays open.
        if (!m_pState->Ok()) return;
    } catch (BmException& e) {
        e.AddCallpath("btnOk_Click()", "dlgExport");
        DisplayBasisException(e);
        return;
    }
    // Reached only after Ok() returned true; the base class closes the dialog with the Accepted
    // result.
    QDialog::accept();
}

void dlgExport::keyPressEvent(QKeyEvent* pEvent)
{
    // F1 is consumed here, and other keys go to QDialog, which handles Enter and Escape.
    if (pEvent->key() == Qt::Key_F1) {
        onHelp();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

bool dlgExport::event(QEvent* pEvent)
{
    // The title bar's help button.
    if (pEvent->type() == QEvent::EnterWhatsThisMode) {
        onHelp();
        // Returning true marks the event as handled, so QDialog does not see it.
        return true;
    }
    return QDialog::event(pEvent);
}
