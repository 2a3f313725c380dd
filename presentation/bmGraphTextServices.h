// The texts of the bendmark graph that the output tables reuse: sub-model names, significance footnotes, best-fit lookup and the final-model text.
#pragma once

#include "foundation/BmString.h"

class bmCalcHandler;

// The graph manager (drawn with Qt elsewhere) builds on these; the tables need only the texts.
class bmGraphTextServices {
public:
    static constexpr int MAX_BENDMARK_INDICES = 6;

    bmGraphTextServices() = default;
    virtual ~bmGraphTextServices() = default;

    // Stores the server and caches the run flags.
    void SetCalcHandler(bmCalcHandler* pHandler);
    bmCalcHandler* GetCalcHandler() const { return m_pHandler; }
    bool IsJumpRun() const { return m_bJump; }
    bool IsDelayRun() const { return m_bDelay; }
    bool IsComparisonRun() const { return m_bComparison; }

    // Sub-models per cohort of a jump/ratio run: 3 for kind 6, 2 for kinds 3 to 5, else 1.
    int GetCohortOffsetForJCR() const;
    // 0 "Jump Model" ("CR Model" for kinds 2 and 5), 1 "CR Model" ("Standard Bendmark Model"
    // for kinds 4 and 5), 2 "Standard Bendmark Model", otherwise empty.
    BmString GetJCRName(int i) const;
    // Sub-model i of a jump/ratio run with delay: "Delay " or "Non-Delay " and the model name.
    BmString GetJCRDelayNonDelayName(int i) const;
    bool GetJCRDelayNonDelayValues(int i, bool* pDelay, bool* pNonDelay, int* pJCRIndex) const;
    // The final selected number of bendmarks of each usable sub-cohort or pair member (-1 elsewhere).
    void GetBestFitBendmarks(int iCohort, int iComparison, int aiOut[MAX_BENDMARK_INDICES]) const;

    // The significance footnote of segment APCs; the table form ends with " level.", the
    // Data tab form with " level" (the tab adds its own full stop) unless the empirical line
    // follows; numbers follow the output's decimal separator.
    BmString GetAPCFootnote(bool bDataTab, bool bEmpirical) const;
    BmString GetSlopeFootnote() const;
    // "Final Selected Model: " and one entry per sub-model (or pair member), ended by ".".
    BmString GetFinalSelectedModelString(int iCohort, int iComparison) const;

    // Interval word as stored, capitalised, and the abbreviations ("YPC", "AYPC").
    BmString GetIntervalWord() const;
    BmString GetAPCAbbreviation() const;
    BmString GetAAPCAbbreviation() const;
    // A number as "%1.2f" through the output's decimal separator.
    BmString AlphaText(double d) const;

private:
    bmCalcHandler* m_pHandler = nullptr;
    bool m_bJump = false;
    bool m_bDelay = false;
    bool m_bComparison = false;
};
