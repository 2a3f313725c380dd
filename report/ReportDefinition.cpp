// Reading a report definition: a line-oriented text of our own. Statements
// are one per line; blocks (dataset, body, table, image, record, group,
// subreport) close with "end"; '#' starts a comment. The format is described
// in report/definitions/README.md.
#include "report/ReportDefinition.h"

#include "foundation/BmException.h"
#include "report/detail/ReportErrors.h"

#include <QStringList>

namespace Report {

using detail::Fail;

// Turns the text of a report definition into a Definition, checking names and types on the way.
// The Parser's constructor cuts the text into lines of tokens; Parse then walks the lines with
// m_pos, while a Cursor walks the tokens of one line. Names are looked up among what has been read
// so far, so parameters and data sets must stand before the lines that use them, and the body
// comes last. The lookups here report a miss as a null pointer or -1, and the parser turns that
// into an error with the source name and line number.
const Parameter* Definition::FindParameter(const QString& parameterName) const
{
    for (const Parameter& p : parameters)
        if (p.name == parameterName)
            return &p;
    return nullptr;
}

// The result is a position in dataSets, which elements and row scopes keep as a plain int; -1
// means not found and doubles as "no row in scope" in the parser.
int Definition::FindDataSet(const QString& dataSetName) const
{
    for (std::size_t i = 0; i < dataSets.size(); ++i)
        if (dataSets[i].name == dataSetName)
            return static_cast<int>(i);
    return -1;
}

namespace {

// The kind keeps a quoted text apart from the same characters unquoted: "or" in quotes is a String
// and cannot act as the keyword.
struct Token {
    enum Kind { Word, String, Op };
    Kind kind;
    QString text;
};

// The number counts from 1 in the source text. It has to be stored, because blank and comment
// lines are dropped and the index in m_lines no longer tells it.
struct Line {
    int number;
    std::vector<Token> tokens;
};

// The punctuation here keeps compound names in one token: "hide-if", "row.age", "Ledgerflow::X"
// and the number "-5" are one Word each. There is no minus operator, so "a-b" is a single name
// too.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '.' || c == ':' || c == '-';
}

// The parsing methods share one rule for m_pos: they are entered with it on their first line and
// return with it on their last one, the "end" of a block. The loop of the caller then steps to the
// next line; a method that stepped past its own "end" would make that loop skip a line.
class Parser {
public:
    // m_source is set before Tokenize runs, since Error already needs it there.
    Parser(const QString& text, const QString& source) : m_source(source) { Tokenize(text); }
    Definition Parse();

private:
    void Tokenize(const QString& text);
    // It does not return, which is why functions with a result, such as FieldOf, can end in a call
    // of it without a return statement.
    [[noreturn]] void Error(int line, const QString& what) const
    {
        Fail(QStringLiteral("Report definition \"%1\", line %2: %3").arg(m_source).arg(line).arg(what),
             "ParseDefinition()");
    }
    // at() throws past the last line, so test AtEnd() before calling this or Keyword().
    const Line& Current() const { return m_lines.at(m_pos); }
    bool AtEnd() const { return m_pos >= m_lines.size(); }
    // front() has a token to give because Tokenize stores no line without one.
    QString Keyword() const { return Current().tokens.front().text; }

    void ParseDataSet(Definition& def);
    std::vector<Element> ParseElements(Definition& def, int scope, bool topLevel);
    Element ParseElement(Definition& def, int scope);

    // Cursor over the tokens of one line.
    struct Cursor {
        // A reference into m_lines, which no longer changes once the constructor is done. Copying
        // a Cursor copies only the position, and a new one starts again at the first token of the
        // line.
        const Line& line;
        std::size_t at = 0;
        bool Done() const { return at >= line.tokens.size(); }
        const Token* Peek() const { return Done() ? nullptr : &line.tokens[at]; }
        // Matches words and operators but not quoted texts, so "+" in quotes remains an operand.
        bool PeekIs(const char* text) const { return Peek() && Peek()->text == QLatin1String(text) && Peek()->kind != Token::String; }
    };
    QString Word(Cursor& c, const char* what) const;
    void Expect(Cursor& c, const char* text) const;
    void ExpectDone(Cursor& c) const;
    Operand ParseOperand(Cursor& c, const Definition& def, int scope) const;
    Term ParseTerm(Cursor& c, const Definition& def, int scope) const;
    Expr ParseOr(Cursor& c, const Definition& def, int scope) const { return ParseChain(c, def, scope, Expr::Or); }
    Expr ParseChain(Cursor& c, const Definition& def, int scope, Expr::Kind kind) const;
    Expr ParseUnary(Cursor& c, const Definition& def, int scope) const;
    Expr ParseHideIf(Cursor& c, const Definition& def, int scope) const;
    int FieldOf(const Definition& def, int dataSet, const QString& name, int line) const;

