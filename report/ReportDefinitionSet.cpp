// Loading the report definitions and checking the subreport wiring.
#include "report/ReportDefinitionSet.h"

#include "foundation/BmException.h"
#include "report/detail/ReportErrors.h"

#include <QDir>
#include <QFile>

// Collects report definitions into one set and proves their subreport links before the set can be
// used. Texts come either from the caller or, for the built-in set, from the program's resources,
// and both ways run through FromTexts. That parses and adds each definition first and checks the
// wiring last, so a set handed out by it has passed both steps. The engine leans on this: it looks
// up subreport parameters without testing the result.
static void InitReportResources()
{
    // Q_INIT_RESOURCE declares an outside function, so it has to be expanded in the global
    // namespace; moved into Report it would name a function that does not exist.
    Q_INIT_RESOURCE(report_definitions);
}

namespace Report {

using detail::Fail;

// Several operands are joined to text whatever their own types, so two Int parts 1 and 2 give the
// text "12". A term without operands counts as text too.
FieldType DefinitionSet::TermType(const Term& term)
{
    return term.parts.size() == 1 ? term.parts.front().type : FieldType::Text;
}

void DefinitionSet::Add(Definition def)
{
    if (m_definitions.count(def.name))
        Fail(QStringLiteral("Report definition \"%1\" (in \"%2\") is given twice").arg(def.name, def.source),
             "Add()");
    // The key is copied first because def, its name included, is moved from in the same call.
    const QString name = def.name;
    m_definitions.emplace(name, std::move(def));
}

const Definition* DefinitionSet::Find(const QString& name) const
{
    const auto it = m_definitions.find(name);
    return it == m_definitions.end() ? nullptr : &it->second;
}

const Definition& DefinitionSet::Get(const QString& name) const
{
    const Definition* def = Find(name);
    if (!def)
        Fail(QStringLiteral("Report definition \"%1\" does not exist").arg(name), "Get()");
    return *def;
}

QStringList DefinitionSet::Names() const
{
    QStringList names;
    for (const auto& [name, def] : m_definitions)
        names << name;
    return names;
}

namespace {

// Goes down into the children of groups with the same def, so a subreport inside a group is held
// to the rules of the definition around it. The first fault ends the check.
void CheckElements(const DefinitionSet& set, const Definition& def, const std::vector<Element>& elements)
{
    for (const Element& e : elements) {
        CheckElements(set, def, e.children);
        if (e.kind != Element::Subreport)
            continue;
        const auto where = QStringLiteral("Report definition \"%1\", line %2: ").arg(def.source).arg(e.line);
        const Definition* child = set.Find(e.subreport);
        if (!child)
            Fail(where + QStringLiteral("subreport \"%1\" does not exist").arg(e.subreport), "CheckWiring()");
        // Comparing addresses finds a definition that names itself, since def and child both refer
        // to entries of the map. A footer marks a root definition, which cannot be nested.
        if (child == &def || !child->footer.parts.empty())
            Fail(where + QStringLiteral("\"%1\" cannot be a subreport here").arg(e.subreport), "CheckWiring()");
        for (const Element::Binding& b : e.bindings) {
            const Parameter* p = child->FindParameter(b.parameter);
            if (!p)
                Fail(QStringLiteral("Report definition \"%1\", line %2: subreport \"%3\" has no parameter \"%4\"")
                         .arg(def.source).arg(b.line).arg(e.subreport, b.parameter),
                     "CheckWiring()");
            const FieldType given = DefinitionSet::TermType(b.value);
            // A Text parameter takes a value of any type, as the engine turns it into text.
            // Otherwise types must match: an Int passed to a Bool fails, and so does a two-part
            // term passed to an Int, because it counts as text.
            if (given != p->type && p->type != FieldType::Text)
                Fail(QStringLiteral("Report definition \"%1\", line %2: parameter \"%3\" of \"%4\" is %5, "
                                    "the value passed is %6")
                         .arg(def.source).arg(b.line).arg(b.parameter, e.subreport,
                              QLatin1String(Ledgerflow::FieldTypeName(p->type)),
                              QLatin1String(Ledgerflow::FieldTypeName(given))),
                     "CheckWiring()");
        }
        // The reverse check: parameters have no defaults, and the engine reads them with at(),
        // which would throw on one that was not passed.
        for (const Parameter& p : child->parameters) {
            bool bound = false;
            for (const Element::Binding& b : e.bindings)
                bound = bound || b.parameter == p.name;
            if (!bound)
                Fail(where + QStringLiteral("parameter \"%1\" of subreport \"%2\" is not passed").arg(p.name, e.subreport),
                     "CheckWiring()");
        }
        for (const Element& sub : child->body)
            if (sub.kind == Element::Subreport)
                Fail(where + QStringLiteral("subreport \"%1\" holds subreports of its own").arg(e.subreport),
                     "CheckWiring()");
    }
}

}  // namespace

void DefinitionSet::CheckWiring() const
{
    for (const auto& [name, def] : m_definitions)
        CheckElements(*this, def, def.body);
}

DefinitionSet DefinitionSet::FromTexts(const std::vector<std::pair<QString, QString>>& sources)
try {
    DefinitionSet set;
    for (const auto& [source, text] : sources)
        set.Add(ParseDefinition(text, source));
    // Must wait until all texts are added, as a definition may name a subreport that comes later
    // in the list.
    set.CheckWiring();
    return set;
} catch (BmException& e) {
    e.AddCallpath("FromTexts()", "DefinitionSet");
    throw;
}

const DefinitionSet& DefinitionSet::Builtin()
try {
    // Built on the first call and kept until the program ends, so the reference stays valid. If
    // loading throws, the static stays uninitialised and the next call tries again.
    static const DefinitionSet set = [] {
        InitReportResources();
        std::vector<std::pair<QString, QString>> sources;
        const QDir dir(QStringLiteral(":/report/definitions"));
        // Sorting by name fixes the load order, and with it which of several faults is reported
        // first.
        const QStringList files = dir.entryList({QStringLiteral("*.bmrd")}, QDir::Files, QDir::Name);
        if (files.isEmpty())
            Fail(QStringLiteral("The report definitions are missing from the program's resources"), "Builtin()");
        for (const QString& file : files) {
            QFile f(dir.filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                Fail(QStringLiteral("Report definition \"%1\" cannot be read").arg(file), "Builtin()");
            sources.emplace_back(file, QString::fromUtf8(f.readAll()));
        }
        return FromTexts(sources);
    }();
    return set;
} catch (BmException& e) {
    e.AddCallpath("Builtin()", "DefinitionSet");
    throw;
}

}  // namespace Report
