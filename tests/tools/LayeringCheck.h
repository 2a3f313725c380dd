// LayeringCheck: finds includes that break the layering of the source folders.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace layering {

// The rules, each checked on every #include of every source file below the root:
//   - the engine folders, presentation and ledgerflow include no Qt header;
//   - platform, graphs, export and report include no Qt Widgets header;
//   - no folder below the windows (the engine folders, ledgerflow, platform, presentation,
//     graphs, export, report) includes a header of the windows: anything under ui/, or app/;
//   - a Widgets folder (app, ui/run, ui/session, ui/output, lower to higher) includes
//     headers of its own or lower Widgets folders only (app/main.cpp, the executable, is exempt);
//   - no file includes another folder's detail/ header (tests/<id> counts as the folder <id>).
struct Options {
    // Names of the Qt Widgets module's headers ("QWidget", "qdialog.h", ...).
    std::set<std::string> widgetsHeaders;
};

// The header names of the Qt Widgets include folder (empty when it is not there), with the
// print dialogs of Qt Print Support, which are widgets too.
std::set<std::string> WidgetsHeadersIn(const std::filesystem::path& widgetsIncludeDir);

// One line per violation: "<file relative to root>:<line>: <rule>: <included name>".
std::vector<std::string> Check(const std::filesystem::path& root, const Options& options);

} // namespace layering
