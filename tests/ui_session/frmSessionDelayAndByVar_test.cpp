// Tests of the delay roles of the two delay run types and of by-variable values too long for a format's text value.
#include "SessionTestSupport.h"
#include "tests/support/BmTestSupport.h"

#include "datainput/bmReadData.h"
#include "foundation/BmFormat.h"
#include "results/bmCalcHandler.h"

#include <QComboBox>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

using namespace bmSessionWindowTest;

namespace {

// delay.txt: Year, Count, Rate, Delay, SE, DelaySE (columns 1 to 6).
void DelaySession(bmSession& s)
{
    FileSession(s, "delay.txt", S::DELIM_TAB);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 1);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DELAY_SESSION, 1);
    s.SetInt(S::DELAY_RUN_TYPE, 1);
    s.SetInt(S::HETER_ERRORS, S::HETER_CONSTANT);
    s.SetInt(S::RATES_PER_N, 100000);
    s.SetInt(S::MAX_BENDMARKS, 1);
}

void ChooseDelayControls(frmSession& w, int iRunType, int iTypeItem)
{
    w.cmbRunType->setCurrentIndex(iRunType);
    w.cmbDependentVariableType->setCurrentIndex(iTypeItem);
    w.ddlDelayVariable->setCurrentIndex(3);  // Delay
    if (iTypeItem == 2) w.ddlCountVariable->setCurrentIndex(1);  // Count
    else w.ddlRatePropVariable->setCurrentIndex(2);  // Rate
}

struct Roles {
    int delayRate;
    int delayCount;
    bool operator==(const Roles&) const = default;
};

Roles DelayRoles(const bmSession& s)
{
    return {s.GetBMVarPosition(S::VAR_DELAY_RATE), s.GetBMVarPosition(S::VAR_DELAY_COUNT)};
}

} // namespace

TEST(SessionDelayRoles, StoreReloadStoreKeepsTheRolesAndTheReaderFindsThem)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    struct Case {
        int runType;
        int typeItem;
        Roles expected;  // by hand: rates keep their delay column in role 8, a count also in role 9
        int expectedType;
    } cases[] = {
        {2, 0, {4, 0}, S::DEP_AGE_ADJUSTED_RATE}, {2, 1, {4, 0}, S::DEP_CRUDE_RATE}, {2, 2, {4, 4}, S::DEP_COUNT},
        {3, 0, {4, 0}, S::DEP_AGE_ADJUSTED_RATE}, {3, 1, {4, 0}, S::DEP_CRUDE_RATE}, {3, 2, {4, 4}, S::DEP_COUNT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runType) + "/" + std::to_string(c.typeItem));
        bmSession s;
        DelaySession(s);
        auto w = Window(s);
        ChooseDelayControls(*w, c.runType, c.typeItem);
        ASSERT_TRUE(w->UpdateSession());
        const bmSession& first = *w->GetSession();
        EXPECT_EQ(DelayRoles(first), c.expected);
        EXPECT_EQ(first.GetInt(S::DEP_VAR_TYPE), c.expectedType);
        EXPECT_EQ(first.GetInt(S::DELAY_SESSION), 1);
        EXPECT_EQ(first.GetInt(S::DELAY_RUN_TYPE), c.runType == 2 ? 1 : 2);

        auto again = Window(first);
        EXPECT_EQ(again->cmbRunType->currentIndex(), c.runType);
        EXPECT_EQ(again->cmbDependentVariableType->currentIndex(), c.typeItem);
        EXPECT_EQ(again->ddlDelayVariable->currentIndex(), 3);
        ASSERT_TRUE(again->UpdateSession());
        EXPECT_EQ(DelayRoles(*again->GetSession()), c.expected);

        // The run's reader verifies the stored session and reads its first by-group.
        bmSession run(*again->GetSession());
        if (c.runType == 3) run.AddByVarDelay();
        bmCalcHandler handler(&run);
        bmReadData reader(&run, &handler);
        BmString sMessage;
        EXPECT_NO_THROW(EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage)) << sMessage.GetCString());
        EXPECT_GE(reader.GetNumCohortFlags(), 1);
        EXPECT_NO_THROW({
            reader.ResetDataFile();
            int iByGroup = -1;
            reader.ReadData(iByGroup);
            EXPECT_EQ(iByGroup, 0);
            EXPECT_EQ(reader.GetByGroupRecords().GetNumElements(), 12u);
        });
    }
}

TEST(SessionDelayRoles, SessionsSavedWithTheCountDelayInRole8StillLoad)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    DelaySession(s);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_COUNT);
    s.SetBMVarPosition(S::VAR_COUNT, 2);
    s.SetBMVarPosition(S::VAR_DELAY_RATE, 4);
    auto w = Window(s);
    EXPECT_EQ(w->cmbRunType->currentIndex(), 2);
    EXPECT_EQ(w->cmbDependentVariableType->currentIndex(), 2);
    EXPECT_EQ(w->ddlDelayVariable->currentIndex(), 3);
}

