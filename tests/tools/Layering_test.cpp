// The layering of the source folders holds on the tree, and each rule catches a planted violation.
#include "LayeringCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Reads the Widgets include folder again on each call, so the tests share no state.
layering::Options options()
{
    layering::Options o;
    o.widgetsHeaders = layering::WidgetsHeadersIn(BM_QT_WIDGETS_INCLUDE_DIR);
    return o;
}

// A source tree on disk for one case, since Check works on real files. The folder is created with
// the object and deleted with it, also when an assertion leaves the test early.
class PlantedTree {
public:
    PlantedTree()
    {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        std::random_device device;
        m_root = fs::temp_directory_path() / ("bm_layering_" + std::to_string(device()));
        fs::create_directories(m_root);
    }
    ~PlantedTree() { fs::remove_all(m_root); }
    void Plant(const std::string& path, const std::string& text)
    {
        // An output stream does not create missing folders, so the parents have to be there before
        // the file is opened.
        fs::create_directories((m_root / path).parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before Check reads it. Planting the same path again replaces its content.
        std::ofstream(m_root / path) << text;
    }
    const fs::path& Root() const { return m_root; }

private:
    fs::path m_root;
};

// Puts each violation on its own line in a failure message.
std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

} // namespace

// Runs the check on the real tree. A failure lists each offending include with its file and line,
// so the cause can be read from the test output.
TEST(Layering, TheSourceTreeKeepsEveryRule)
{
    const std::vector<std::string> violations = layering::Check(BM_SOURCE_DIR, options());
    EXPECT_TRUE(violations.empty()) << joined(violations);
}

TEST(Layering, KnowsTheWidgetsHeaders)
{
    const auto names = options().widgetsHeaders;
    // Without the include folder the set holds only the print dialog names, and the QWidget and
    // QDialog checks below could not hold.
    if (std::string(BM_QT_WIDGETS_INCLUDE_DIR).empty()) GTEST_SKIP() << "built without Qt Widgets";
    EXPECT_TRUE(names.count("QWidget"));
    EXPECT_TRUE(names.count("QDialog"));
    // QImage belongs to Qt Gui. Finding it here would mean that the set covers more than widgets,
    // and platform files that rightly use images would be reported.
    EXPECT_FALSE(names.count("QImage"));
}

