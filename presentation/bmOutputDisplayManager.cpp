// bmOutputDisplayManager core: slot registry, text cache, number rules, sub-model addressing, the row-set rule and the multi-view loop.
#include "presentation/bmOutputDisplayManager.h"

#include "foundation/BmException.h"
#include "foundation/BmString.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"
#include "presentation/bmAAPCTools.h"
#include "presentation/detail/bmPresentationInternals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using bmPresentationDetail::ShownModel;
using bmPresentationDetail::TabCall;
using bmPresentationDetail::TextCache;

namespace {
const char* const kClass = "bmOutputDisplayManager";
// Readers that return a reference need an empty string that outlives the call, so they hand out
// this one.
const std::string kEmpty;
}  // namespace

// ---------------------------------------------------------------- small text helpers

std::string bmPresentationDetail::CountText(int n)
{
    char b[32];
    // The number is padded to 14 characters and the padding is cut off again below. At least one
    // digit is printed, so the search for a non-blank character finds one.
    std::snprintf(b, sizeof b, "%14d", n);
    std::string s = b;
    return s.substr(s.find_first_not_of(' '));
}

// The format must take exactly one int. Results longer than 63 characters are cut by snprintf().
std::string bmPresentationDetail::Printf(const char* sFormat, int a)
{
    char b[64];
    std::snprintf(b, sizeof b, sFormat, a);
    return b;
}

// The same rule for a format with exactly two ints.
std::string bmPresentationDetail::Printf(const char* sFormat, int a, int b)
{
    char s[64];
    std::snprintf(s, sizeof s, sFormat, a, b);
    return s;
}

// ---------------------------------------------------------------- text cache

void TextCache::Reset(int nGrids, int nLabels, int nPanels)
{
    // The capacities are set before the columns are made, because growColumns() sizes each new
    // column by the current row capacity.
    m_iRowCapacity = kInitialRows;
    m_iColumnCapacity = kInitialColumns;
    m_grids.assign(static_cast<size_t>(nGrids), Grid());
    for (Grid& g : m_grids) growColumns(g, kInitialColumns);
    m_labels.assign(static_cast<size_t>(nLabels), Label());
    m_panels.assign(static_cast<size_t>(nPanels), Label());
}

// Columns are only added, so texts already stored stay in place. A new column starts with empty
// cells, an empty header and as not visible.
void TextCache::growColumns(Grid& g, int nColumns)
{
    const size_t n = static_cast<size_t>(nColumns);
    if (g.cells.size() >= n) return;
    g.cells.resize(n, std::vector<std::string>(static_cast<size_t>(m_iRowCapacity)));
    g.headers.resize(n);
    g.visible.resize(n, false);
}

// This must run before a cell, header, visibility flag or row colour is written by index in the
// cache. It enlarges the storage only; the row and column counts that readers see are set by
// SetGridRowCount() and SetGridColumnCount().
void TextCache::Reserve(int iGrid, int iColumn, int iRow)
{
    // The 50 spare rows keep a table that is filled row by row from resizing at each row. If row
    // 200 does not fit, the capacity becomes 251.
    if (iRow >= m_iRowCapacity) {
        // One capacity for every grid, as the cache has one row count per slot family.
        m_iRowCapacity = iRow + 1 + 50;
        for (Grid& g : m_grids) {
            for (std::vector<std::string>& c : g.cells) c.resize(static_cast<size_t>(m_iRowCapacity));
            if (g.colours.size() < static_cast<size_t>(m_iRowCapacity)) g.colours.resize(static_cast<size_t>(m_iRowCapacity));
        }
    }
    Grid& g = m_grids[static_cast<size_t>(iGrid)];
    // The columns come after the rows, so that a column added here already has the enlarged row
    // capacity.
    if (iColumn >= static_cast<int>(g.cells.size())) growColumns(g, iColumn + 1);
    // growColumns() does not size the colours, so a grid that has not yet been reserved gets them
    // here even when the row capacity is already large enough.
    if (g.colours.size() < static_cast<size_t>(m_iRowCapacity)) g.colours.resize(static_cast<size_t>(m_iRowCapacity));
}

// A column or row outside the storage reads as empty text; the grid index is not checked. The
// returned reference holds until the cache is next grown or reset, so callers that keep the text
// need a copy.
const std::string& TextCache::Cell(int iGrid, int iColumn, int iRow) const
{
    const Grid& g = m_grids[static_cast<size_t>(iGrid)];
    if (iColumn < 0 || iRow < 0 || iColumn >= static_cast<int>(g.cells.size())) return kEmpty;
    const std::vector<std::string>& c = g.cells[static_cast<size_t>(iColumn)];
    return iRow < static_cast<int>(c.size()) ? c[static_cast<size_t>(iRow)] : kEmpty;
}

// ---------------------------------------------------------------- construction

bmOutputDisplayManager::bmOutputDisplayManager()
    : m_vGrids(enNumGridControls, nullptr), m_vLabels(enNumLabelControls, nullptr),
      m_vPanels(enNumPanelControls, nullptr),
      m_pCache(std::make_unique<TextCache>(enNumGridControls, enNumLabelControls, enNumPanelControls))
{
    Init();
}

bmOutputDisplayManager::~bmOutputDisplayManager() { Free(); }

// Brings the texts, the multi-view list and the cache back to their starting state. Registered
// slots, the server and the run flags are left as they are.
void bmOutputDisplayManager::Init()
{
    m_sCustomAgeGroupName.clear();
    m_sEmpiricalMethodText.clear();
    m_vMultiView.clear();
    m_pCache->Reset(enNumGridControls, enNumLabelControls, enNumPanelControls);
}

// The slots are forgotten, not deleted: whoever registered them owns them and must keep them alive
// until they are replaced or this runs. From then on reads and writes go to the cache.
void bmOutputDisplayManager::Free()
{
    std::fill(m_vGrids.begin(), m_vGrids.end(), nullptr);
    std::fill(m_vLabels.begin(), m_vLabels.end(), nullptr);
    std::fill(m_vPanels.begin(), m_vPanels.end(), nullptr);
    m_pClusterButton = nullptr;
}

