// LayeringCheck: folder of each file, the includes it names, and the five rules.
#include "LayeringCheck.h"

#include <algorithm>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace layering {
namespace {

// A source folder has to be named in one of these four lists. For a folder in none of them
// folderOf returns an empty string, and Check then applies only the detail/ rule to its files.
const std::vector<std::string> kEngine = {"foundation", "session", "stats",   "models", "results",
                                          "datainput",  "engine",  "compare", "run",    "harness"};
const std::vector<std::string> kNoQt = {"presentation", "ledgerflow"};
// These folders may include Qt headers, but no Widgets ones.
const std::vector<std::string> kNoWidgets = {"platform", "graphs", "export", "report"};
// The order is itself a rule: widgetsRank returns the position, from 0 for app to 3 for ui/output,
// and Check reports an include whose rank is higher than the including file's.
const std::vector<std::string> kWidgets = {"app", "ui/run", "ui/session", "ui/output"};

std::vector<std::string> allFolders()
{
    std::vector<std::string> all = kEngine;
    for (const auto* list : {&kNoQt, &kNoWidgets, &kWidgets}) all.insert(all.end(), list->begin(), list->end());
    return all;
}

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The longest folder that is a prefix of the path ("ui/session/x.h" is in ui/session).
std::string folderOf(const std::string& path)
{
    std::string best;
    for (const std::string& folder : allFolders()) {
        // The slash is part of the comparison, so "engineering/x.h" does not count as engine. A
        // path such as "ui/graphs/x.h" matches no folder and gives an empty result.
        if (path.compare(0, folder.size() + 1, folder + "/") == 0 && folder.size() > best.size()) best = folder;
    }
    return best;
}

// Turns a folder into the name its tests folder has, so ui/session becomes ui_session.
std::string idOf(const std::string& folder)
{
    std::string id = folder;
    std::replace(id.begin(), id.end(), '/', '_');
    return id;
}

bool isSource(const fs::path& p)
{
    const std::string e = p.extension().string();
    return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".cc" || e == ".cxx" || e == ".hxx";
}

// Decides by the name alone: an optional module folder, then a class name, a module name or a
// lower-case q header. "QtCore/QThread", "QtGui" and "qglobal.h" match, while the standard <queue>
// does not because it lacks the ".h".
bool isQtHeader(const std::string& name)
{
    static const std::regex qt(R"(^(Qt[A-Za-z0-9]*/)?(Q[A-Za-z0-9_]+|Qt[A-Za-z0-9]*|q[a-z0-9_]+\.h)$)");
    return std::regex_match(name, qt);
}

bool isWidgetsHeader(const std::string& name, const Options& options)
{
    // The module's own prefix is enough, so these names are recognised even when the header set
    // holds no entry for them.
    if (name.rfind("QtWidgets", 0) == 0) return true;
    std::string bare = name;
    const size_t slash = bare.rfind('/');
    if (slash != std::string::npos) bare = bare.substr(slash + 1);
    // The set holds bare file names, hence the cut at the last slash:
    // "QtPrintSupport/QPrintDialog" is looked up as "QPrintDialog". The full name must also look
    // like a Qt header, so "platform/QWidget" does not count.
    return isQtHeader(name) && options.widgetsHeaders.count(bare) > 0;
}

// Gives -1 outside the Widgets folders, which callers also use as the test for not being one of
// them.
int widgetsRank(const std::string& folder)
{
    const auto it = std::find(kWidgets.begin(), kWidgets.end(), folder);
    return it == kWidgets.end() ? -1 : static_cast<int>(it - kWidgets.begin());
}

// Whether an included name is a header of the windows: anything under ui/, or of app/.
bool isWindowsHeader(const std::string& name)
{
    // The prefix test is needed for paths like "ui/presentation/x.h", for which folderOf finds no
    // folder; the rank test adds app/.
    return name.rfind("ui/", 0) == 0 || widgetsRank(folderOf(name)) >= 0;
}

} // namespace

std::set<std::string> WidgetsHeadersIn(const fs::path& dir)
{
    std::set<std::string> names = {"QPrintDialog",          "QPrintPreviewDialog",   "QPrintPreviewWidget",
                                   "QPageSetupDialog",      "QAbstractPrintDialog",  "qprintdialog.h",
                                   "qprintpreviewdialog.h", "qprintpreviewwidget.h", "qpagesetupdialog.h",
                                   "qabstractprintdialog.h"};
    std::error_code ec;
    // With an empty or missing folder the result is just the print dialog names above.
    if (dir.empty() || !fs::is_directory(dir, ec)) return names;
    for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
    return names;
}