TEST(SessionDelayRoles, DelayAdjustedReachedFromProvidedReloadsAsDelayAdjusted)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    DelaySession(s);
    auto w = Window(s);
    w->cmbRunType->setCurrentIndex(1);
    w->ddlRatePropVariable->setCurrentIndex(2);
    ASSERT_TRUE(w->UpdateSession());
    EXPECT_EQ(w->GetSession()->GetInt(S::DELAY_SESSION), 0);
    EXPECT_EQ(w->GetSession()->GetInt(S::DELAY_RUN_TYPE), 0);
    ChooseDelayControls(*w, 2, 0);
    ASSERT_TRUE(w->UpdateSession());
    EXPECT_EQ(w->GetSession()->GetInt(S::DELAY_SESSION), 1);
    EXPECT_EQ(w->GetSession()->GetInt(S::DELAY_RUN_TYPE), 1);
    EXPECT_EQ(Window(*w->GetSession())->cmbRunType->currentIndex(), 2);
}

namespace {

void LongByVarSession(bmSession& s, const char* file)
{
    FileSession(s, file, S::DELIM_TAB);
    s.AddByVar("Cause", 1, nullptr);
    s.SetBMVarPosition(S::VAR_INDEPENDENT, 2);
    s.SetBMVarPosition(S::VAR_RESPONSE, 3);
    s.SetBMVarPosition(S::VAR_RATE_PROPORTION, 3);
    s.SetBMVarPosition(S::VAR_STD_ERROR, 4);
    s.SetBool(S::DEP_VAR_CALCULATED, false);
    s.SetInt(S::DEP_VAR_TYPE, S::DEP_AGE_ADJUSTED_RATE);
    s.SetInt(S::HETER_ERRORS, S::HETER_STD_ERRORS);
    s.SetInt(S::RATES_PER_N, 100000);
    s.SetInt(S::MAX_BENDMARKS, 1);
}

} // namespace

// A 40-character by-variable value: the list shows its first 28 characters and "...", the
// format keeps the full value as the label, and the editor's cohort list and the run's
// reader agree on one cohort per distinct value, labelled with the full value.
TEST(SessionByVariable, FortyCharacterValuesGiveOneCohortEach)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    const std::string forty = "Malignant neoplasm of the colon and rect";
    const std::string shown = "Malignant neoplasm of the co...";
    bmSession s;
    LongByVarSession(s, "longbyvar.txt");
    auto w = Window(s);
    ASSERT_TRUE(w->UpdateSession());
    ASSERT_EQ(w->GetFormatsTrimmed().size(), 1u);
    EXPECT_EQ(std::string(w->GetFormatsTrimmed()[0].GetCString()), forty);

    const bmSession& out = *w->GetSession();
    const BmFormat* format = out.GetByVar(0)->GetFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetDataType(), 'A');
    ASSERT_EQ(format->GetNumLines(), 2);
    EXPECT_EQ(std::string(format->GetValue(0).GetCString()), shown);
    EXPECT_EQ(std::string(format->GetLabel(0).GetCString()), forty);
    EXPECT_EQ(std::string(format->GetLabel(1).GetCString()), "Short");

    EXPECT_EQ(w->GetNumCohorts(), 2);
    const BmVector<BmString> labels = out.GetCohortLabelVector();
    ASSERT_EQ(labels.GetNumElements(), 2u);
    EXPECT_EQ(std::string(labels.GetElement(0).GetCString()), forty);
    EXPECT_EQ(std::string(labels.GetElement(1).GetCString()), "Short");

    bmSession run(out);
    bmCalcHandler handler(&run);
    bmReadData reader(&run, &handler);
    BmString sMessage;
    EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage)) << sMessage.GetCString();
    EXPECT_EQ(reader.GetNumCohortFlags(), 2);
    ASSERT_EQ(handler.GetCombos().GetNumCombinations(), 2);
    // The reader matched both values against the format's lines and added none of its own.
    EXPECT_EQ(run.GetByVar(0)->GetFormat()->GetNumLines(), 2);
    reader.ResetDataFile();
    for (int expected : {0, 1}) {
        int iByGroup = -1;
        reader.ReadData(iByGroup);
        EXPECT_EQ(iByGroup, expected);
        EXPECT_EQ(reader.GetByGroupRecords().GetNumElements(), 8u);
    }
}