namespace {
// The Add functions index their vectors straight after this check and count on the exception to
// stop them. Valid slots run from 0 to n - 1, so the count itself is refused.
template <typename T>
void CheckSlot(int i, int n, const char* sKind)
{
    if (i < 0 || i >= n)
        BmException::Generatef("The %s slot %d is outside the slots 0 to %d.", kClass, sKind, i, n - 1);
}
}  // namespace

// A registered grid takes over from the cache for its texts; what the cache already holds is not
// copied into it. A null pointer sends the slot back to the cache.
void bmOutputDisplayManager::AddGridControl(GridControlsInvolved eSlot, bmGridSlot* pGrid)
{
    CheckSlot<bmGridSlot>(eSlot, enNumGridControls, "grid");
    m_vGrids[static_cast<size_t>(eSlot)] = pGrid;
}

void bmOutputDisplayManager::AddLabelControl(LabelControlsInvolved eSlot, bmLabelSlot* pLabel)
{
    CheckSlot<bmLabelSlot>(eSlot, enNumLabelControls, "label");
    m_vLabels[static_cast<size_t>(eSlot)] = pLabel;
}

void bmOutputDisplayManager::AddPanelControl(PanelControlsInvolved eSlot, bmPanelSlot* pPanel)
{
    CheckSlot<bmPanelSlot>(eSlot, enNumPanelControls, "panel");
    m_vPanels[static_cast<size_t>(eSlot)] = pPanel;
}

// The run flags are taken from the session now, so a changed session needs another call. Only the
// manager's own text services receive the server here; a graph manager set with
// SetOutputGraphManager() has to be given it separately. A null server clears the flags and the
// version.
void bmOutputDisplayManager::SetCalcHandler(bmCalcHandler* pHandler)
{
    gpHandler = pHandler;
    m_OwnGraphTexts.SetCalcHandler(pHandler);
    const bmSession* s = pHandler == nullptr ? nullptr : pHandler->GetSession();
    m_bJumpRun = s != nullptr && s->GetInt(bmSession::JUMP_COMP_TYPE) != 0;
    m_bComparisonRun = s != nullptr && s->GetInt(bmSession::COMPARISON_TYPE) == bmSession::COMPARE_PAIRWISE;
    // Both settings are needed: a delay session whose run type is not 2 is treated as a run
    // without delay sub-models.
    m_bDelayRun = s != nullptr && s->GetInt(bmSession::DELAY_SESSION) == 1 && s->GetInt(bmSession::DELAY_RUN_TYPE) == 2;
    m_bVarCovErrors = s != nullptr && s->GetInt(bmSession::HETER_ERRORS) == 5;
    m_dComputingVersion = pHandler == nullptr ? 0.0 : pHandler->GetNumericData(bmCalcHandler::PROGRAM_VERSION);
}

// Null goes back to the built-in text services, so m_pGraph can be used without a null test after
// this call. The object passed in is not owned and must outlive its use.
void bmOutputDisplayManager::SetOutputGraphManager(bmGraphTextServices* pGraphManager)
{
    m_pGraph = pGraphManager == nullptr ? &m_OwnGraphTexts : pGraphManager;
}

// The entries are shown in the order in which they are added, and their row colours alternate by
// position. They stay until Init() empties the list, so a new selection has to start from an empty
// one.
void bmOutputDisplayManager::AddMultiViewCohort(int iCohort, int iBendmarks, const char* sCohortName,
                                                const char* sFullCohortName, const char* sItemName,
                                                const char* sNameWithoutBendmark, int iTrueCohortIndex,
                                                int iSubCohortOffset)
{
    m_vMultiView.emplace_back(iCohort, iBendmarks, sCohortName, sFullCohortName, sItemName, sNameWithoutBendmark,
                              iTrueCohortIndex, iSubCohortOffset);
}

// Only the remembered flags are cleared; the registered grids keep the visibility they have on
// screen.
void bmOutputDisplayManager::ClearGridVisibilityStorage()
{
    for (bool& b : m_abGridVisible) b = false;
}

// ---------------------------------------------------------------- read-back

