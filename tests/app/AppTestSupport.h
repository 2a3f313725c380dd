// Test support of the shell: a QApplication, a private settings home, file helpers.
#pragma once

#include "platform/AnsweringPrompter.h"
#include "platform/NetworkStatus.h"
#include "platform/UrlOpener.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

namespace app_test {

// The settings file of this test process (below its own XDG_CONFIG_HOME).
QString SettingsFile();
// Removes the settings file so that the next bmRegistry creates it anew.
void RemoveSettings();
std::string ReadBytes(const QString& path);
void WriteBytes(const QString& path, const std::string& bytes);
// The lines of a text, without their line ends ("\n" or "\r\n").
std::vector<std::string> Lines(const std::string& text);
// "section|key|value" for every key line of an INI text, in file order.
std::vector<std::string> KeyLines(const std::string& text);
// Everything written to the stream so far.
std::string ReadStream(std::FILE* stream);
// A fresh folder for this test (removed at process end).
QString FreshFolder();

// What a help command meets, for the test's lifetime: a network that is there or not, an opener that
// records what it is asked to open, and a prompter that answers and records every message.
struct HelpDoubles {
    explicit HelpDoubles(bool online) : network(online) {}
    FixedNetworkStatus network;
    ScopedNetworkStatus networkScope{network};
    RecordingUrlOpener opener;
    ScopedUrlOpener openerScope{opener};
    AnsweringPrompter prompter;
    ScopedPrompter prompterScope{prompter};
};

} // namespace app_test