// Collects the source files first, then reads each line by line and tests every include against
// all the rules, so one include can give more than one line. A root that cannot be opened yields
// no files and therefore an empty result.
std::vector<std::string> Check(const fs::path& root, const Options& options)
{
    std::vector<std::string> violations;
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Hidden folders and build folders hold no sources: build/ anywhere, and build*/ at the
        // top as the build scripts make them (build-clang/, build-fuzz/, build-address/ ...).
        const bool bBuild = name == "build" || (it.depth() == 0 && name.rfind("build", 0) == 0);
        // Only directories are skipped by name. A file called build_x.cpp at the top is still
        // read, and so is a folder engine/builders, since below the top only the exact name
        // "build" counts.
        if (it->is_directory() && (bBuild || name.rfind('.', 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
    }
    // Directory iteration has no fixed order; sorting makes the report the same on each run.
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files) {
        // Forward slashes on every platform, as the folder lists and the tests/ prefix expect.
        const std::string rel = fs::relative(file, root).generic_string();
        std::string folder = folderOf(rel);
        // A folder's tests count as that folder for its private headers only.
        std::string detailOwner = folder;
        if (folder.empty() && rel.rfind("tests/", 0) == 0) {
            // For "tests/models/S_test.cpp" the next slash is at 12, so six characters from
            // position 6 give "models". A file directly in tests/ yields its own file name, which
            // is no folder's id.
            const std::string id = rel.substr(6, rel.find('/', 6) - 6);
            for (const std::string& f : allFolders()) {
                if (idOf(f) == id) detailOwner = f;
            }
        }
        std::ifstream in(file);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string name = m[1].str();
            const std::string where = rel + ":" + std::to_string(number) + ": ";

            if ((contains(kEngine, folder) || contains(kNoQt, folder)) && isQtHeader(name)) {
                violations.push_back(where + "Qt header in a folder without Qt: " + name);
            }
            if (contains(kNoWidgets, folder) && isWidgetsHeader(name, options)) {
                violations.push_back(where + "Qt Widgets header in a folder without Widgets: " + name);
            }
            // Relative names count from the including file's folder ("../ui/output/x.h").
            const std::string path = name.compare(0, 3, "../") == 0
                                         ? (fs::path(rel).parent_path() / name).lexically_normal().generic_string()
                                         : name;
            // Tests the resolved path, so "../ui/graphs/x.h" in report/ is seen as
            // "ui/graphs/x.h". The message still shows the name as it was written.
            if (!folder.empty() && widgetsRank(folder) < 0 && isWindowsHeader(path)) {
                violations.push_back(where + "header of the windows in a folder below them: " + name);
            }
            const int rank = widgetsRank(folder);
            if (rank >= 0 && rel != "app/main.cpp") {
                const int included = widgetsRank(folderOf(name));
                // A header outside the Widgets folders has rank -1 and so can never exceed the
                // file's own rank.
                if (included > rank) {
                    violations.push_back(where + "header of a higher Widgets folder: " + name);
                }
            }
            const size_t detail = name.find("detail/");
            if (detail != std::string::npos) {
                std::string owner;
                if (detail == 0) {
                    // Relative to the including file.
                    owner = folderOf(fs::path(rel).parent_path().generic_string() + "/x");
                    // A file under tests/ has no folder of its own, so its local detail/ counts as
                    // belonging to the folder it tests.
                    if (owner.empty()) owner = detailOwner;
                } else {
                    owner = folderOf(path.substr(0, path.find("detail/")) + "x");
                    // The detail/ must sit directly in a known folder. "stats/detail/x.h" gives
                    // stats, but "ui/detail/X.h" has no owner, and the "?" makes a value that
                    // equals no folder, so it is reported whoever includes it.
                    if (owner + "/" != path.substr(0, path.find("detail/"))) owner = "?" + path;
                }
                if (owner != detailOwner) {
                    violations.push_back(where + "another folder's detail/ header: " + name);
                }
            }
        }
    }
    return violations;
}

} // namespace layering
