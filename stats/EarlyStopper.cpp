// EarlyStopper and EarlyStopper_File: cell decisions, range checks and building a table from rows.
#include "stats/EarlyStopper.h"

#include <cmath>
#include <limits>

#include "foundation/BmException.h"
#include "foundation/BmCallpath.h"


namespace {
// Stopping tables are turned into a dense grid of decisions, which is then read one cell at a
// time. The row constructor goes through ReadTableArray, which classifies each row and collects it
// with noteCell, and buildGrid then lays out the grid from the final maxima. After that nothing
// writes to the table. CanStop and GetProbFailToRejectNull share checkCell and the virtual
// GetDecision, so they work for any derived table. They expect the caller to ask whether a cell
// stops before asking for its probability.
const char* const kStopperClass = "EarlyStopper";
const char* const kFileClass = "EarlyStopper_File";
} // namespace

EarlyStopper::~EarlyStopper() = default;

// Both maxima are themselves valid indices, so the comparisons are strict: a table with maximum 5
// has trials 0 to 5. The limits come from the virtual getters, so each derived table is held to
// its own size.
void EarlyStopper::checkCell(int trials, int rejections) const
{
    if (trials < 0 || trials > GetMaxTrials() || rejections < 0 || rejections > GetMaxRejections()) {
        BmException::Generatef("Attempt to access element[%d][%d] in array with dimensions %d by %d.",
                               kStopperClass, trials, rejections, GetMaxTrials(), GetMaxRejections());
    }
}

bool EarlyStopper::CanStop(int trials, int rejections) const
try {
    checkCell(trials, rejections);
    // Decisions 1, 2 and 3 all stop the test; they differ only in the probability
    // GetProbFailToRejectNull reports.
    return GetDecision(trials, rejections) != 0;
} catch (BmException& e) {
    e.AddCallpath("CanStop()", kStopperClass);
    throw;
}

double EarlyStopper::GetProbFailToRejectNull(int trials, int rejections) const
try {
    checkCell(trials, rejections);
    switch (GetDecision(trials, rejections)) {
    case 1:
        return 1.0;
    case 2:
        return 0.0;
    case 3:
        // There is one probability per table, shared by every cell with decision 3.
        return GetProbability();
    default:
        BmException::Generatef("No Probability for %d rejections and %d trials.", kStopperClass, rejections,
                               trials);
    }
} catch (BmException& e) {
    e.AddCallpath("GetProbFailToRejectNull()", kStopperClass);
    throw;
}

EarlyStopper_File::EarlyStopper_File(std::span<const EarlyStopperRow> rows)
try {
    ReadTableArray(rows);
} catch (...) {
    // By the time this handler runs the members are already destroyed, so it must not touch them.
    // Catching everything also covers a failed vector allocation, which the handler in
    // ReadTableArray lets pass.
    BmRethrowWithCallpath("EarlyStopper_File(int iiArray[][3])", kFileClass, BmStdConversion::Announce);
}

EarlyStopper_File::~EarlyStopper_File() = default;

const EarlyStopper::Decision& EarlyStopper_File::GetDecision(int trials, int rejections) const
{
    // Callers come through CanStop or GetProbFailToRejectNull, which check the cell first;
    // a direct caller is held to the same bounds rather than read outside the grid.
    if (trials < 0 || trials > m_maxTrials || rejections < 0 || rejections > m_maxRejections) {
        BmException::Generatef("Attempt to access element[%d][%d] in array with dimensions %d by %d.",
                               kStopperClass, trials, rejections, m_maxTrials, m_maxRejections);
    }
    // Row-major index: with a maximum of 4 rejections a row has 5 cells, so trials 3, rejections 2
    // is element 3 * 5 + 2 = 17. The returned reference points into the grid and lives as long as
    // the table.
    return m_grid[static_cast<size_t>(trials) * static_cast<size_t>(m_maxRejections + 1) +
                  static_cast<size_t>(rejections)];
}