std::string bmOutputDisplayManager::GetGridText(GridControlsInvolved eGrid, int iColumn, int iRow) const
{
    // The read-back functions ask a registered control first and use the cache otherwise, in step
    // with the setters, which write to the same place.
    if (const bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->GetCellText(iColumn, iRow);
    return m_pCache->Cell(eGrid, iColumn, iRow);
}

std::string bmOutputDisplayManager::GetGridColumnHeaderText(GridControlsInvolved eGrid, int iColumn) const
{
    if (const bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->GetColumnHeaderText(iColumn);
    const TextCache::Grid& c = m_pCache->GetGrid(eGrid);
    return iColumn >= 0 && iColumn < static_cast<int>(c.headers.size()) ? c.headers[static_cast<size_t>(iColumn)] : kEmpty;
}

int bmOutputDisplayManager::GetNumGridRows(GridControlsInvolved eGrid) const
{
    if (const bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->GetRowCount();
    // This is the count set by SetGridRowCount(), not the capacity of the storage, which is
    // usually larger.
    return m_pCache->GetGrid(eGrid).rows;
}

int bmOutputDisplayManager::GetNumGridColumns(GridControlsInvolved eGrid) const
{
    if (const bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->GetColumnCount();
    return m_pCache->GetGrid(eGrid).columns;
}

bool bmOutputDisplayManager::IsGridColumnVisible(GridControlsInvolved eGrid, int iColumn) const
{
    if (const bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->IsColumnVisible(iColumn);
    const TextCache::Grid& c = m_pCache->GetGrid(eGrid);
    return iColumn >= 0 && iColumn < static_cast<int>(c.visible.size()) && c.visible[static_cast<size_t>(iColumn)];
}

// Colours are read from the cache even when a grid is registered, which is why SetGridRowColour()
// writes them there in both cases. A row without a stored colour is white.
bmColour bmOutputDisplayManager::GetGridRowColour(GridControlsInvolved eGrid, int iRow) const
{
    const TextCache::Grid& c = m_pCache->GetGrid(eGrid);
    return iRow >= 0 && iRow < static_cast<int>(c.colours.size()) ? c.colours[static_cast<size_t>(iRow)] : bmColour::White();
}

std::string bmOutputDisplayManager::GetLabelText(LabelControlsInvolved eLabel) const
{
    if (const bmLabelSlot* l = m_vLabels[static_cast<size_t>(eLabel)]) return l->GetText();
    return m_pCache->GetLabel(eLabel).text;
}

bool bmOutputDisplayManager::IsLabelVisible(LabelControlsInvolved eLabel) const
{
    if (const bmLabelSlot* l = m_vLabels[static_cast<size_t>(eLabel)]) return l->IsVisible();
    return m_pCache->GetLabel(eLabel).visible;
}

bool bmOutputDisplayManager::IsPanelVisible(PanelControlsInvolved ePanel) const
{
    if (const bmPanelSlot* p = m_vPanels[static_cast<size_t>(ePanel)]) return p->IsVisible();
    return m_pCache->GetPanelVisible(ePanel);
}

int bmOutputDisplayManager::GetRowCapacity() const { return m_pCache->GetRowCapacity(); }

// ---------------------------------------------------------------- slot primitives

void bmOutputDisplayManager::SetGridCell(GridControlsInvolved eGrid, int iColumn, int iRow, const std::string& sText)
{
    // Negative positions are refused here because they would be turned into huge unsigned indexes
    // below.
    if (iColumn < 0 || iRow < 0)
        BmException::Generatef("The cell (%d, %d) of grid %d lies before the first column or row.", kClass, iColumn,
                               iRow, static_cast<int>(eGrid));
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->SetCellText(iColumn, iRow, sText.c_str());
    // Reserve() makes the element exist before it is indexed. Writing a cell does not raise the
    // row count, so a row has to be counted with SetGridRowCount() to be seen by readers.
    m_pCache->Reserve(eGrid, iColumn, iRow);
    m_pCache->GetGrid(eGrid).cells[static_cast<size_t>(iColumn)][static_cast<size_t>(iRow)] = sText;
}

void bmOutputDisplayManager::SetGridColumnHeader(GridControlsInvolved eGrid, int iColumn, const std::string& sText)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->SetColumnHeaderText(iColumn, sText.c_str());
    // A header needs only its column, so row 0 is enough to reserve.
    m_pCache->Reserve(eGrid, iColumn, 0);
    m_pCache->GetGrid(eGrid).headers[static_cast<size_t>(iColumn)] = sText;
}

void bmOutputDisplayManager::SetGridColumnVisible(GridControlsInvolved eGrid, int iColumn, bool bVisible)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->SetColumnVisible(iColumn, bVisible);
    m_pCache->Reserve(eGrid, iColumn, 0);
    m_pCache->GetGrid(eGrid).visible[static_cast<size_t>(iColumn)] = bVisible;
}

// In the cache, a smaller count leaves the texts of the dropped columns stored; they would show
// again if the count grew without clearing.
void bmOutputDisplayManager::SetGridColumnCount(GridControlsInvolved eGrid, int n)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->SetColumnCount(n);
    if (n > 0) m_pCache->Reserve(eGrid, n - 1, 0);
    m_pCache->GetGrid(eGrid).columns = n;
}

void bmOutputDisplayManager::SetGridRowCount(GridControlsInvolved eGrid, int n)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) return g->SetRowCount(n);
    // A count of zero or less reserves nothing, which avoids passing row -1.
    if (n > 0) m_pCache->Reserve(eGrid, 0, n - 1);
    TextCache::Grid& c = m_pCache->GetGrid(eGrid);
    // Rows that a shorter table leaves are emptied, so that a read past the rows written
    // never shows the texts of the cohort shown before.
    for (std::vector<std::string>& col : c.cells)
        for (size_t r = static_cast<size_t>(std::max(n, 0)); r < static_cast<size_t>(std::max(c.rows, 0)) && r < col.size(); ++r)
            col[r].clear();
    // The new count is stored last because the loop above needs the old one. Going from 10 rows to
    // 4 empties rows 4 to 9 in each stored column.
    c.rows = n;
}

// Unlike the text setters, this one does not return after writing to a registered grid: the cached
// copy is the one GetGridRowColour() reads.
void bmOutputDisplayManager::SetGridRowColour(GridControlsInvolved eGrid, int iRow, bmColour colour)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetRowBackColour(iRow, colour);
    m_pCache->Reserve(eGrid, 0, iRow);
    m_pCache->GetGrid(eGrid).colours[static_cast<size_t>(iRow)] = colour;
}

// Sizes are not cached. Without a registered grid this call, like the width, header height and
// position calls, has no effect.
void bmOutputDisplayManager::SetGridRowHeight(GridControlsInvolved eGrid, int iRow, int iPixels)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetRowHeight(iRow, Scaled(iPixels));
}

void bmOutputDisplayManager::SetGridRowHeader(GridControlsInvolved eGrid, int iRow, const std::string& sText)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetRowHeaderText(iRow, sText.c_str());
}

void bmOutputDisplayManager::SetGridColumnWidth(GridControlsInvolved eGrid, int iColumn, int iPixels)
{
    // Widths grow with the font and stop at 250.
    const int w = std::min(Scaled(iPixels), 250);
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetColumnWidth(iColumn, w);
}

// The height is limited but not scaled here, so the caller passes pixels that are already scaled,
// as layoutGrid() does.
void bmOutputDisplayManager::SetGridHeaderHeight(GridControlsInvolved eGrid, int iPixels)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetHeaderHeight(ClampHeaderHeight(iPixels));
}

// The flag is remembered also when no grid is registered, as the cache has no visibility for whole
// grids.
void bmOutputDisplayManager::SetGridVisible(GridControlsInvolved eGrid, bool bVisible)
{
    m_abGridVisible[eGrid] = bVisible;
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetVisible(bVisible);
}

void bmOutputDisplayManager::SetGridPosition(GridControlsInvolved eGrid, int iLeft, int iTop)
{
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetPosition(iLeft, iTop);
}

// The rows are taken to be equally high, with the last row as the measure: 5 rows of 22 pixels
// under a header of 30 give 140. Without a registered grid the height is 0.
int bmOutputDisplayManager::GetGridHeight(GridControlsInvolved eGrid) const
{
    const bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)];
    if (g == nullptr) return 0;
    const int n = g->GetRowCount();
    return (n > 0 ? g->GetRowHeight(n - 1) * n : 0) + g->GetHeaderHeight();
}