    QString m_source;
    std::vector<Line> m_lines;
    std::size_t m_pos = 0;
};

// Splits at line feeds and reads each line by itself, so a quoted text cannot run over a line end.
// A carriage return before the line feed counts as space and is skipped. As an example, row.n<=5
// gives the Word row.n, the Op <= and the Word 5.
void Parser::Tokenize(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString& s = lines[n];
        Line line{n + 1, {}};
        int i = 0;
        while (i < s.size()) {
            const QChar c = s[i];
            if (c.isSpace()) {
                ++i;
            } else if (c == '#') {
                // Drops the rest of the line. A '#' inside quotes does not get here, because the
                // branch for texts consumes it.
                break;
            } else if (c == '"') {
                QString value;
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    if (s[i] == '\\' && i + 1 < s.size()) {
                        value += s[i + 1];
                        i += 2;
                    } else if (s[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        value += s[i++];
                    }
                }
                if (!closed)
                    Error(line.number, QStringLiteral("a text is not closed by '\"'"));
                // The token holds the text without its quotes and escapes; an empty text still
                // gives a token.
                line.tokens.push_back({Token::String, value});
            } else if (IsWordChar(c)) {
                int j = i;
                while (j < s.size() && IsWordChar(s[j]))
                    ++j;
                line.tokens.push_back({Token::Word, s.mid(i, j - i)});
                i = j;
            } else {
                // Tried in this order, so the two-character operators must stand before "<", ">"
                // and "=". Otherwise "<=" would be cut into "<" and "=". A "!" without "=" matches
                // nothing and is an error.
                static const char* const ops[] = {"<=", ">=", "!=", "=", "<", ">", "+", "(", ")"};
                bool found = false;
                for (const char* op : ops) {
                    if (s.mid(i).startsWith(QLatin1String(op))) {
                        line.tokens.push_back({Token::Op, QLatin1String(op)});
                        i += static_cast<int>(qstrlen(op));
                        found = true;
                        break;
                    }
                }
                if (!found)
                    Error(line.number, QStringLiteral("unexpected character '%1'").arg(c));
            }
        }
        // Lines left empty by blanks or comments are not stored, which Keyword() relies on.
        if (!line.tokens.empty())
            m_lines.push_back(std::move(line));
    }
}

// Takes one unquoted word and moves on; "what" names the missing thing in the error. A quoted text
// is refused, so names cannot be written in quotes.
QString Parser::Word(Cursor& c, const char* what) const
{
    const Token* t = c.Peek();
    if (!t || t->kind != Token::Word)
        Error(c.line.number, QStringLiteral("%1 expected").arg(QLatin1String(what)));
    ++c.at;
    return t->text;
}

// Steps over a fixed word or operator, such as "by" or "=", which must come next.
void Parser::Expect(Cursor& c, const char* text) const
{
    if (!c.PeekIs(text))
        Error(c.line.number, QStringLiteral("\"%1\" expected").arg(QLatin1String(text)));
    ++c.at;
}

void Parser::ExpectDone(Cursor& c) const
{
    if (!c.Done())
        Error(c.line.number, QStringLiteral("unexpected \"%1\" at the end of the line").arg(c.Peek()->text));
}

// Returns the index in the item type's fields, not the position in the data set's own list. The
// two errors tell a field the type lacks from one that exists but that the data set has not
// declared.
int Parser::FieldOf(const Definition& def, int dataSet, const QString& name, int line) const
{
    const DataSetDef& ds = def.dataSets.at(dataSet);
    const int index = ds.itemType->FieldIndex(name.toStdString());
    if (index < 0)
        Error(line, QStringLiteral("field \"%1\" does not exist in %2")
                        .arg(name, QString::fromStdString(ds.itemType->FullName())));
    for (int f : ds.fields)
        if (f == index)
            return index;
    Error(line, QStringLiteral("field \"%1\" is not declared in data set \"%2\"").arg(name, ds.name));
}

