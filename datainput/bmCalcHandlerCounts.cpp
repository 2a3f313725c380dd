// bmCalcHandlerCounts: the output-file handler as the by-group counts of the age-group compression.
#include "datainput/bmCalcHandlerCounts.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "results/bmCombos.h"

#include <algorithm>
#include <cstdint>

namespace {

// Forwards the by-group counts to the output-file handler, widening on reading and narrowing on
// writing. Both setters pass their value through one range check before the handler is called, so
// a refused count leaves the handler's field unchanged. The class name here labels the errors and
// their call path.
const char* const kClass = "bmCalcHandlerCounts";

// The test has to precede the cast: 32767 passes, while 40000 would otherwise typically become
// -25536.
int16_t checkedCount(int32_t iRecords, const char* sWhat)
{
    if (iRecords < 0 || iRecords > INT16_MAX)
        BmException::Generatef("The %s number of records per by-group (value=%d) is out of range, [0, %d].", kClass,
                               sWhat, static_cast<int>(iRecords), static_cast<int>(INT16_MAX));
    return static_cast<int16_t>(iRecords);
}

} // namespace

// The pointer is kept, not owned, so the handler must outlive this object.
bmCalcHandlerCounts::bmCalcHandlerCounts(bmCalcHandler* pHandler) : m_pHandler(pHandler)
{
    if (pHandler == nullptr) BmException::Generate("No output-file handler for the by-group counts.", kClass);
}

// Raises a count of 0 to 1, as the interface promises.
int32_t bmCalcHandlerCounts::GetNumCombos() const
{
    return std::max<int32_t>(1, m_pHandler->GetCombos().GetNumCombinations());
}

int32_t bmCalcHandlerCounts::GetMaxRecordsPerByGroup() const { return m_pHandler->GetMaxByGroupNumObs(); }

int32_t bmCalcHandlerCounts::GetMinRecordsPerByGroup() const { return m_pHandler->GetMinByGroupNumObs(); }

void bmCalcHandlerCounts::SetMaxRecordsPerByGroup(int32_t iRecords)
try {
    m_pHandler->SetMaxByGroupNumObs(checkedCount(iRecords, "largest"));
} catch (BmException& e) {
    e.AddCallpath("SetMaxRecordsPerByGroup()", kClass);
    throw;
}

void bmCalcHandlerCounts::SetMinRecordsPerByGroup(int32_t iRecords)
try {
    m_pHandler->SetMinByGroupNumObs(checkedCount(iRecords, "smallest"));
} catch (BmException& e) {
    e.AddCallpath("SetMinRecordsPerByGroup()", kClass);
    throw;
}