// Hidden columns add nothing, so column visibility has to be final before the width is used for a
// layout.
int bmOutputDisplayManager::GetGridWidth(GridControlsInvolved eGrid) const
{
    const bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)];
    if (g == nullptr) return 0;
    int w = 0;
    for (int c = 0; c < g->GetColumnCount(); ++c)
        if (g->IsColumnVisible(c)) w += g->GetColumnWidth(c);
    return w;
}

void bmOutputDisplayManager::SetLabelText(LabelControlsInvolved eLabel, const std::string& sText)
{
    if (bmLabelSlot* l = m_vLabels[static_cast<size_t>(eLabel)]) return l->SetText(sText.c_str());
    m_pCache->GetLabel(eLabel).text = sText;
}

void bmOutputDisplayManager::SetLabelVisible(LabelControlsInvolved eLabel, bool bVisible)
{
    if (bmLabelSlot* l = m_vLabels[static_cast<size_t>(eLabel)]) return l->SetVisible(bVisible);
    m_pCache->GetLabel(eLabel).visible = bVisible;
}

void bmOutputDisplayManager::SetLabelWidth(LabelControlsInvolved eLabel, int iPixels)
{
    if (bmLabelSlot* l = m_vLabels[static_cast<size_t>(eLabel)]) l->SetWidth(iPixels);
}

void bmOutputDisplayManager::SetPanelVisible(PanelControlsInvolved ePanel, bool bVisible)
{
    if (bmPanelSlot* p = m_vPanels[static_cast<size_t>(ePanel)]) return p->SetVisible(bVisible);
    m_pCache->PanelVisible(ePanel) = bVisible;
}

// Three blanks on each side are measured with the text and serve as the cell's margin. Without a
// measurer the width is 0, which callers must not take for a real width.
int bmOutputDisplayManager::MeasureText(const std::string& sText, bool bBold) const
{
    if (m_pMeasurer == nullptr) return 0;
    // As the window shows it: a label of any length by its first characters.
    return m_pMeasurer->MeasureTextWidth(("   " + BmShortenedText(sText) + "   ").c_str(), bBold);
}

// Setting the row count to 0 first empties the old rows while the old count is still known. Then
// the columns are counted and shown, so a tab body only has to hide the ones it does not need.
// Header texts are not cleared and have to be written again.
void bmOutputDisplayManager::clearGrid(GridControlsInvolved eGrid, int nColumns)
{
    SetGridRowCount(eGrid, 0);
    SetGridColumnCount(eGrid, nColumns);
    for (int c = 0; c < nColumns; ++c) SetGridColumnVisible(eGrid, c, true);
    if (bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)]) g->SetColumnsNotSortable();
}

// Run this after the rows and the column visibility are final, since the size is computed from
// them. Header height and column widths are set before GetGridHeight() and GetGridWidth() read
// them back, and 3 pixels are added to each side length.
void bmOutputDisplayManager::layoutGrid(GridControlsInvolved eGrid, int iHeaderHeight, int iColumnWidth)
{
    bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)];
    if (g == nullptr) return;
    SetGridHeaderHeight(eGrid, Scaled(iHeaderHeight));
    // A width of zero or less leaves the columns as they are, apart from the cohort column set
    // next.
    if (iColumnWidth > 0)
        for (int c = 0; c < g->GetColumnCount(); ++c) SetGridColumnWidth(eGrid, c, iColumnWidth);
    // This comes after the common width, which would otherwise overwrite the measured width of
    // column 0.
    setCohortColumnWidth(eGrid);
    g->SetSize(GetGridWidth(eGrid) + 3, GetGridHeight(eGrid) + 3);
    g->ClearSelection();
}

// Column 0 becomes as wide as its widest text, with the heading measured in bold, up to 250
// pixels. The result is already in measured pixels, so it goes straight to the grid and not
// through SetGridColumnWidth(), which would scale it again. The data grid is left out.
void bmOutputDisplayManager::setCohortColumnWidth(GridControlsInvolved eGrid)
{
    bmGridSlot* g = m_vGrids[static_cast<size_t>(eGrid)];
    if (g == nullptr || m_pMeasurer == nullptr || eGrid == dgvDataGrid) return;
    int w = MeasureText("Cohort", true);
    for (int r = 0; r < g->GetRowCount(); ++r) w = std::max(w, MeasureText(g->GetCellText(0, r), false));
    g->SetColumnWidth(0, std::min(w, 250));
}

// ---------------------------------------------------------------- text rules

int bmOutputDisplayManager::GetPrecision(int eOutputOption) const
{
    // Without a server numbers are shown with no decimals.
    if (gpHandler == nullptr) return 0;
    const int p = gpHandler->GetNumericDisplayOption(static_cast<OutputDisplayOptions::OutputOption>(eOutputOption));
    // A precision outside what printf can show is a damaged option; 0..15 is what the
    // options dialog offers.
    return p < 0 ? 0 : (p > 15 ? 15 : p);
}

// Each point and comma is turned into the chosen separator, so the text must hold one number
// without thousands marks: "1,234.5" would come out as "1.234.5". Without a server the separator
// is the point.
std::string bmOutputDisplayManager::ApplySeparator(std::string s) const
{
    const bool bComma =
        gpHandler != nullptr && gpHandler->GetNumericDisplayOption(OutputDisplayOptions::DECIMAL_SEPARATOR) == 1;
    for (char& c : s) {
        if (bComma && c == '.') c = ',';
        else if (!bComma && c == ',') c = '.';
    }
    return s;
}

// Digits are added until the text reads back as exactly the same double, which 17 significant
// digits ensure for finite values. 0.05 stops at one digit. For 10 the first try is "1e+01", which
// is passed over, and the second gives "10".
std::string bmOutputDisplayManager::ShortestText(double d) const
{
    char b[64];
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(b, sizeof b, "%.*g", p, d);
        // "1e+01" reads back too, but a person reads 10.
        if (std::strtod(b, nullptr) == d && (std::strchr(b, 'e') == nullptr || p == 17)) break;
    }
    // The separator is applied after the loop, because strtod() has to read the text with a
    // decimal point.
    return ApplySeparator(b);
}

namespace {
// Characters with codes below 33, blanks and control characters, are cut from both ends. The
// unsigned cast keeps bytes above 127, which would be negative as a signed char. A text of blanks
// only becomes empty.
std::string Trim33(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) < 33) ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) < 33) --b;
    return s.substr(a, b - a);
}
}  // namespace