// Reads one value and settles its type at once, so that terms and comparisons can be checked while
// parsing. The forms are tried in a fixed order: quoted text, whole number, true or false, "row."
// field, parameter. A parameter whose name looks like an earlier form, such as "true" or "12", can
// therefore be declared but not referred to.
Operand Parser::ParseOperand(Cursor& c, const Definition& def, int scope) const
{
    const Token* t = c.Peek();
    if (!t)
        Error(c.line.number, QStringLiteral("a value expected"));
    ++c.at;
    Operand o;
    if (t->kind == Token::String) {
        o.kind = Operand::Literal;
        o.type = FieldType::Text;
        o.literal = t->text.toStdString();
        return o;
    }
    if (t->kind != Token::Word)
        Error(c.line.number, QStringLiteral("a value expected before \"%1\"").arg(t->text));
    const QString& w = t->text;
    bool isNumber = false;
    // Base 10 and the range of int: "-5" is a number, while "1.5" or a value too large for int
    // fails here and ends up being looked up as a parameter.
    const int number = w.toInt(&isNumber);
    if (isNumber) {
        o.kind = Operand::Literal;
        o.type = FieldType::Int;
        o.literal = static_cast<int32_t>(number);
    } else if (w == QLatin1String("true") || w == QLatin1String("false")) {
        o.kind = Operand::Literal;
        o.type = FieldType::Bool;
        o.literal = (w == QLatin1String("true"));
    } else if (w.startsWith(QLatin1String("row."))) {
        // A scope below 0 means no data set surrounds the line, as in the footer or directly in
        // the body.
        if (scope < 0)
            Error(c.line.number, QStringLiteral("\"%1\": no row is in scope here").arg(w));
        o.kind = Operand::FieldRef;
        // The name without its "row." prefix of four characters; it is kept beside the index for
        // use in messages.
        o.name = w.mid(4);
        o.field = FieldOf(def, scope, o.name, c.line.number);
        o.type = def.dataSets[scope].itemType->fields[o.field].type;
    } else {
        const Parameter* p = def.FindParameter(w);
        if (!p)
            Error(c.line.number, QStringLiteral("parameter \"%1\" does not exist").arg(w));
        o.kind = Operand::ParameterRef;
        o.name = w;
        o.type = p->type;
    }
    return o;
}

// Reads operands joined by "+" and stops at the first token that is not a "+". That lets a field
// name or "hide-if" follow a term on the same line without a separator. At least one operand is
// required, and the types of the parts may differ.
Term Parser::ParseTerm(Cursor& c, const Definition& def, int scope) const
{
    Term term;
    term.parts.push_back(ParseOperand(c, def, scope));
    while (c.PeekIs("+")) {
        ++c.at;
        term.parts.push_back(ParseOperand(c, def, scope));
    }
    // Among the operands only a field can be of type Bytes, since literals and parameters are
    // bool, int or text, so the name in the message is filled.
    for (const Operand& o : term.parts)
        if (o.type == FieldType::Bytes)
            Error(c.line.number, QStringLiteral("field \"%1\" holds a picture, not text").arg(o.name));
    return term;
}

// "a or b or c" and "a and b": a run of operands joined by one keyword.
Expr Parser::ParseChain(Cursor& c, const Definition& def, int scope, Expr::Kind kind) const
{
    const char* keyword = kind == Expr::Or ? "or" : "and";
    // An operand of "or" is a whole "and" chain, which makes "and" bind tighter: "a or b and c"
    // becomes Or(a, And(b, c)).
    auto operand = [&] { return kind == Expr::Or ? ParseChain(c, def, scope, Expr::And) : ParseUnary(c, def, scope); };
    Expr first = operand();
    // A single operand is passed up unwrapped, so no Or or And node has fewer than two arguments.
    if (!c.PeekIs(keyword))
        return first;
    Expr e;
    e.kind = kind;
    e.args.push_back(std::move(first));
    // Further operands join the same node: "a or b or c" is one Or with three arguments, not a
    // nested pair.
    while (c.PeekIs(keyword)) {
        ++c.at;
        e.args.push_back(operand());
    }
    return e;
}

