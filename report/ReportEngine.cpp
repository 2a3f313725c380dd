// Binding report definitions to data sets and parameters: filters, hide
// rules, groups and subreports, down to the render tree.
#include "report/ReportEngine.h"

#include "foundation/BmException.h"
#include "report/detail/ReportErrors.h"

#include <set>

namespace Report {

using detail::Fail;
using Ledgerflow::FieldValue;

// Turns a report definition, parameter texts and data sets into a render tree. Build converts the
// texts and creates an Instance for the root, which fetches and filters its rows on construction;
// Emit then walks the body, calling itself for groups and creating a further Instance for a
// subreport. The row passed along is the scope for field operands, and it is null at the top of
// each instance. Instances hold plain pointers into the provider's lists, so these must stay alive
// and unchanged until Build returns. The map provider ignores the definition name, so equally
// named data sets share one list.
const Ledgerflow::ItemListBase* MapDataSetProvider::DataSet(const QString& /*definition*/, const QString& dataSet)
{
    const auto it = m_lists.find(dataSet);
    return it == m_lists.end() ? nullptr : it->second;
}

// The result holds the alternative that matches the declared type, which later comparisons with
// row fields depend on. Bool and Int ignore outer blanks, so " 42 " gives 42.
FieldValue ReportEngine::ConvertParameter(const Parameter& parameter, const QString& text)
{
    const QString t = text.trimmed();
    switch (parameter.type) {
    case FieldType::Bool:
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        Fail(QStringLiteral("Report parameter \"%1\" (value=\"%2\") is not a bool: \"true\" or \"false\" expected")
                 .arg(parameter.name, text),
             "ConvertParameter()");
    case FieldType::Int: {
        bool ok = false;
        // With base 10 fixed, "0x1F" is refused and "010" is ten. Empty text and numbers out of
        // range also clear ok.
        const int value = t.toInt(&ok, 10);
        if (!ok)
            Fail(QStringLiteral("Report parameter \"%1\" (value=\"%2\") is not an int in [%3, %4]")
                     .arg(parameter.name, text)
                     .arg(std::numeric_limits<int32_t>::min())
                     .arg(std::numeric_limits<int32_t>::max()),
                 "ConvertParameter()");
        return static_cast<int32_t>(value);
    }
    // Text keeps the blanks around it: text is returned here, not the trimmed t.
    default:
        return text.toStdString();
    }
}

namespace {

// The case numbers are positions in the FieldValue variant, so reordering its alternatives means
// changing them here as well. Alternatives without a case print as nothing.
QString TextOf(const FieldValue& v)
{
    switch (v.index()) {
    case 0: return QString::number(std::get<int32_t>(v));
    case 1: return std::get<bool>(v) ? QStringLiteral("Yes") : QStringLiteral("No");
    // Twelve significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3; large values
    // switch to exponent form.
    case 2: return QString::number(std::get<double>(v), 'g', 12);
    case 3: return QString::fromStdString(std::get<std::string>(v));
    case 5: {
        QStringList parts;
        for (const std::string& s : std::get<Ledgerflow::TextList>(v))
            parts << QString::fromStdString(s);
        return parts.join(QStringLiteral(" // "));
    }
    default: return QString();
    }
}

// One instance of a definition: its parameter values and its filtered rows.
class Instance {
public:
    // The parameters must be in place before the body runs, since FetchRows filters by them. Rows
    // are pushed in the order of def.dataSets, which lets an element's dataSet index m_rows
    // directly. Set, definition and provider are kept by reference and must outlive the instance.
    Instance(const DefinitionSet& set, const Definition& def, std::map<QString, FieldValue> params,
             DataSetProvider& provider)
        : m_set(set), m_def(def), m_params(std::move(params)), m_provider(provider)
    {
        for (const DataSetDef& ds : def.dataSets)
            m_rows.push_back(FetchRows(ds));
    }

