// The real program's batch files, byte for byte, against those the program wrote before its after-fit phases were made parallel.
//
// The reference, data/batch_identity.txt, holds one line per file: the case, the file,
// its size and its SHA-256. It was written once by the program as it stood before (run
// this test with BM_IDENTITY_PROGRAM naming that program and BM_IDENTITY_WRITE naming the
// file to write) and reviewed then: the requirement is sameness with those files. The
// export files are compared as they are; an output file holds the time of its run and the
// path of its data, so it is compared through its dump, which holds every stored result
// with 17 digits and no time or path.
#include "AppTestSupport.h"
#include "BatchRunSupport.h"

#include "session/bmSession.h"
#include "tests/results/tools/bmoDump.h"
#include "tests/support/bmByGroupRates.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using S = bmSession;

QString program()
{
    const char* other = std::getenv("BM_IDENTITY_PROGRAM");
    return other != nullptr && *other != '\0' ? QString::fromUtf8(other) : QStringLiteral(BM_BENDMARK);
}

// One `bendmark -fes` on the session, its settings in a home of its own, 8 workers.
void RunBatch(const QString& home, const QString& session)
{
    app_test::BatchStart start;
    start.workingFolder = QFileInfo(session).absolutePath();
    start.settings = "[UserData]\r\nNumber of Threads=8\r\n";
    start.program = program();
    const app_test::BatchRun run = app_test::RunBatch(home, {QStringLiteral("-fes"), session}, start);
    ASSERT_EQ(run.exitCode, 0) << session.toStdString() << "\n" << run.out.toStdString();
}

// 1,000 by-groups of 25 annual rates with standard errors, from integer arithmetic alone
// (the data are the same on every machine): slope changes at by-group dependent years and
// a deterministic ripple. The session selects by BIC among 0 to 4 bendmarks.
void WriteThousandCohorts(const QString& folder)
{
    constexpr int kCohorts = 1000;
    constexpr int kYears = 25;
    std::string data = "grp,year,rate,se\n";
    for (int g = 1; g <= kCohorts; ++g) {
        for (int i = 0; i < kYears; ++i) {
            const long v = 50000 + 1000L * (g % 89) + 400L * i - 700L * std::max(0, i - (6 + g % 5)) +
                           600L * std::max(0, i - (18 + g % 4)) + (g * 7919L + i * 104729L) % 211 - 105;
            const long se = v / 50;
            char line[96];
            std::snprintf(line, sizeof(line), "%d,%d,%ld.%03ld,%ld.%03ld\n", g, 1990 + i, v / 1000, v % 1000,
                          se / 1000, se % 1000);
            data += line;
        }
    }
    app_test::WriteBytes(folder + "/cohorts.csv", data);
    S s;
    bmtest::ConfigureByGroupRates(s, (folder + "/cohorts.csv").toStdString(), kCohorts, kYears);
    s.SetInt(S::MODEL_SELECTION, S::SEL_BIC);
    s.SetInt(S::AAPC_CI_METHOD, S::CI_PARAMETRIC);
    s.SetInt(S::MAX_BENDMARKS, 4);
    // Named without a folder, as the bundled samples name theirs: the output then holds no
    // path of this machine.
    s.SetString(S::STR_DATA_FILE, "cohorts.csv");
    s.Write((folder + "/cohorts.bms").toUtf8().constData());
}

std::string Line(const std::string& name, const QByteArray& bytes)
{
    return name + " " + std::to_string(bytes.size()) + " " +
           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// The lines of one case: every export file beside the session, the dump of the output.
std::map<std::string, std::string> CaseLines(const std::string& sCase, const QString& session)
{
    std::map<std::string, std::string> lines;
    const QFileInfo info(session);
    const QString stem = info.absolutePath() + '/' + info.completeBaseName();
    for (const QString& f : QDir(info.absolutePath()).entryList({info.completeBaseName() + ".Export.*"}, QDir::Files)) {
        QFile file(info.absolutePath() + '/' + f);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const std::string name = sCase + "/" + f.toStdString();
        lines[name] = Line(name, file.readAll());
    }
    const std::string name = sCase + "/" + info.completeBaseName().toStdString() + ".bmo dump";
    const std::string dump = BmoDumpFile((stem + ".bmo").toUtf8().constData());
    lines[name] = Line(name, QByteArray(dump.data(), static_cast<qsizetype>(dump.size())));
    return lines;
}

std::map<std::string, std::string> Reference()
{
    std::map<std::string, std::string> lines;
    QFile file(QStringLiteral(BM_TEST_DATA_DIR "/batch_identity.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
    while (!file.atEnd()) {
        const std::string line = QString::fromUtf8(file.readLine()).trimmed().toStdString();
        if (line.empty() || line[0] == '#') continue;
        // The name holds blanks ("... .bmo dump"); the size and the hash are the last two fields.
        const size_t hash = line.rfind(' ');
        const size_t size = line.rfind(' ', hash - 1);
        lines[line.substr(0, size)] = line;
    }
    return lines;
}

} // namespace

TEST(BatchIdentity, TheBatchWritesTheFilesItWroteBeforeForTheSamplesAndAThousandCohorts)
{
    const QString root = app_test::FreshFolder();
    const QString samples = QStringLiteral(BM_SOURCE_DIR "/share/bendmark/samples");
    struct Case {
        const char* name;
        const char* session;
        const char* data;
    } cases[] = {
        {"sample", "Sample.Session.bms", "Sample.Data.txt"},
        {"crude", "Sample.Crude.Rate.Calculation.Session.bms", "Sample.Crude.Rate.Calculation.Data.txt"},
        {"ageadjusted", "Sample.Age.Adjusted.Rate.Calculation.Session.bms", "Sample.Age.Adjusted.Rate.Calculation.Data.txt"},
        {"jump", "Sample.Jump.CR.Standard.Session.bms", "Sample.Jump.CR.Standard.Data.txt"},
        {"cohorts1000", "cohorts.bms", nullptr},
    };
    std::map<std::string, std::string> produced;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root + '/' + c.name;
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.data != nullptr) {
            for (const char* f : {c.session, c.data}) {
                ASSERT_TRUE(QFile::copy(samples + '/' + f, folder + '/' + f)) << f;
                QFile::setPermissions(folder + '/' + f, QFile::ReadOwner | QFile::WriteOwner);
            }
        } else {
            WriteThousandCohorts(folder);
        }
        const QString session = folder + '/' + c.session;
        RunBatch(root + "/home-" + c.name, session);
        if (HasFatalFailure()) return;
        for (const auto& [name, line] : CaseLines(c.name, session)) produced[name] = line;
    }
    if (const char* write = std::getenv("BM_IDENTITY_WRITE"); write != nullptr && *write != '\0') {
        std::string text = "# case/file size sha256: the batch files of BatchIdentity_test, as the program wrote them\n";
        for (const auto& [name, line] : produced) text += line + "\n";
        app_test::WriteBytes(QString::fromUtf8(write), text);
        GTEST_SKIP() << "reference written to " << write;
    }
    const std::map<std::string, std::string> reference = Reference();
    ASSERT_FALSE(reference.empty()) << "no reference in " << BM_TEST_DATA_DIR "/batch_identity.txt";
    for (const auto& [name, line] : reference) {
        SCOPED_TRACE(name);
        const auto found = produced.find(name);
        ASSERT_NE(found, produced.end()) << "the batch did not write " << name;
        EXPECT_EQ(found->second, line);
    }
    for (const auto& [name, line] : produced) EXPECT_TRUE(reference.count(name) != 0) << "a file beyond the reference: " << line;
}