// Reads a "not", a condition in parentheses, a comparison or a lone bool value. This is the lowest
// level of a rule, below "and" and "or".
Expr Parser::ParseUnary(Cursor& c, const Definition& def, int scope) const
{
    if (c.PeekIs("not")) {
        ++c.at;
        Expr e;
        e.kind = Expr::Not;
        // The recursion takes in a whole comparison but no "and" or "or": "not row.n = 3 and b"
        // reads as And(Not(row.n = 3), b).
        e.args.push_back(ParseUnary(c, def, scope));
        return e;
    }
    if (c.PeekIs("(")) {
        ++c.at;
        // Parentheses start again at the "or" level. They enclose conditions, not values: after
        // "(a)" a following "=" is left over and reported as an unexpected rest of the line.
        Expr inner = ParseOr(c, def, scope);
        Expect(c, ")");
        return inner;
    }
    Expr left;
    left.kind = Expr::Value;
    // Each side of a comparison is one operand; "+" is not read here.
    left.operand = ParseOperand(c, def, scope);
    static const std::pair<const char*, Expr::Cmp> cmps[] = {{"=", Expr::Eq},  {"!=", Expr::Ne},
                                                             {"<", Expr::Lt},  {"<=", Expr::Le},
                                                             {">", Expr::Gt},  {">=", Expr::Ge}};
    for (const auto& [text, cmp] : cmps) {
        // The whole token is compared, so "<" does not match "<=" and the order of the table does
        // not matter.
        if (c.Peek() && c.Peek()->kind == Token::Op && c.Peek()->text == QLatin1String(text)) {
            ++c.at;
            Expr right;
            right.kind = Expr::Value;
            right.operand = ParseOperand(c, def, scope);
            // No conversion takes place: an int field against the quoted text "3" is an error,
            // against the bare number 3 it is accepted. Once the types agree, the checks on the
            // left type cover both sides.
            const FieldType lt = left.operand.type, rt = right.operand.type;
            if (lt != rt)
                Error(c.line.number, QStringLiteral("\"%1\" (%2) is compared with a value of type %3")
                                         .arg(left.operand.name.isEmpty() ? QStringLiteral("value") : left.operand.name,
                                              QLatin1String(Ledgerflow::FieldTypeName(lt)),
                                              QLatin1String(Ledgerflow::FieldTypeName(rt))));
            if (lt != FieldType::Int && cmp != Expr::Eq && cmp != Expr::Ne)
                Error(c.line.number, QStringLiteral("only int values can be ordered with \"%1\"").arg(QLatin1String(text)));
            if (lt != FieldType::Int && lt != FieldType::Bool && lt != FieldType::Text)
                Error(c.line.number, QStringLiteral("values of type %1 cannot be compared")
                                         .arg(QLatin1String(Ledgerflow::FieldTypeName(lt))));
            Expr e;
            e.kind = Expr::Compare;
            e.cmp = cmp;
            e.args.push_back(std::move(left));
            e.args.push_back(std::move(right));
            return e;
        }
    }
    // Without a comparison the operand is itself the condition, so it has to be a bool.
    if (left.operand.type != FieldType::Bool)
        Error(c.line.number, QStringLiteral("\"%1\" is not a bool; compare it with a value")
                                 .arg(left.operand.name.isEmpty() ? QStringLiteral("value") : left.operand.name));
    return left;
}

// Reads the optional rule that ends a line. With nothing left it gives a default Expr; otherwise
// it uses up the rest of the line or fails. After it a caller need not call ExpectDone.
Expr Parser::ParseHideIf(Cursor& c, const Definition& def, int scope) const
{
    if (c.Done())
        return Expr{};
    Expect(c, "hide-if");
    Expr e = ParseOr(c, def, scope);
    ExpectDone(c);
    return e;
}