    void Emit(const std::vector<Element>& elements, const Ledgerflow::Item* row, int depth, bool firstGroup,
              std::vector<RenderNode>& out) const;

private:
    std::vector<const Ledgerflow::Item*> FetchRows(const DataSetDef& ds) const;
    FieldValue Eval(const Operand& o, const Ledgerflow::Item* row) const;
    QString Text(const Term& t, const Ledgerflow::Item* row) const;
    bool Hidden(const Expr& e, const Ledgerflow::Item* row) const;
    bool True(const Expr& e, const Ledgerflow::Item* row) const;
    void EmitTable(const Element& e, std::vector<RenderNode>& out) const;
    void EmitSubreport(const Element& e, const Ledgerflow::Item* row, int depth,
                       std::vector<RenderNode>& out) const;
    QStringList Lines(const std::vector<Element>& lines, const Ledgerflow::Item* row) const;

    const DefinitionSet& m_set;
    const Definition& m_def;
    std::map<QString, FieldValue> m_params;
    DataSetProvider& m_provider;
    std::vector<std::vector<const Ledgerflow::Item*>> m_rows;
};

std::vector<const Ledgerflow::Item*> Instance::FetchRows(const DataSetDef& ds) const
{
    const Ledgerflow::ItemListBase* list = m_provider.DataSet(m_def.name, ds.name);
    if (!list)
        Fail(QStringLiteral("Data set \"%1\" of report definition \"%2\" was not provided").arg(ds.name, m_def.name),
             "FetchRows()");
    // Types are compared by address. Field positions in the definition were resolved against
    // ds.itemType and would mean other fields in a different type.
    if (&list->ItemTypeInfo() != ds.itemType)
        Fail(QStringLiteral("Data set \"%1\" of report definition \"%2\" holds rows of %3, the definition needs %4")
                 .arg(ds.name, m_def.name, QString::fromStdString(list->ItemTypeInfo().FullName()),
                      QString::fromStdString(ds.itemType->FullName())),
             "FetchRows()");
    std::vector<const Ledgerflow::Item*> rows;
    for (std::size_t i = 0; i < list->Count(); ++i) {
        const Ledgerflow::Item& item = list->At(i);
        bool keep = true;
        // All filters must hold, and a data set without filters keeps every row. Values are equal
        // only if they hold the same alternative, so the Int 1 does not match the text "1".
        for (const DataSetDef::Filter& f : ds.filters)
            keep = keep && item.Value(f.field) == m_params.at(f.parameter);
        if (keep)
            rows.push_back(&item);
    }
    return rows;
}

FieldValue Instance::Eval(const Operand& o, const Ledgerflow::Item* row) const
{
    switch (o.kind) {
    case Operand::Literal: return o.literal;
    case Operand::ParameterRef: return m_params.at(o.name);
    // Outside a group there is no row, and a field then reads as empty text instead of failing.
    case Operand::FieldRef: return row ? row->Value(o.field) : FieldValue(std::string());
    }
    return FieldValue(std::string());
}

QString Instance::Text(const Term& t, const Ledgerflow::Item* row) const
{
    QString s;
    for (const Operand& o : t.parts)
        s += TextOf(Eval(o, row));
    return s;
}

// Or and And stop at the first argument that decides. With no arguments Or is false and And is
// true.
bool Instance::True(const Expr& e, const Ledgerflow::Item* row) const
{
    switch (e.kind) {
    case Expr::None: return false;
    case Expr::Or:
        for (const Expr& a : e.args)
            if (True(a, row))
                return true;
        return false;
    case Expr::And:
        for (const Expr& a : e.args)
            if (!True(a, row))
                return false;
        return true;
    case Expr::Not: return !True(e.args.front(), row);
    // A value that is not a bool counts as false, including a field read without a row.
    case Expr::Value: {
        const FieldValue v = Eval(e.operand, row);
        return std::holds_alternative<bool>(v) && std::get<bool>(v);
    }
    case Expr::Compare: {
        // Reads the operands of the two arguments directly, so each side has to be a plain value;
        // a nested rule would not be evaluated here.
        const FieldValue l = Eval(e.args[0].operand, row), r = Eval(e.args[1].operand, row);
        // Variants of different types are ordered by their position and not by content: Int is 0
        // and text is 3, so Int 500 is less than the text "1".
        switch (e.cmp) {
        case Expr::Eq: return l == r;
        case Expr::Ne: return l != r;
        case Expr::Lt: return l < r;
        case Expr::Le: return l <= r;
        case Expr::Gt: return l > r;
        case Expr::Ge: return l >= r;
        }
    }
    }
    return false;
}

bool Instance::Hidden(const Expr& e, const Ledgerflow::Item* row) const
{
    return e.kind != Expr::None && True(e, row);
}

// Hidden lines and lines that come out blank are dropped, so a caption whose fields are empty
// leaves no gap. Kept lines are not trimmed.
QStringList Instance::Lines(const std::vector<Element>& lines, const Ledgerflow::Item* row) const
{
    QStringList out;
    for (const Element& l : lines) {
        if (Hidden(l.hideIf, row))
            continue;
        const QString s = Text(l.term, row);
        if (!s.trimmed().isEmpty())
            out << s;
    }
    return out;
}

// Takes no row from its surroundings: inside a group it still prints all rows of its data set. To
// narrow rows per group, pass the key to a subreport whose data set filters on it.
void Instance::EmitTable(const Element& e, std::vector<RenderNode>& out) const
{
    const std::vector<const Ledgerflow::Item*>& rows = m_rows[e.dataSet];
    if (rows.empty())
        return;  // a table without rows prints nothing, its captions neither
    // The hide rules, captions, notes and headers are all read through the first row, so a column
    // is shown or hidden for the whole table, not cell by cell.
    const Ledgerflow::Item* first = rows.front();
    if (Hidden(e.hideIf, first))
        return;
    RenderNode n;
    n.kind = RenderNode::Table;
    n.captions = Lines(e.captions, first);
    n.notes = Lines(e.notes, first);
    std::vector<const Element::Column*> shown;
    for (const Element::Column& c : e.columns)
        if (!Hidden(c.hideIf, first))
            shown.push_back(&c);
    if (shown.empty())
        return;
    // A record prints its first row alone, turned on its side: two shown columns give two rows of
    // label and value, even if the data set has five rows. A table would give a header and five
    // rows of two cells.
    if (e.kind == Element::Record) {
        for (const Element::Column* c : shown)
            n.rows.push_back({Text(c->header, first), TextOf(first->Value(c->field))});
    } else {
        for (const Element::Column* c : shown)
            n.header << Text(c->header, first);
        for (const Ledgerflow::Item* r : rows) {
            QStringList cells;
            for (const Element::Column* c : shown)
                cells << TextOf(r->Value(c->field));
            n.rows.push_back(cells);
        }
    }
    out.push_back(std::move(n));
}

// Bindings are evaluated against the parent's row, and that is how the parent's fields reach the
// child, whose own body starts without a row. A new Instance is made per call, so a subreport in a
// group fetches and filters its rows again for each key.
void Instance::EmitSubreport(const Element& e, const Ledgerflow::Item* row, int depth,
                             std::vector<RenderNode>& out) const
{
    const Definition& child = m_set.Get(e.subreport);
    std::map<QString, FieldValue> params;
    for (const Element::Binding& b : e.bindings) {
        // Not tested for null, because CheckWiring has refused bindings to unknown parameters.
        const Parameter* p = child.FindParameter(b.parameter);
        // Int 7 passed to a Text parameter becomes "7", so that it can equal a text field in a
        // filter; passed to an Int parameter it stays the number 7 through the next branch. Terms
        // with several parts are joined to text.
        if (p->type == FieldType::Text && DefinitionSet::TermType(b.value) != FieldType::Text)
            params[b.parameter] = Text(b.value, row).toStdString();
        else if (b.value.parts.size() == 1)
            params[b.parameter] = Eval(b.value.parts.front(), row);
        else
            params[b.parameter] = Text(b.value, row).toStdString();
    }
    const Instance sub(m_set, child, std::move(params), m_provider);
    RenderNode section;
    section.kind = RenderNode::Section;
    section.text = child.name;
    // Headings go one level deeper than the place of the subreport: in a group of the root body
    // that is level 3. With firstGroup false, a page break in the child's body prints even under
    // the first group.
    sub.Emit(child.body, nullptr, depth + 1, false, section.children);
    // A subreport that produced nothing leaves no empty section behind.
    if (!section.children.empty())
        out.push_back(std::move(section));
}

// Appends to out in definition order. A group gets no node of its own; what its children produce
// lands in the same list, one level deeper.
void Instance::Emit(const std::vector<Element>& elements, const Ledgerflow::Item* row, int depth,
                    bool firstGroup, std::vector<RenderNode>& out) const
{
    for (const Element& e : elements) {
        switch (e.kind) {
        case Element::Heading:
        case Element::Text:
        case Element::Note: {
            if (Hidden(e.hideIf, row))
                break;
            RenderNode n;
            n.kind = e.kind == Element::Heading ? RenderNode::Heading
                     : e.kind == Element::Text  ? RenderNode::Text
                                                : RenderNode::Note;
            n.text = Text(e.term, row);
            n.level = depth;
            if (!n.text.trimmed().isEmpty())
                out.push_back(std::move(n));
            break;
        }
        // With three groups and a page break as first child, breaks come before the second and
        // third. Outside a group firstGroup is false, so the hide rule alone decides.
        case Element::PageBreak:
            // Inside a group a page break separates the groups.
            if (!firstGroup && !Hidden(e.hideIf, row)) {
                RenderNode n;
                n.kind = RenderNode::PageBreak;
                out.push_back(n);
            }
            break;
        case Element::Table:
        case Element::Record:
            EmitTable(e, out);
            break;
        case Element::Image:
            // Unlike a table, the hide rule and captions are read for each row, so single pictures
            // can be left out.
            for (const Ledgerflow::Item* r : m_rows[e.dataSet]) {
                if (Hidden(e.hideIf, r))
                    continue;
                // Kept in a local because bytes refers into it; the QByteArray below makes its own
                // copy for the node.
                const FieldValue picture = r->Value(e.field);
                const auto& bytes = std::get<Ledgerflow::Bytes>(picture);
                if (bytes.empty())
                    continue;
                RenderNode n;
                n.kind = RenderNode::Image;
                n.image = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
                n.captions = Lines(e.captions, r);
                out.push_back(std::move(n));
            }
            break;
        case Element::Group: {
            // Judged by the surrounding row, before any row of the group's own data set is read.
            if (Hidden(e.hideIf, row))
                break;
            // Groups in the order their first rows come, each read through its first row.
            std::set<std::vector<FieldValue>> seen;
            bool first = true;
            for (const Ledgerflow::Item* r : m_rows[e.dataSet]) {
                std::vector<FieldValue> key;
                for (int f : e.groupBy)
                    key.push_back(r->Value(f));
                // The set only tells whether a key has come before; the order is that of the rows.
                // Keys 2, 1, 2 give group 2, then group 1, and the third row is skipped. Without
                // key fields all rows share one empty key and form a single group.
                if (!seen.insert(key).second)
                    continue;
                Emit(e.children, r, depth + 1, first, out);
                first = false;
            }
            break;
        }
        case Element::Subreport:
            if (!Hidden(e.hideIf, row))
                EmitSubreport(e, row, depth, out);
            break;
        }
    }
}

}  // namespace

// Raises on an unknown root, on a missing parameter and on a parameter the root does not declare,
// so a misspelt name is reported and not ignored.
RenderTree ReportEngine::Build(const QString& root, const std::map<QString, QString>& parameterTexts,
                               DataSetProvider& provider) const
try {
    const Definition& def = m_definitions.Get(root);
    std::map<QString, FieldValue> params;
    for (const Parameter& p : def.parameters) {
        const auto it = parameterTexts.find(p.name);
        if (it == parameterTexts.end())
            Fail(QStringLiteral("Report parameter \"%1\" of report definition \"%2\" was not given").arg(p.name, root),
                 "Build()");
        params[p.name] = ConvertParameter(p, it->second);
    }
    for (const auto& [name, text] : parameterTexts)
        if (!def.FindParameter(name))
            Fail(QStringLiteral("Report definition \"%1\" has no parameter \"%2\" (value=\"%3\")").arg(root, name, text),
                 "Build()");
    RenderTree tree;
    tree.root.kind = RenderNode::Section;
    tree.root.text = def.name;
    // The parameters are copied, not moved, because the footer below still reads them.
    const Instance instance(m_definitions, def, params, provider);
    instance.Emit(def.body, nullptr, 1, false, tree.root.children);
    // The footer has no row in scope; an operand that is not a literal is looked up by name among
    // the parameters.
    for (const Operand& o : def.footer.parts)
        tree.footer += TextOf(o.kind == Operand::Literal ? o.literal : params.at(o.name));
    tree.footer = tree.footer.trimmed();
    return tree;
} catch (BmException& e) {
    e.AddCallpath("Build()", "ReportEngine");
    throw;
}

}  // namespace Report
