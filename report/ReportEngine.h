// The report engine: report definitions, a provider of data sets and the
// report parameters (texts, as the report window passes them) give the
// render tree of the report.
#pragma once

#include "ledgerflow/Item.h"
#include "report/RenderTree.h"
#include "report/ReportDefinitionSet.h"

#include <map>

namespace Report {

// Serves the data sets of a definition by name. Every definition, the root
// and each subreport, asks for each of its data sets.
class DataSetProvider {
public:
    virtual ~DataSetProvider() = default;
    // The list of that name for that definition, or null when there is none.
    virtual const Ledgerflow::ItemListBase* DataSet(const QString& definition, const QString& dataSet) = 0;
};

// Serves the same lists, by data-set name, to every definition.
class MapDataSetProvider : public DataSetProvider {
public:
    void Add(const QString& dataSet, const Ledgerflow::ItemListBase& list) { m_lists[dataSet] = &list; }
    const Ledgerflow::ItemListBase* DataSet(const QString& definition, const QString& dataSet) override;

private:
    std::map<QString, const Ledgerflow::ItemListBase*> m_lists;
};

class ReportEngine {
public:
    explicit ReportEngine(const DefinitionSet& definitions) : m_definitions(definitions) {}

    // Every parameter of the root must be given, and only those; each text
    // is converted to the parameter's type ("true"/"false" for bool, a
    // decimal number for int). A text that does not convert raises a
    // BmException naming the parameter and the text.
    RenderTree Build(const QString& root, const std::map<QString, QString>& parameterTexts,
                     DataSetProvider& provider) const;

    // The converted value of a parameter text (exposed for the report window).
    static Ledgerflow::FieldValue ConvertParameter(const Parameter& parameter, const QString& text);

private:
    const DefinitionSet& m_definitions;
};

}  // namespace Report