// Reads the block from "dataset" to its "end", with m_pos left on the "end".
void Parser::ParseDataSet(Definition& def)
{
    Cursor c{Current()};
    ++c.at;
    DataSetDef ds;
    ds.name = Word(c, "a data set name");
    const QString typeName = Word(c, "an item type");
    ExpectDone(c);
    if (!typeName.startsWith(QLatin1String("Ledgerflow::")))
        Error(c.line.number, QStringLiteral("item type \"%1\" must be named with \"Ledgerflow::\"").arg(typeName));
    ds.itemType = Ledgerflow::FindItemType(typeName.toStdString());
    if (!ds.itemType)
        Error(c.line.number, QStringLiteral("item type \"%1\" does not exist").arg(typeName));
    if (def.FindDataSet(ds.name) >= 0)
        Error(c.line.number, QStringLiteral("data set \"%1\" is declared twice").arg(ds.name));
    // Added before its statements are read, because FieldOf finds the data set through def by
    // index. From here on the entry in def is the one to fill; the local copy serves only for its
    // name.
    def.dataSets.push_back(ds);
    const int index = static_cast<int>(def.dataSets.size()) - 1;
    for (++m_pos; !AtEnd(); ++m_pos) {
        Cursor l{Current()};
        const QString key = Word(l, "a statement");
        DataSetDef& d = def.dataSets[index];
        if (key == QLatin1String("end")) {
            ExpectDone(l);
            // Checked at the "end" because the fields may be spread over several "fields" lines.
            if (d.fields.empty())
                Error(l.line.number, QStringLiteral("data set \"%1\" declares no fields").arg(d.name));
            return;
        }
        if (key == QLatin1String("fields")) {
            while (!l.Done()) {
                const QString f = Word(l, "a field name");
                const int fi = d.itemType->FieldIndex(f.toStdString());
                if (fi < 0)
                    Error(l.line.number, QStringLiteral("field \"%1\" does not exist in %2")
                                             .arg(f, QString::fromStdString(d.itemType->FullName())));
                // Compares with the fields of earlier "fields" lines as well as with those of this
                // one.
                for (int have : d.fields)
                    if (have == fi)
                        Error(l.line.number, QStringLiteral("field \"%1\" is declared twice").arg(f));
                d.fields.push_back(fi);
            }
        } else if (key == QLatin1String("filter")) {
            const QString f = Word(l, "a field name");
            Expect(l, "=");
            const QString p = Word(l, "a parameter name");
            ExpectDone(l);
            // FieldOf accepts declared fields only, so a "filter" line must come after the
            // "fields" line that names its field.
            const int fi = FieldOf(def, index, f, l.line.number);
            const Parameter* param = def.FindParameter(p);
            if (!param)
                Error(l.line.number, QStringLiteral("parameter \"%1\" does not exist").arg(p));
            if (d.itemType->fields[fi].type != FieldType::Int || param->type != FieldType::Int)
                Error(l.line.number, QStringLiteral("filter \"%1 = %2\" needs an int field and an int parameter").arg(f, p));
            // The parameter is kept by name, since its value is not known while parsing.
            d.filters.push_back({fi, p});
        } else {
            Error(l.line.number, QStringLiteral("\"%1\" is not a statement of a data set").arg(key));
        }
    }
    // Reached when the text ends inside the block. m_lines has at least the "dataset" line then,
    // so back() is valid.
    Error(m_lines.back().number, QStringLiteral("data set \"%1\" is not closed by \"end\"").arg(ds.name));
}

