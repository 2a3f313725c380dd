// The report definitions the program carries in its resources, loaded and
// checked together: every subreport named exists and every parameter it
// takes is passed with a value of its type.
#pragma once

#include "report/ReportDefinition.h"

#include <QStringList>

#include <map>

namespace Report {

class DefinitionSet {
public:
    // The definitions of the program's report, from the resource folder
    // ":/report/definitions".
    static const DefinitionSet& Builtin();
    // Definitions from (name of source, text) pairs; for tests of the format.
    static DefinitionSet FromTexts(const std::vector<std::pair<QString, QString>>& sources);

    const Definition* Find(const QString& name) const;
    const Definition& Get(const QString& name) const;  // raises when absent
    QStringList Names() const;

    // The type a term gives: that of its one operand, else text.
    static FieldType TermType(const Term& term);

private:
    void Add(Definition def);
    void CheckWiring() const;
    std::map<QString, Definition> m_definitions;
};

// The name of the root definition of the printed report.
inline const char* const kRootDefinition = "CohortBase";

}  // namespace Report