// The width only pads the number and the padding is trimmed again: 1.5 with precision 2 and width
// 10 is printed as "      1.50" and returned as "1.50". The precision must not be negative, which
// GetPrecision() ensures for the options.
std::string bmOutputDisplayManager::FormatNumber(double d, int iPrecision, int iWidth) const
{
    BmString s;
    const std::string fmt = "%" + std::to_string(iWidth) + "." + std::to_string(iPrecision) + "f";
    s.printf(fmt.c_str(), d);
    return ApplySeparator(Trim33(s.GetCString()));
}

// The rounded text decides, not the value itself. With precision 3, 0.0002 prints as "0.000" and
// is shown as "< 0.001", while 0.0006 prints as "0.001" and stays.
std::string bmOutputDisplayManager::FormatPValue(double d, int iPrecision) const
{
    BmString s;
    const std::string fmt = "%14." + std::to_string(iPrecision) + "f";
    s.printf(fmt.c_str(), d);
    const std::string t = Trim33(s.GetCString());
    // The text is read back before the separator is applied, as strtod() would stop at a comma.
    // The comparison also catches "-0.000".
    if (std::strtod(t.c_str(), nullptr) <= 0.0) {
        std::string r = "< 0.";
        // One zero fewer than the precision is added, so that the closing 1 falls on the last
        // decimal shown.
        for (int i = 0; i + 1 < iPrecision; ++i) r += '0';
        r += '1';
        return ApplySeparator(r);
    }
    return ApplySeparator(t);
}

// The number is formatted first and that text is the key for the variable's format. The number
// itself is returned when the option is off, when the variable has no format, and when the label
// is missing or empty.
std::string bmOutputDisplayManager::FormatXValue(double d, int iPrecision, int iWidth) const
{
    std::string t = FormatNumber(d, iPrecision, iWidth);
    if (gpHandler == nullptr || !gpHandler->GetGraphDisplayOptions()->GetBool(GraphDisplayOptions::X_AXIS_VALUE_LABELS))
        return t;
    const bmVariable* v = gpHandler->GetSession()->GetBMVar(bmSession::VAR_INDEPENDENT);
    if (v == nullptr || !v->HasFormat()) return t;
    std::string key;
    for (char c : t)
        if (c != ' ') key += c;
    try {
        const BmString label = v->GetFormat()->GetDisplayLabelFromLabel(key.c_str());
        if (label.GetLength() > 0) return label.GetCString();
    } catch (BmException&) {
        // A number that is no label of the format shows as the number.
    }
    return t;
}

// A negative count asks for the best fit. Models are indexed from the session's smallest number of
// bendmarks: with a minimum of 1, 3 bendmarks are model 2. Counts below the minimum give model 0.
// The upper end is not checked here, so callers compare the index with GetNumModels() as rowSet()
// does.
int bmOutputDisplayManager::GetModelIndexFromBendmarkIndex(const bmCalcData* pData, int iBendmarks) const
{
    const int b = iBendmarks < 0 && pData != nullptr ? pData->GetBestFit() : iBendmarks;
    const int iMin = gpHandler == nullptr ? 0 : gpHandler->GetSession()->GetInt(bmSession::MIN_BENDMARKS);
    const int i = b - iMin;
    return i < 0 ? 0 : i;
}

// ---------------------------------------------------------------- tab calls

void bmOutputDisplayManager::reportError(const BmException& e)
{
    // The message is kept even without a reporter, so it can still be read after a refresh that
    // showed nothing.
    m_sLastError = e.GetErrorMessage();
    if (m_pReporter != nullptr) m_pReporter->ReportException(e);
}

// Fills call.lists with one list per stored result and derives the offset and the pair flags. The
// lists own the results, so pointers taken from them, such as those in ShownModel, are good only
// as long as the call object lives.
void bmOutputDisplayManager::loadCall(TabCall& call) const
{
    call.lists.clear();
    const int nJCR = m_pGraph->GetCohortOffsetForJCR();
    // This is the number of stored results per cohort: kind 6 with delay gives 3 x 2 = 6, a delay
    // run alone 2. The multi-view and pair branches below set it back to 1, as they load a single
    // list.
    call.nOffset = m_bJumpRun ? nJCR * (m_bDelayRun ? 2 : 1) : (m_bDelayRun ? 2 : 1);
    auto load = [&](int iResult, int iComp) {
        BmVector<bmCalcData*> v;
        gpHandler->GetCalcDataVector(iResult, iComp, &v);
        std::vector<std::unique_ptr<bmCalcData>> owned;
        // Each plain pointer goes into a unique_ptr at once, since the caller of
        // GetCalcDataVector() has to delete what it receives.
        for (bmCalcData* p : v) owned.emplace_back(p);
        call.lists.push_back(std::move(owned));
    };
    if (call.bMultiView) {
        // A multi-view entry names the stored result itself.
        call.nOffset = 1;
        load(call.iCohort, -1);
    } else if (call.iCompCohort > 0) {
        // One request returns both members of the pair and the combined result in the same list.
        load(call.iCohort, call.iCompCohort);
        call.nOffset = 1;
    } else {
        // Sub-models of a cohort lie side by side: with an offset of 2, cohort 3 loads results 6
        // and 7. Their order matches the sub-model index used by subModelText() and aiBendmarks.
        for (int k = 0; k < call.nOffset; ++k) load(call.iCohort * call.nOffset + k, -1);
    }
    // More than one element in the first list marks a pair. Relation 0 then asks for the combined
    // model rather than for the members.
    call.bPair = !call.lists.empty() && call.lists[0].size() > 1;
    call.bCombined = call.bPair && call.iCompRelation == 0;
}

// The tests go from the most special case to the plain one: jump with delay has to come before
// jump alone, or the delay part of the name would be lost. iSub must be an index of a loaded,
// non-empty list, because the last case reads its first result.
std::string bmOutputDisplayManager::subModelText(const TabCall& call, int iSub) const
{
    if (call.bMultiView) return call.sCohortName;
    if (m_bJumpRun && m_bDelayRun) return m_pGraph->GetJCRDelayNonDelayName(iSub).GetCString();
    if (m_bJumpRun) return m_pGraph->GetJCRName(iSub).GetCString();
    if (!m_sCustomAgeGroupName.empty()) return m_sCustomAgeGroupName;
    const bmCalcData* d = call.lists[static_cast<size_t>(iSub)][0].get();
    return d->GetCohortLabelLastVar(-1);
}

