// Test-only dump of an output file as text: session summary, entries, models, APCs and AAPCs.
#pragma once

#include <string>

// Every number is printed with 17 significant digits, so two dumps are equal exactly
// when the stored results are. Raises the handler's BmException for a bad file.
std::string BmoDumpFile(const char* sFileName);