// Two long values that share their first 28 characters are two cohorts: the list shows
// them alike, but the format keeps each full value as its own line's label.
TEST(SessionByVariable, LongValuesThatBeginAlikeStayTwoCohorts)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    bmSession s;
    LongByVarSession(s, "longbyvar2.txt");
    auto w = Window(s);
    ASSERT_TRUE(w->UpdateSession());
    EXPECT_EQ(w->GetFormatsTrimmed().size(), 2u);
    const BmFormat* format = w->GetSession()->GetByVar(0)->GetFormat();
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->GetNumLines(), 3);
    EXPECT_EQ(std::string(format->GetLabel(0).GetCString()), "Malignant neoplasm of the colon and rect");
    EXPECT_EQ(std::string(format->GetLabel(1).GetCString()), "Short");
    EXPECT_EQ(std::string(format->GetLabel(2).GetCString()), "Malignant neoplasm of the colon, other site");
    EXPECT_EQ(std::string(format->GetValue(2).GetCString()), "Malignant neoplasm of the co...");
    EXPECT_EQ(w->GetNumCohorts(), 3);

    bmSession run(*w->GetSession());
    bmCalcHandler handler(&run);
    bmReadData reader(&run, &handler);
    BmString sMessage;
    EXPECT_TRUE(reader.VerifyDelayRateCalc(sMessage)) << sMessage.GetCString();
    EXPECT_EQ(reader.GetNumCohortFlags(), 3);
    EXPECT_EQ(run.GetByVar(0)->GetFormat()->GetNumLines(), 3);
}

namespace {

// A file of group, year, rate, standard error and a second group column H holding the
// same values as the first: each group's `years` observations from 2000 on.
std::string GroupFile(const QTemporaryDir& dir, const std::vector<std::string>& groups, int years)
{
    const std::string path = dir.filePath(QStringLiteral("groups.txt")).toStdString();
    std::ofstream out(path, std::ios::binary);
    out << "G\tYear\tRate\tSE\tH\n";
    for (const std::string& g : groups)
        for (int y = 0; y < years; ++y) out << g << "\t" << 2000 + y << "\t" << 10 + y << "\t0.5\t" << g << "\n";
    return path;
}

} // namespace

// The warning before a run lists a trimmed value by its first 256 characters and "…", not
// whole: two values that share those characters stay two entries, and a value met again
// under the second by-variable is listed once; a value of up to 256 characters is whole.
TEST(SessionByVariable, TrimmedValuesAreListedOnceByTheirFirst256Characters)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    QTemporaryDir dir;
    const std::string p(256, 'P'), ellipsis = "\xE2\x80\xA6";
    const std::string forty = "Malignant neoplasm of the colon and rect";
    const std::string path = GroupFile(dir, {p + std::string(44, 'x'), p + std::string(44, 'y'), forty, "Short"}, 4);
    bmSession s;
    CohortSession(s, path, 0);
    s.AddByVar(*s.GetVar(4));
    auto w = Window(s);
    ASSERT_TRUE(w->UpdateSession());
    std::vector<std::string> listed;
    for (const BmString& v : w->GetFormatsTrimmed()) listed.push_back(v.GetCString());
    EXPECT_EQ(listed, (std::vector<std::string>{p + ellipsis, p + ellipsis, forty}));
    // The formats keep the full values, which the cohorts are told apart by.
    const BmFormat* format = w->GetSession()->GetByVar(0)->GetFormat();
    ASSERT_EQ(format->GetNumLines(), 4);
    EXPECT_EQ(std::string(format->GetLabel(1).GetCString()), p + std::string(44, 'y'));
    EXPECT_EQ(w->GetNumCohorts(), 4);
}

// A by-variable value longer than a label may be: the format cannot be made (the window's
// message, as before), the reading of its values stops there, and the cohort list refuses
// the label as it reads it, naming it by its first 256 characters: the list read so far
// ends before that cohort, and the session is given no label.
TEST(SessionByVariable, AValueOverTheLabelLimitIsRefusedBeforeAnyListHoldsIt)
{
    AnsweringPrompter prompter;
    ScopedPrompter scope(prompter);
    QTemporaryDir dir;
    const std::string huge(64 * 1024 + 1, 'L'), ellipsis = "\xE2\x80\xA6";
    const std::string path = GroupFile(dir, {"a", huge, std::string(100, 'c')}, 3);
    bmSession s;
    CohortSession(s, path, 0);
    auto w = Window(s);
    int level = -1;
    bool bTyped = false;
    const std::string message = bm_test::MessageOf([&] {
        try {
            w->UpdateSession();
        } catch (const bmCohortLabelTooLongException&) {
            bTyped = true;
            throw;
        }
    }, &level);
    EXPECT_EQ(message, "The cohort label \"" + std::string(256, 'L') + ellipsis + "\" is 65537 bytes long; the limit is 65536 bytes.");
    EXPECT_TRUE(bTyped);
    EXPECT_EQ(level, BmException::LevelNotification);
    ASSERT_EQ(prompter.Asked().size(), 1u);
    EXPECT_EQ(prompter.Asked()[0].text.toStdString(),
              "There was a problem creating a format for your selected variable.  By Variables can only be non-decimal "
              "integer values such as 1, 2, 3, 4, etc.");
    EXPECT_FALSE(w->GetSession()->GetByVar(0)->HasFormat());
    EXPECT_EQ(w->GetNumCohorts(), 1);
    EXPECT_TRUE(w->GetFormatsTrimmed().empty());
    EXPECT_EQ(w->GetSession()->GetCohortLabelVector().GetNumElements(), 0u);
}