TEST(Layering, EachRuleCatchesAPlantedViolation)
{
    // One planted file and the outcome expected of it. The rule text need only be a part of the
    // message, so some cases leave out the included name.
    struct Case {
        const char* file;
        const char* text;
        const char* rule; // empty: no violation
    };
    const Case cases[] = {
        {"foundation/A.cpp", "#include <QString>\n", "Qt header in a folder without Qt: QString"},
        {"run/B.h", "  #  include <QtCore/QThread>\n", "Qt header in a folder without Qt: QtCore/QThread"},
        {"presentation/C.cpp", "#include <qglobal.h>\n", "Qt header in a folder without Qt: qglobal.h"},
        {"ledgerflow/D.cpp", "#include <QtGui>\n", "Qt header in a folder without Qt: QtGui"},
        {"harness/E.cpp", "#include <QObject>\n", "Qt header in a folder without Qt"},
        {"platform/F.cpp", "#include <QDialog>\n", "Qt Widgets header in a folder without Widgets: QDialog"},
        {"report/G.cpp", "#include <QtWidgets/QLabel>\n", "Qt Widgets header in a folder without Widgets"},
        {"graphs/H.cpp", "#include <QPrintDialog>\n", "Qt Widgets header in a folder without Widgets"},
        {"export/I.cpp", "#include <QtWidgets>\n", "Qt Widgets header in a folder without Widgets"},
        {"app/J.cpp", "#include \"ui/run/frmProgress.h\"\n", "header of a higher Widgets folder: ui/run/frmProgress.h"},
        {"ui/session/K.cpp", "#include \"ui/output/frmOutput.h\"\n", "header of a higher Widgets folder"},
        {"export/X.cpp", "#include \"ui/output/frmOutput.h\"\n",
         "header of the windows in a folder below them: ui/output/frmOutput.h"},
        {"report/Y.cpp", "#include \"ui/presentation/bmChartModel.h\"\n",
         "header of the windows in a folder below them: ui/presentation/bmChartModel.h"},
        {"report/Z.h", "#include \"../ui/graphs/bmChartPainter.h\"\n", "header of the windows in a folder below them"},
        {"graphs/AA.cpp", "#include \"app/bmWheelGuard.h\"\n", "header of the windows in a folder below them"},
        {"engine/AB.cpp", "#include <ui/session/frmSession.h>\n", "header of the windows in a folder below them"},
        {"results/L.cpp", "#include \"stats/detail/Mt19937Core.h\"\n",
         "another folder's detail/ header: stats/detail/Mt19937Core.h"},
        {"ui/run/M.cpp", "#include \"ui/detail/X.h\"\n", "another folder's detail/ header"},
        {"tests/engine/N_test.cpp", "#include \"models/detail/SearchKernel.h\"\n", "another folder's detail/ header"},
        {"engine/O.cpp", "#include \"../models/detail/SearchKernel.h\"\n", "another folder's detail/ header"},
        // What the rules allow.
        {"app/main.cpp", "#include \"ui/output/frmOutput.h\"\n", ""},
        {"ui/output/P.cpp", "#include \"app/frmMain.h\"\n#include \"ui/session/frmSession.h\"\n#include <QWidget>\n",
         ""},
        {"platform/Q.cpp", "#include <QImage>\n#include <QNetworkReply>\n", ""},
        {"engine/R.cpp", "#include \"engine/detail/bmCalcErrors.h\"\n#include \"detail/x.h\"\n#include <cmath>\n", ""},
        {"tests/models/S_test.cpp", "#include \"models/detail/SearchKernel.h\"\n#include <QString>\n", ""},
        {"app/T.cpp", "#include \"app/detail/DialogPrompt.h\"\n", ""},
        {"report/AC.cpp", "#include \"presentation/bmChartModel.h\"\n#include \"graphs/bmChartPainter.h\"\n", ""},
        {"export/AD.cpp", "#include \"report/bmReportContent.h\"\n#include \"platform/bmPrompter.h\"\n", ""},
        // Build folders' generated files are no sources.
        {"build-clang/ui/output/moc_U.cpp", "#include \"../../ui/output/detail/U.h\"\n", ""},
        {"build-fuzz/ui/output/moc_V.cpp", "#include <QWidget>\n#include \"../../ui/output/detail/V.h\"\n", ""},
        {"engine/build/W.cpp", "#include \"models/detail/SearchKernel.h\"\n", ""},
    };
    for (const Case& c : cases) {
        // All cases share the same assertions, so the trace is what tells which planted file
        // failed.
        SCOPED_TRACE(c.file);
        // A fresh tree for each case keeps the files of earlier cases out of the count.
        PlantedTree tree;
        tree.Plant(c.file, c.text);
        const std::vector<std::string> violations = layering::Check(tree.Root(), options());
        if (std::string(c.rule).empty()) {
            EXPECT_TRUE(violations.empty()) << joined(violations);
        } else {
            // An assertion that stops the test, because the next lines read the first element. It
            // also ends the loop, so cases after a failing one do not run.
            ASSERT_EQ(violations.size(), 1u) << joined(violations);
            // Searching backwards from position 0 can only match at the start, so the message must
            // begin with the path and line, as in "foundation/A.cpp:1: ". This also pins down that
            // paths are relative to the root.
            EXPECT_EQ(violations[0].rfind(std::string(c.file) + ":1: ", 0), 0u) << violations[0];
            EXPECT_NE(violations[0].find(c.rule), std::string::npos) << violations[0];
        }
    }
}