// Reads one element with its block, if it has one. The scope is the index of the data set whose
// row "row." refers to, or -1 for none. Only a group changes the scope for the elements nested in
// it.
Element Parser::ParseElement(Definition& def, int scope)
{
    const int lineNumber = Current().number;
    Cursor c{Current()};
    const QString key = Word(c, "an element");
    Element e;
    e.line = lineNumber;
    auto dataSetOf = [&](const QString& name) {
        const int ds = def.FindDataSet(name);
        if (ds < 0)
            Error(lineNumber, QStringLiteral("data set \"%1\" does not exist").arg(name));
        return ds;
    };
    // Hands the lines after the current one to onLine, one at a time, up to "end", and leaves
    // m_pos there. An onLine must not move m_pos itself. If "end" is missing, the error names the
    // line that opened the block, which is easier to find than the end of the text.
    auto block = [&](auto&& onLine) {
        for (++m_pos; !AtEnd(); ++m_pos) {
            if (Keyword() == QLatin1String("end")) {
                Cursor l{Current()};
                ++l.at;
                ExpectDone(l);
                return;
            }
            onLine();
        }
        Error(lineNumber, QStringLiteral("\"%1\" is not closed by \"end\"").arg(key));
    };
    // Builds an element that is one term and an optional rule. The cursor must already be past the
    // keyword. The row scope is an argument because captions and notes use the data set of their
    // table, not the scope around it.
    auto simple = [&](Element::Kind kind, Cursor& l, int rowScope) {
        Element s;
        s.kind = kind;
        s.line = l.line.number;
        s.term = ParseTerm(l, def, rowScope);
        s.hideIf = ParseHideIf(l, def, rowScope);
        return s;
    };

    if (key == QLatin1String("heading") || key == QLatin1String("text") || key == QLatin1String("note")) {
        return simple(key == QLatin1String("heading") ? Element::Heading
                      : key == QLatin1String("text")  ? Element::Text
                                                      : Element::Note,
                      c, scope);
    }
    if (key == QLatin1String("pagebreak")) {
        e.kind = Element::PageBreak;
        e.hideIf = ParseHideIf(c, def, scope);
        return e;
    }
    if (key == QLatin1String("table") || key == QLatin1String("record") || key == QLatin1String("image")) {
        e.kind = key == QLatin1String("table") ? Element::Table
                 : key == QLatin1String("record") ? Element::Record
                                                  : Element::Image;
        e.dataSet = dataSetOf(Word(c, "a data set name"));
        if (e.kind == Element::Image) {
            e.field = FieldOf(def, e.dataSet, Word(c, "a picture field"), lineNumber);
            if (def.dataSets[e.dataSet].itemType->fields[e.field].type != FieldType::Bytes)
                Error(lineNumber, QStringLiteral("field \"%1\" is not a picture")
                                      .arg(QLatin1String(def.dataSets[e.dataSet].itemType->fields[e.field].name)));
        }
        // Rules and texts of the element read its own rows (a table's
        // captions and notes the first row).
        e.hideIf = ParseHideIf(c, def, scope);
        // The lines of the block resolve "row." in this data set, whereas the rule on the opening
        // line above was resolved in the surrounding scope.
        const int own = e.dataSet;
        block([&] {
            Cursor l{Current()};
            const QString sub = Word(l, "a statement");
            // Captions are open to tables, records and images; notes and columns belong to tables,
            // entries to records.
            if (sub == QLatin1String("caption")) {
                e.captions.push_back(simple(Element::Text, l, own));
            } else if (sub == QLatin1String("note") && e.kind == Element::Table) {
                e.notes.push_back(simple(Element::Note, l, own));
            } else if ((sub == QLatin1String("column") && e.kind == Element::Table) ||
                       (sub == QLatin1String("entry") && e.kind == Element::Record)) {
                Element::Column col;
                // The header term ends where no "+" follows, and the next word is the field: in
                // column "Age" + unit age, the header has two parts and the field is age.
                col.header = ParseTerm(l, def, own);
                col.field = FieldOf(def, own, Word(l, "a field name"), l.line.number);
                if (def.dataSets[own].itemType->fields[col.field].type == FieldType::Bytes)
                    Error(l.line.number, QStringLiteral("a picture field cannot fill a column"));
                col.hideIf = ParseHideIf(l, def, own);
                e.columns.push_back(std::move(col));
            } else {
                Error(l.line.number, QStringLiteral("\"%1\" is not a statement of \"%2\"").arg(sub, key));
            }
        });
        // An image shows its picture field and may have an empty block; a table or record needs a
        // column or entry.
        if (e.kind != Element::Image && e.columns.empty())
            Error(lineNumber, QStringLiteral("\"%1\" over \"%2\" has no columns").arg(key, def.dataSets[own].name));
        return e;
    }
    if (key == QLatin1String("group")) {
        e.kind = Element::Group;
        e.dataSet = dataSetOf(Word(c, "a data set name"));
        Expect(c, "by");
        // The field names have no separator, so the list runs to "hide-if" or the end of the line;
        // "by a b hide-if c" groups by a and b.
        while (!c.Done() && !c.PeekIs("hide-if"))
            e.groupBy.push_back(FieldOf(def, e.dataSet, Word(c, "a field name"), lineNumber));
        if (e.groupBy.empty())
            Error(lineNumber, QStringLiteral("a group needs at least one field after \"by\""));
        // The group's own rule is read in the surrounding scope; its rows are in scope only for
        // its children.
        e.hideIf = ParseHideIf(c, def, scope);
        // Steps over the "group" line, since ParseElements expects to start on the first child. It
        // returns on the group's "end", as the rule for m_pos asks.
        ++m_pos;
        e.children = ParseElements(def, e.dataSet, false);
        return e;
    }
    if (key == QLatin1String("subreport")) {
        e.kind = Element::Subreport;
        // The name is only recorded, as are the parameter names passed below; neither is looked up
        // here.
        e.subreport = Word(c, "a definition name");
        e.hideIf = ParseHideIf(c, def, scope);
        block([&] {
            Cursor l{Current()};
            Expect(l, "pass");
            Element::Binding b;
            b.line = l.line.number;
            b.parameter = Word(l, "a parameter of the subreport");
            Expect(l, "=");
            // Passed values are read in the scope around the subreport, so inside a group they can
            // use "row." fields of that group.
            b.value = ParseTerm(l, def, scope);
            ExpectDone(l);
            for (const Element::Binding& have : e.bindings)
                if (have.parameter == b.parameter)
                    Error(b.line, QStringLiteral("parameter \"%1\" is passed twice").arg(b.parameter));
            e.bindings.push_back(std::move(b));
        });
        return e;
    }
    Error(lineNumber, QStringLiteral("\"%1\" is not an element").arg(key));
}