// Decides which models a tab shows, one ShownModel per row, with name, colour and state. An
// aiBendmarks entry below 0 means that the sub-model was not chosen. Results that cannot be used
// still get a row, marked by bUsable, so the tab can explain them.
std::vector<ShownModel> bmOutputDisplayManager::rowSet(const TabCall& call) const
{
    std::vector<ShownModel> rows;
    auto add = [&](const bmCalcData* d, int iBendmarks, const std::string& sCohort, bmColour colour, int iSub) {
        ShownModel m;
        m.pData = d;
        m.sCohort = sCohort;
        m.colour = colour;
        m.iSub = iSub;
        m.bUsable = d != nullptr && d->GetIsThisAGoodCohort();
        if (m.bUsable) {
            const int i = GetModelIndexFromBendmarkIndex(d, iBendmarks);
            // A requested number of bendmarks can exceed the models of this result. Such a row is
            // marked unusable instead of reading past the last model.
            if (i < d->GetNumModels()) {
                m.iModel = i;
                // The count is read back from the model, so a request of -1 for the best fit ends
                // up as the real number.
                m.iBendmarks = d->GetModel(i).GetNumBendmarks();
            } else {
                m.bUsable = false;
            }
        }
        // The test needs a model index, so it runs only for usable rows. A row can therefore be
        // usable and still not valid, but not the reverse.
        m.bValid = m.bUsable && !bmAAPCTools::IsMADWDModelFailedWithModelIndex(gpHandler, d, m.iModel);
        rows.push_back(m);
    };
    const bmColour colours[3] = {bmColour::White(), bmColour::PaleTurquoise(), bmColour::PaleGreen()};
    if (call.lists.empty()) return rows;
    const auto& first = call.lists[0];
    if (call.bCombined) {
        // The combined result is the last element of the pair's list and takes index 2, after the
        // members 0 and 1.
        add(first.back().get(), call.iBendmarks, "Combined", bmColour::White(), 2);
    } else if (call.bMultiView) {
        add(first[0].get(), call.iBendmarks, call.sCohortName, call.multiViewColour, 0);
    } else if (call.bPair) {
        // The first member uses its own chosen number if there is one and the general number
        // otherwise.
        const int b0 = call.aiBendmarks[0] >= 0 ? call.aiBendmarks[0] : call.iBendmarks;
        add(first[0].get(), b0, first[0]->GetCohortLabelLastVar(-1), bmColour::White(), 0);
        // The second member is shown only when it was chosen. More than two elements are needed,
        // because the last one is the combined result and must not pass for a member.
        if (call.aiBendmarks[1] >= 0 && first.size() > 2)
            add(first[1].get(), call.aiBendmarks[1], first[1]->GetCohortLabelLastVar(-1), bmColour::PaleTurquoise(), 1);
    } else if (m_bJumpRun && m_bDelayRun) {
        // n counts the rows added, not the sub-models. If sub-models 0 and 2 are chosen they come
        // out white and turquoise, so neighbouring rows keep different colours.
        int n = 0;
        for (int k = 0; k < call.nOffset && k < 6; ++k)
            if (call.aiBendmarks[k] >= 0)
                add(call.lists[static_cast<size_t>(k)][0].get(), call.aiBendmarks[k], subModelText(call, k),
                    colours[n++ % 2], k);
    } else if (m_bDelayRun) {
        // Here the colour follows the sub-model: the non-delay row is turquoise even when it is
        // the only one shown.
        for (int k = 0; k < 2; ++k)
            if (call.aiBendmarks[k] >= 0)
                add(call.lists[static_cast<size_t>(k)][0].get(), call.aiBendmarks[k], subModelText(call, k), colours[k], k);
    } else if (m_bJumpRun) {
        // With a single sub-model its row is always shown, using the general number when none was
        // chosen. With several, only the chosen ones appear.
        for (int k = 0; k < call.nOffset && k < 3; ++k)
            if (call.aiBendmarks[k] >= 0 || call.nOffset == 1)
                add(call.lists[static_cast<size_t>(k)][0].get(),
                    call.aiBendmarks[k] >= 0 ? call.aiBendmarks[k] : call.iBendmarks, subModelText(call, k),
                    colours[k], k);
    } else {
        add(first[0].get(), call.iBendmarks, subModelText(call, 0), bmColour::White(), 0);
    }
    return rows;
}

// The column is hidden only when its text would tell nothing: one cohort with no name or named
// "All", and no sub-models, pair or multi-view entries to keep apart.
bool bmOutputDisplayManager::cohortColumnHidden(const TabCall& call) const
{
    const bool bPlainName = call.sCohortName.empty() || call.sCohortName == "All";
    return bPlainName && !m_bJumpRun && !m_bDelayRun && !call.bMultiView && !call.bPair;
}

// When the empirical method is limited to the final model, only the row that shows the best-fit
// model counts. A negative model index, as for a row without a model, does not match.
bool bmOutputDisplayManager::isEmpirical(const TabCall& /*call*/, const ShownModel& m) const
{
    const bmSession* s = gpHandler->GetSession();
    if (s->GetInt(bmSession::AAPC_CI_METHOD) != bmSession::CI_EMPIRICAL_QUANTILE) return false;
    if (!s->GetBool(bmSession::EMPQ_FINAL_MODEL_ONLY)) return true;
    return m.pData != nullptr && m.iModel >= 0 && m.iModel == m.pData->GetBestFitModelIndex();
}

