// EarlyStopper and EarlyStopper_File: the stopping tables of permutation tests and their decisions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/BmString.h"

// One row of a stopping table: rejections, trials, value. Rejections and trials are whole
// numbers held as doubles; a negative rejection count is the sentinel that ends a table.
struct EarlyStopperRow {
    double dRejections;
    double dTrials;
    double dValue;
};

// A grid of decisions indexed by [trials][rejections]. Tables never change once built, so
// any number of threads may ask the same table at once without a lock.
class EarlyStopper {
public:
    // 0 continue; 1 stop, probability 1; 2 stop, probability 0; 3 stop, the table's probability.
    using Decision = int8_t;

    virtual const Decision& GetDecision(int trials, int rejections) const = 0;
    virtual double GetProbability() const = 0;
    virtual ~EarlyStopper();
    virtual int GetMaxRejections() const = 0;
    virtual int GetMaxTrials() const = 0;

    // True when the cell of (trials, rejections) stops the test; a cell outside the table is
    // an error.
    bool CanStop(int trials, int rejections) const;
    // The probability of failing to reject the null hypothesis at a stopping cell; a
    // continue cell has none and is an error.
    double GetProbFailToRejectNull(int trials, int rejections) const;

private:
    void checkCell(int trials, int rejections) const;
};

class EarlyStopper_File : public EarlyStopper {
public:
    // Reads rows up to the sentinel (or the end of the span).
    explicit EarlyStopper_File(std::span<const EarlyStopperRow> rows);
    // Reads a tab-separated table file: a header line, then "rejections<TAB>trials<TAB>value"
    // lines up to the first empty line or the end of the file.
    explicit EarlyStopper_File(const BmString& fileName);
    ~EarlyStopper_File() override;

    EarlyStopper_File(const EarlyStopper_File&) = delete;
    EarlyStopper_File& operator=(const EarlyStopper_File&) = delete;

    const Decision& GetDecision(int trials, int rejections) const override;
    double GetProbability() const override { return m_probability; }
    int GetMaxRejections() const override { return m_maxRejections; }
    int GetMaxTrials() const override { return m_maxTrials; }

    // Largest grid a table may ask for; the biggest built-in table has 5840 x 585 cells.
    static constexpr int64_t kMaxGridCells = 100000000;

private:
    struct Cell {
        int trials;
        int rejections;
        Decision decision;
    };

    void ReadTableArray(std::span<const EarlyStopperRow> rows);
    void ReadTableFile(const BmString& fileName);
    void noteCell(int trials, int rejections, Decision decision, std::vector<Cell>& cells);
    void buildGrid(const std::vector<Cell>& cells);

    double m_probability = 0.0;
    int m_maxRejections = 0;
    int m_maxTrials = 0;
    // (maximum trials + 1) rows of (maximum rejections + 1) cells, row-major.
    std::vector<Decision> m_grid;
};