// Elements up to the "end" of the enclosing block; the cursor is left on it.
std::vector<Element> Parser::ParseElements(Definition& def, int scope, bool topLevel)
{
    std::vector<Element> elements;
    // Nested blocks use up their own "end", so one seen here closes this block. An empty block
    // gives an empty list.
    for (; !AtEnd(); ++m_pos) {
        if (Keyword() == QLatin1String("end")) {
            Cursor l{Current()};
            ++l.at;
            ExpectDone(l);
            return elements;
        }
        elements.push_back(ParseElement(def, scope));
    }
    // topLevel serves only to word this message.
    Error(m_lines.empty() ? 0 : m_lines.back().number,
          QStringLiteral("%1 is not closed by \"end\"").arg(topLevel ? QStringLiteral("the body") : QStringLiteral("a group")));
}

// Reads the "definition" line, then the statements up to the body. Parameters, data sets and the
// footer may be mixed, as long as a name is declared before it is used.
Definition Parser::Parse()
{
    Definition def;
    def.source = m_source;
    // AtEnd() must be tested first: for a text with no statements Keyword() would read past the
    // end of m_lines.
    if (AtEnd() || Keyword() != QLatin1String("definition"))
        Error(AtEnd() ? 1 : Current().number, QStringLiteral("the definition must begin with \"definition <name>\""));
    {
        Cursor c{Current()};
        ++c.at;
        def.name = Word(c, "a definition name");
        ExpectDone(c);
    }
    bool bodySeen = false;
    for (++m_pos; !AtEnd(); ++m_pos) {
        const QString key = Keyword();
        Cursor c{Current()};
        ++c.at;
        // Catches a second body as well as late declarations, which the body could not have seen.
        if (bodySeen)
            Error(c.line.number, QStringLiteral("\"%1\" after the body").arg(key));
        if (key == QLatin1String("parameter")) {
            Parameter p;
            p.name = Word(c, "a parameter name");
            const QString type = Word(c, "a parameter type");
            ExpectDone(c);
            if (type == QLatin1String("bool"))
                p.type = FieldType::Bool;
            else if (type == QLatin1String("int"))
                p.type = FieldType::Int;
            else if (type == QLatin1String("text"))
                p.type = FieldType::Text;
            else
                Error(c.line.number, QStringLiteral("parameter type \"%1\" is not bool, int or text").arg(type));
            if (def.FindParameter(p.name))
                Error(c.line.number, QStringLiteral("parameter \"%1\" is declared twice").arg(p.name));
            def.parameters.push_back(p);
        } else if (key == QLatin1String("dataset")) {
            ParseDataSet(def);
        } else if (key == QLatin1String("footer")) {
            // Scope -1 refuses "row." fields, so a footer is made of literals and of parameters
            // declared above it. A later "footer" line replaces an earlier one.
            def.footer = ParseTerm(c, def, -1);
            ExpectDone(c);
        } else if (key == QLatin1String("body")) {
            ExpectDone(c);
            // Moves to the first line of the body; ParseElements comes back on its "end" and the
            // loop steps on from there.
            ++m_pos;
            def.body = ParseElements(def, -1, true);
            bodySeen = true;
        } else {
            Error(c.line.number, QStringLiteral("\"%1\" is not a statement of a definition").arg(key));
        }
    }
    if (!bodySeen)
        Error(m_lines.empty() ? 1 : m_lines.back().number, QStringLiteral("the definition has no body"));
    return def;
}

}  // namespace

// The try covers the whole function, so a BmException raised while the constructor tokenizes also
// gets this call path entry. It is caught by reference and rethrown with a bare throw, which
// passes on the same exception with the entry added.
Definition ParseDefinition(const QString& text, const QString& source)
try {
    Parser parser(text, source);
    return parser.Parse();
} catch (BmException& e) {
    e.AddCallpath("ParseDefinition()", "Report");
    throw;
}

}  // namespace Report