// The common frame of the refresh functions: it builds a TabCall with its results loaded, hands it
// to the body and reports errors instead of passing them on. In a multi-view the body runs once
// per entry, and its second argument is true for the first run only.
template <typename Body>
void bmOutputDisplayManager::runTab(const char* sName, bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                    int iCompRelation, const int aiBendmarks[6], const char* sCohortName,
                                    const char* sCompCohortName, Body body)
{
    try {
        // The test stands inside the try block, so a missing server is reported like any other
        // error.
        if (gpHandler == nullptr)
            BmException::Generate("SetCalcHandler() must be called before a tab is refreshed.", kClass);
        auto make = [&](int iC, int iB, int iComp, int iRel, const int* aiB, const std::string& sName1, bool bMV,
                        bmColour colour) {
            TabCall c;
            c.bMultiView = bMV;
            c.iCohort = iC;
            c.iBendmarks = iB;
            c.iCompCohort = iComp;
            c.iCompRelation = iRel;
            // A null array means that no sub-model was chosen. Multi-view calls rely on this, as
            // their entries carry their own number of bendmarks.
            for (int k = 0; k < 6; ++k) c.aiBendmarks[k] = aiB == nullptr ? -1 : aiB[k];
            c.sCohortName = sName1;
            c.sCompCohortName = sCompCohortName == nullptr ? "" : sCompCohortName;
            c.multiViewColour = colour;
            loadCall(c);
            return c;
        };
        // A multi-view request with an empty list is handled as a single call with the arguments
        // given.
        if (bMultiView && !m_vMultiView.empty()) {
            for (size_t e = 0; e < m_vMultiView.size(); ++e) {
                const MultiView_Cohort_Storage& mv = m_vMultiView[e];
                const std::string name = std::string(mv.gsCohortName.GetCString()) + " - " + mv.gsItemName.GetCString();
                // Each entry's results are loaded and freed within one turn of the loop, so a body
                // must copy what it shows and keep no pointers to them.
                TabCall c = make(mv.giCohortIndex, mv.giBendmarkIndex, -1, 0, nullptr, name, true,
                                 e % 2 == 0 ? bmColour::White() : bmColour::PaleTurquoise());
                // Only the first entry clears the grids; the later ones add their rows below. If
                // one entry throws, the loop ends and the rows written so far remain.
                body(c, e == 0);
            }
        } else {
            TabCall c = make(iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks,
                             sCohortName == nullptr ? "" : sCohortName, false, bmColour::White());
            body(c, true);
        }
    } catch (BmException& e) {
        e.AddCallpath(sName, kClass);
        reportError(e);
    } catch (const std::exception& e) {
        // Standard exceptions are wrapped so that the reporter receives one type. Other types are
        // not caught here.
        reportError(BmException(e, sName, kClass));
    }
}

// ---------------------------------------------------------------- refresh entry points

void bmOutputDisplayManager::RefreshDataTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                            int iCompRelation, const int aiBendmarks[6], const char* sCohortName,
                                            const char* sCompCohortName)
{
    runTab("RefreshDataTab()", bMultiView, iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks, sCohortName,
           sCompCohortName, [&](TabCall& c, bool bFirst) {
               if (bFirst) {
                   clearGrid(dgvDataGrid, enNumDataColumns);
                   hideLabels({lblDataTabBadCohortFootnote, lblDataTabFootnote, lblGroup1Label, lblGroup2Label,
                               lblGroup3Label, lblCohortWarningFootnote, lblCovidExclusionFootnote,
                               lblVarianceCovarianceMatrix});
               }
               dataBody(c);
           });
    // The custom name serves one refresh only and has to be set again before the next. As runTab()
    // catches the errors it reports, the name is also cleared after a refresh that failed with one
    // of them.
    m_sCustomAgeGroupName.clear();
}

bool bmOutputDisplayManager::RefreshModelTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                             int iCompRelation, const int aiBendmarks[6], const char* sCohortName,
                                             const char* sCompCohortName, int /*iTabWidth*/)
{
    bool bMissing = false;
    // The flag is on only while the bodies of this tab run and is taken back below, after a
    // reported error as well.
    m_bWidthAdjusted = true;
    runTab("RefreshModelTab()", bMultiView, iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks, sCohortName,
           sCompCohortName, [&](TabCall& c, bool bFirst) {
               if (bFirst) {
                   clearGrid(dgvMEModelStatGrid, 8);
                   clearGrid(dgvMEEstimatedBendmarksGrid, 5);
                   clearGrid(dgvMECoeffsStdParamsGrid, 6);
                   clearGrid(dgvMECoeffsGenParamsGrid, 6);
                   clearGrid(dgvMECovarGrid, 2);
                   clearGrid(dgvMECorrGrid, 2);
                   hideLabels({lblModelEstimatesNote, lblMEModelStatGridTitle, lblMEEstimatedBendmarksTitle,
                               lblMECoeffsTitle, lblMECoeffsStdParamsTitle, lblMECoeffsGenParamsTitle, lblMECorrTitle,
                               lblMECovarTitle, lblMECoeffsGenFooter1});
               }
               // All entries of a multi-view share the one flag that is returned at the end.
               modelBody(c, &bMissing);
           });
    m_bWidthAdjusted = false;
    m_sCustomAgeGroupName.clear();
    return bMissing;
}

void bmOutputDisplayManager::RefreshTrendsTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                              int iCompRelation, const int aiBendmarks[6], const char* sCohortName,
                                              const char* sCompCohortName, int /*iTabWidth*/, bool* pAPCMissing,
                                              bool* pAAPCMissing, int /*iComparisonOwnCohort*/)
{
    // The results are gathered in local flags first, so the bodies always get valid pointers
    // although the caller may pass null for either output.
    bool bAPC = false, bAAPC = false;
    runTab("RefreshTrendsTab()", bMultiView, iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks, sCohortName,
           sCompCohortName, [&](TabCall& c, bool bFirst) {
               if (bFirst) {
                   for (GridControlsInvolved g :
                        {dgvTrdEstimatedBendmarksGrid, dgvTrdAPCGrid, dgvTrdAAPCGrid, dgvTrdAAPCCompGrid})
                       clearGrid(g, 9);
                   hideLabels({lblTrendsTabNote, lblTrdEstimatedBendmarksTitle, lblTrdAPCTitle, lblTrdAPCFootnote,
                               lblTrdAAPCTitle, lblTrdAAPCFootnote, lblAAPCFootnoteHelp, lblTrdAAPCCompTitle,
                               lblTrdAAPCCompFootnote, lblAPCFootnoteHelp});
               }
               trendsBody(c, &bAPC, &bAAPC);
           });
    // After an error that runTab() reported, the caller receives the flags as they stood at that
    // point, so false does not prove that the tab was filled.
    if (pAPCMissing != nullptr) *pAPCMissing = bAPC;
    if (pAAPCMissing != nullptr) *pAAPCMissing = bAAPC;
    m_sCustomAgeGroupName.clear();
}

