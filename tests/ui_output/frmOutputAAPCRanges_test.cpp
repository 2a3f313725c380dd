// AAPCs the run did not store, over engine runs of the colorectal series: the batch save's AAPC file and the Trends tab say which ranges have none.
#include "ui/output/frmOutput.h"

#include "export/bmExportDriver.h"
#include "session/bmAAPCRanges.h"
#include "session/bmSession.h"
#include "tests/ui_output/EngineRunOutputs.h"
#include "tests/ui_output/OutputWindowEnv.h"
#include "ui/output/bmSlotAdapters.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using M = bmOutputDisplayManager;
using Env = ui_output_test::OutputWindowEnv<>;
using ui_output_test::RunColorectal;

std::vector<std::string> Split(const std::string& s, char c)
{
    std::vector<std::string> out;
    size_t a = 0;
    for (;;) {
        const size_t b = s.find(c, a);
        out.push_back(s.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) return out;
        a = b + 1;
    }
}

// The lines of the batch export's AAPC file beside the saved output (the header left out).
std::vector<std::vector<std::string>> AAPCLines(const std::string& folder)
{
    const QStringList files = QDir(QString::fromStdString(folder)).entryList({QStringLiteral("*.Export.AAPC*")});
    EXPECT_EQ(files.size(), 1) << files.join(' ').toStdString();
    if (files.size() != 1) return {};
    std::string text = bm_test::ReadAll(folder + "/" + files.front().toStdString());
    std::vector<std::vector<std::string>> out;
    for (std::string line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.find("Bendmark Model") != std::string::npos) continue;
        out.push_back(Split(line, '\t'));
    }
    return out;
}

}  // namespace

// The batch save replaces the session's AAPC ranges by full range, last 5 and last 10; under
// the empirical quantile the run stored AAPCs only for its own ranges. Each batch range gets a
// line: the stored AAPC where the run had that range, else a line saying it was not computed.
TEST(frmOutputAAPCRanges, TheBatchExportNamesTheRangesTheRunHadNoEmpiricalAAPCFor)
{
    struct Case {
        const char* sName;
        bool bRunFullRange;  // the run's session asked for the full range (and nothing else)
    };
    const Case cases[] = {{"none", false}, {"full", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sName);
        Env env;
        const std::string path = RunColorectal(
            [&](bmSession& s) {
                s.SetInt(bmSession::AAPC_CI_METHOD, bmSession::CI_EMPIRICAL_QUANTILE);
                s.SetInt(bmSession::NUM_RESAMPLES, 60);
                s.SetBool(bmSession::EMPQ_FINAL_MODEL_ONLY, false);
                bmAAPCRanges r;
                r.SetFullRange(c.bRunFullRange);
                s.SetAAPCRanges(r);
            },
            env.dir.Path(), "run.bmo");
        ASSERT_FALSE(path.empty());
        const std::string out = env.dir.Path("batch");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
        auto w = env.Open(path, false);
        frmOutput* pw = w.get();
        w->SetExportAllHandler([pw] { return bmExportDriver::ExportSilent(pw->GetHandler(), pw->GetOutputFileName(), nullptr, pw->ReaderThreads()); });
        ASSERT_TRUE(w->SaveAsSilent(QString::fromStdString(out + "/batch.bmo"), true, false, nullptr));
        const auto lines = AAPCLines(out);
        // Two cohorts of 25 years; every line has the by-variable, model, index, start, end and six fields.
        ASSERT_FALSE(lines.empty());
        int nFull = 0, nLast = 0;
        for (const auto& f : lines) {
            ASSERT_EQ(f.size(), 11u);
            // The batch prints with 9 decimals.
            const double a = std::stod(f[3]), b = std::stod(f[4]);
            const bool bFull = a == 1997.0 && b == 2021.0;
            const bool bLast5 = a == 2017.0 && b == 2021.0;
            const bool bLast10 = a == 2012.0 && b == 2021.0;
            ASSERT_TRUE(bFull || bLast5 || bLast10) << f[3] << "-" << f[4];
            (bFull ? nFull : nLast) += 1;
            if (bFull && c.bRunFullRange) {
                // The run's own empirical AAPC: a number, its limits, and no test statistic.
                EXPECT_NE(f[5].find('.'), std::string::npos) << f[5];
                EXPECT_NE(f[6], "");
            } else {
                EXPECT_EQ(f[5], "Not computed in the run for this range");
            }
        }
        // Each model of each cohort has its three lines, none left out.
        EXPECT_EQ(nLast, 2 * nFull);
        EXPECT_EQ(nFull, 2 * 3);
    }
}

// Resampling T and Z (hidden in the session editor, stored in older sessions) compute no AAPC in
// the run: the Trends tab says so in place of an empty table, and the AAPC export has one line
// per range saying so.
TEST(frmOutputAAPCRanges, TheResamplingMethodsSayTheyGiveNoAAPC)
{
    struct Case {
        int iMethod;
        const char* sText;
    };
    const Case cases[] = {{bmSession::CI_RESAMPLING_T, "Not computed under the Resampling T interval method"},
                          {bmSession::CI_RESAMPLING_Z, "Not computed under the Resampling Z interval method"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sText);
        Env env;
        const std::string path = RunColorectal(
            [&](bmSession& s) {
                s.SetInt(bmSession::AAPC_CI_METHOD, c.iMethod);
                bmAAPCRanges r;
                r.SetFullRange(true);
                BmVector<int32_t> vLast;
                vLast.AddElement(5);
                r.SetLastObsVector(vLast);
                s.SetAAPCRanges(r);
            },
            env.dir.Path(), "run.bmo");
        ASSERT_FALSE(path.empty());
        auto w = env.Open(path);
        w->resize(1300, 900);
        w->show();
        QApplication::processEvents();
        QTest::mouseClick(w->TabButton(frmOutput::TabTrends), Qt::LeftButton);
        QApplication::processEvents();
        auto* pNote = w->findChild<bmLabelAdapter*>(QStringLiteral("lblTrdAAPCFootnote"));
        ASSERT_NE(pNote, nullptr);
        EXPECT_TRUE(pNote->isVisibleTo(w.get()));
        EXPECT_EQ(pNote->text().toStdString(), "AAPC: " + std::string(c.sText) + ".");
        EXPECT_FALSE(w->Grid(M::dgvTrdAAPCGrid)->isVisibleTo(w.get()));
        EXPECT_TRUE(w->Grid(M::dgvTrdAPCGrid)->isVisibleTo(w.get()));

        const std::string out = env.dir.Path("export");
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
        ASSERT_TRUE(bmExportDriver::ExportSilent(w->GetHandler(), QString::fromStdString(out + "/run.bmo"), nullptr, 8));
        const auto lines = AAPCLines(out);
        // Full range and last 5 of each model shown: at least the final model of each cohort.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.size() % 2, 0u);
        for (const auto& f : lines) {
            ASSERT_EQ(f.size(), 11u);
            EXPECT_EQ(f[5], c.sText);
        }
    }
}
