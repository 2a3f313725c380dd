// Tests of the output-file handler seen as the by-group counts of the age-group compression.
#include "datainput/bmCalcHandlerCounts.h"

#include "foundation/BmException.h"
#include "results/bmCalcHandler.h"
#include "session/bmSession.h"

#include <gtest/gtest.h>

#include <string>

TEST(bmCalcHandlerCounts, ReadsAndSetsTheHandlersByGroupExtremes)
{
    bmSession s;
    bmCalcHandler handler(&s);
    bmCalcHandlerCounts counts(&handler);
    // A session without by-variables is one combination.
    EXPECT_EQ(counts.GetNumCombos(), 1);

    // The two ends of the accepted range, 32767 and 0, are written through counts and read back
    // from both objects. A counts object that kept its own copy would pass the last two checks but
    // fail those on the handler.
    counts.SetMaxRecordsPerByGroup(32767);
    counts.SetMinRecordsPerByGroup(0);
    EXPECT_EQ(handler.GetMaxByGroupNumObs(), 32767);
    EXPECT_EQ(handler.GetMinByGroupNumObs(), 0);
    EXPECT_EQ(counts.GetMaxRecordsPerByGroup(), 32767);
    EXPECT_EQ(counts.GetMinRecordsPerByGroup(), 0);
}

TEST(bmCalcHandlerCounts, CountsBeyondTheHandlersFieldAreRefusedNotWrapped)
{
    bmSession s;
    bmCalcHandler handler(&s);
    bmCalcHandlerCounts counts(&handler);
    // The known value 30 goes in first so that the check after the loop can show that the refused
    // 32768 left the handler's maximum alone. Wrapped into a signed 16-bit field, 32768 would read
    // -32768.
    counts.SetMaxRecordsPerByGroup(30);
    struct Case {
        int32_t value;
        bool bMax;
        std::string message;
    };
    const Case cases[] = {
        {32768, true, "The largest number of records per by-group (value=32768) is out of range, [0, 32767]."},
        {-1, false, "The smallest number of records per by-group (value=-1) is out of range, [0, 32767]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            if (c.bMax) counts.SetMaxRecordsPerByGroup(c.value);
            else counts.SetMinRecordsPerByGroup(c.value);
            // Without this line a case that throws nothing would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const BmException& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()), c.message);
        }
    }
    EXPECT_EQ(handler.GetMaxByGroupNumObs(), 30);
    EXPECT_THROW(bmCalcHandlerCounts(nullptr), BmException);
}