bool bmOutputDisplayManager::RefreshBestFitTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                               int iCompRelation, const int aiBendmarks[6], const char* sCohortName,
                                               const char* sCompCohortName, int /*iTabWidth*/)
{
    bool bFailed = false;
    runTab("RefreshBestFitTab()", bMultiView, iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks, sCohortName,
           sCompCohortName, [&](TabCall& c, bool bFirst) {
               if (bFirst) {
                   clearGrid(dgvModelSelectedGrid, 2);
                   clearGrid(dgvPermTestGrid, 9);
                   clearGrid(dgvBICGrid, 11);
                   clearGrid(dgvSelectionResultsGrid, 9);
                   clearGrid(dgvMADWDGrid, 8);
                   hideLabels({lblPermutationTabNote, lblPermTabFinalSelectedModel, lblBestFitFootnote1,
                               lblBestFitFootnote2, lblPermTestTitle, lblBICTitle, lblModelSelectionMethodTitle,
                               lblSelectionResultsTitle, lblMADWDTitle});
               }
               // The flag belongs to the function and not to the call object, so it outlives the
               // bodies and covers a whole multi-view.
               bestFitBody(c, &bFailed);
           });
    m_sCustomAgeGroupName.clear();
    return bFailed;
}

void bmOutputDisplayManager::RefreshComparisonTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                                  int iCompRelation, const int aiBendmarks[6], const char* sCohortName,
                                                  const char* sCompCohortName, int /*iTabWidth*/)
{
    runTab("RefreshComparisonTab()", bMultiView, iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks,
           sCohortName, sCompCohortName, [&](TabCall& c, bool bFirst) {
               if (bFirst) {
                   clearGrid(dgvComparisonTestGrid, 6);
                   hideLabels({lblComparisonTestGrid, lblComparisonTestGridFootnote, lblComparisonTabNote});
               }
               comparisonBody(c);
           });
    m_sCustomAgeGroupName.clear();
}

void bmOutputDisplayManager::RefreshCrossClusterTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                                    int iCompRelation, const int aiBendmarks[6],
                                                    const char* sCohortName, const char* sCompCohortName,
                                                    int /*iTabWidth*/)
{
    runTab("RefreshCrossClusterTab()", bMultiView, iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks,
           sCohortName, sCompCohortName, [&](TabCall& c, bool bFirst) {
               // These grids are cleared, but no labels are hidden here, unlike on the other tabs.
               if (bFirst) {
                   clearGrid(dgvInitialCompressionGrid, 4);
                   clearGrid(dgvClusterSummary, 4);
                   clearGrid(dgbBestClusters, 1);
                   clearGrid(dgvClusterMADWD1, 1);
                   clearGrid(dgvClusterMADWD2, 4);
                   clearGrid(dgvClusters1, 2);
                   clearGrid(dgvClusters2, 4);
               }
               crossClusterBody(c);
           });
    m_sCustomAgeGroupName.clear();
}

bool bmOutputDisplayManager::RefreshJumpTab(bool bMultiView, int iCohort, int iBendmarks, int iCompCohort,
                                            int iCompRelation, const int aiBendmarks[6], const char* sCohortName,
                                            const char* sCompCohortName, int /*iTabWidth*/)
{
    bool bMissing = false;
    runTab("RefreshJumpTab()", bMultiView, iCohort, iBendmarks, iCompCohort, iCompRelation, aiBendmarks, sCohortName,
           sCompCohortName, [&](TabCall& c, bool bFirst) {
               if (bFirst) {
                   clearGrid(dgvMEJumpGrid, 8);
                   clearGrid(dgvMECompRatioGrid, 8);
                   hideLabels({lblMEJumpGridTitle, lblMEJumpModelFootnote1, lblMECompRatioTitle, lblMECompRatioFootnote3});
               }
               jumpBody(c, &bMissing);
           });
    m_sCustomAgeGroupName.clear();
    return bMissing;
}

// The text is emptied as well as hidden, so that a label made visible later without a new text
// does not show that of an earlier cohort.
void bmOutputDisplayManager::hideLabels(std::initializer_list<LabelControlsInvolved> labels)
{
    for (LabelControlsInvolved l : labels) {
        SetLabelText(l, "");
        SetLabelVisible(l, false);
    }
}

// Compares the texts of column 0 exactly, row by row, so it finds a cohort only after appendRow()
// or SetGridCell() has written its name.
bool bmOutputDisplayManager::cohortListed(GridControlsInvolved eGrid, const std::string& sCohort) const
{
    for (int r = 0; r < GetNumGridRows(eGrid); ++r)
        if (GetGridText(eGrid, 0, r) == sCohort) return true;
    return false;
}

// The old row count is the index of the new row: with 3 rows present, row 3 is added and returned.
// The count is raised before the colour and name are written, and the caller fills the columns
// from 1 on.
int bmOutputDisplayManager::appendRow(GridControlsInvolved eGrid, const ShownModel& m)
{
    const int r = GetNumGridRows(eGrid);
    SetGridRowCount(eGrid, r + 1);
    SetGridRowColour(eGrid, r, m.colour);
    SetGridCell(eGrid, 0, r, m.sCohort);
    return r;
}

// One usable row is enough to return false and change nothing. Otherwise, and also for an empty
// row set, the given grids are hidden and the result is true, which tells the caller that there is
// no model to show.
bool bmOutputDisplayManager::showUnusableNote(const TabCall& call, const std::vector<ShownModel>& rows,
                                              LabelControlsInvolved eNote,
                                              std::initializer_list<GridControlsInvolved> grids, bool bShowNote)
{
    for (const ShownModel& m : rows)
        if (m.bUsable) return false;
    if (bShowNote) {
        // The reason is taken from the first row, or from the call's primary result when there are
        // no rows. Without either, the note is shown with empty text.
        const bmCalcData* d = rows.empty() ? call.Primary() : rows.front().pData;
        SetLabelText(eNote, d == nullptr ? "" : d->GetCohortBadDescription());
        SetLabelVisible(eNote, true);
    }
    // The grids are hidden whether or not the note is wanted; bShowNote governs only the label.
    for (GridControlsInvolved g : grids) SetGridVisible(g, false);
    return true;
}
