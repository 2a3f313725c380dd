// bmCalcHandlerCounts: the output-file handler as the by-group counts of the age-group compression.
#pragma once

#include "datainput/bmByGroupSource.h"

class bmCalcHandler;

// The handler keeps the by-group observation extremes in 16-bit fields, as the
// reader's verification sets them; a count beyond that field is refused rather
// than wrapped.
class bmCalcHandlerCounts : public bmByGroupCounts {
public:
    explicit bmCalcHandlerCounts(bmCalcHandler* pHandler);
    int32_t GetNumCombos() const override;
    int32_t GetMaxRecordsPerByGroup() const override;
    int32_t GetMinRecordsPerByGroup() const override;
    void SetMaxRecordsPerByGroup(int32_t iRecords) override;
    void SetMinRecordsPerByGroup(int32_t iRecords) override;

private:
    bmCalcHandler* m_pHandler;
};
