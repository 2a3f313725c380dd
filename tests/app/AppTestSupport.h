// Test support of the shell: a QApplication, a private settings home, file helpers.
#pragma once

#include "platform/AnsweringPrompter.h"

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

} // namespace app_test