// Cells are collected first because the row width of the grid depends on the largest rejection
// count, which is known only after the last row.
void EarlyStopper_File::noteCell(int trials, int rejections, Decision decision, std::vector<Cell>& cells)
{
    if (trials > m_maxTrials) m_maxTrials = trials;
    if (rejections > m_maxRejections) m_maxRejections = rejections;
    cells.push_back({trials, rejections, decision});
}

void EarlyStopper_File::buildGrid(const std::vector<Cell>& cells)
{
    // Each maximum may be as large as the largest int, so adding 1 must happen in 64 bits; the
    // product is then at most 2^62 and fits.
    const int64_t cellCount = (static_cast<int64_t>(m_maxTrials) + 1) * (static_cast<int64_t>(m_maxRejections) + 1);
    // Checked before allocating. The limit also guarantees that m_maxRejections + 1, computed as
    // an int in the index below and in GetDecision, cannot overflow.
    if (cellCount > kMaxGridCells) {
        BmException::Generatef("An early stopping table of %d trials by %d rejections needs %lld cells; the "
                               "limit is %lld.",
                               kFileClass, m_maxTrials, m_maxRejections, static_cast<long long>(cellCount),
                               static_cast<long long>(kMaxGridCells));
    }
    // Cells that no row names stay 0, which means continue. Without any rows the grid is the
    // single continue cell (0, 0).
    m_grid.assign(static_cast<size_t>(cellCount), 0);
    // In row order, so that a later row naming the same cell wins.
    for (const Cell& cell : cells) {
        m_grid[static_cast<size_t>(cell.trials) * static_cast<size_t>(m_maxRejections + 1) +
               static_cast<size_t>(cell.rejections)] = cell.decision;
    }
}

void EarlyStopper_File::ReadTableArray(std::span<const EarlyStopperRow> rows)
try {
    std::vector<Cell> cells;
    cells.reserve(rows.size());
    int rowNumber = 0;
    for (const EarlyStopperRow& row : rows) {
        ++rowNumber;
        // Tested before the range checks, so the negative trials and value of a sentinel row are
        // not reported as errors. Rows after it are ignored.
        if (row.dRejections < 0) break; // the sentinel
        // Whole numbers truncated to int, as the tables store them; anything that would not
        // fit an int (or is not a number) is refused rather than converted.
        const double intLimit = static_cast<double>(std::numeric_limits<int>::max());
        // Written as a negation because a not-a-number count passes the sentinel test but fails
        // every comparison, and so is refused here.
        if (!(row.dRejections <= intLimit)) {
            BmException::Generatef("Early stopping table row %d has rejections %g; the limit is %d.", kFileClass,
                                   rowNumber, row.dRejections, std::numeric_limits<int>::max());
        }
        if (!(row.dTrials >= 0 && row.dTrials <= intLimit)) {
            BmException::Generatef("Early stopping table row %d has trials %g; trials must lie in [0, %d].",
                                   kFileClass, rowNumber, row.dTrials, std::numeric_limits<int>::max());
        }
        // Converted only after the range checks, since converting a double that does not fit an
        // int is undefined behaviour. A count of 2.9 becomes 2.
        const int rejections = static_cast<int>(row.dRejections);
        const int trials = static_cast<int>(row.dTrials);
        Decision decision = 0;
        if (row.dValue > 0.0 && row.dValue < 1.0) {
            decision = 3;
            // The last row with a value strictly between 0 and 1 sets the probability for all such
            // cells.
            m_probability = row.dValue;
        } else if (row.dValue == 0.0) {
            decision = 2;
        } else if (row.dValue == 1.0) {
            decision = 1;
        } else {
            BmException::Generatef("Early stopping table row %d has value %g; a value must be 0, 1 or lie "
                                   "strictly between 0 and 1.",
                                   kFileClass, rowNumber, row.dValue);
        }
        noteCell(trials, rejections, decision, cells);
    }
    // Must follow the loop: the index formula uses the final m_maxRejections.
    buildGrid(cells);
} catch (BmException& e) {
    e.AddCallpath("ReadTableArray()", kFileClass);
    throw;
}
