// XlsxReader: the first worksheet of an .xlsx workbook (zip package of XML parts) as displayed cell texts.
#include "foundation/BmException.h"
#include "platform/detail/XlsxNumberFormat.h"
#include "platform/detail/XlsxSheet.h"
#include "platform/detail/XlsxZip.h"

#include <expat.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Local name of an element or attribute: the part after a namespace prefix.
const char* localName(const char* name)
{
    // The parser is created without namespace handling, so names arrive as written, prefix
    // included: x:row and row both count as row, and r:id is found as id.
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

const char* attribute(const char** attributes, const char* wanted)
{
    // Expat hands over names and values by turns, ended by a null. The value belongs to the
    // parser, so a handler must copy what it wants to keep.
    for (const char** a = attributes; *a != nullptr; a += 2)
        if (std::strcmp(localName(a[0]), wanted) == 0) return a[1];
    return nullptr;
}

// Turns the package's escapes "_xHHHH_" back into their characters; "_x005F_"
// stands for the underscore itself.
std::string unescapeText(const std::string& text)
{
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape takes seven characters, so i + 6 must still lie inside the text. "_x000D_"
        // becomes a carriage return. "_x005F_x000D_" becomes "_x000D_", because the loop goes on
        // behind the decoded underscore and does not decode its own result.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            unsigned code = 0;
            const char* first = text.data() + i + 2;
            const auto result = std::from_chars(first, first + 4, code, 16);
            // All four characters must be hexadecimal digits. A surrogate is half a character and
            // has no UTF-8 form of its own, so its escape stays in the text as written.
            if (result.ec == std::errc() && result.ptr == first + 4 && (code < 0xD800 || code > 0xDFFF)) {
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// One XML part read with expat. A document type declaration is refused: the
// parts of a workbook have none, and entity definitions are how a small file
// expands into gigabytes.
class XmlPart {
public:
    virtual ~XmlPart() = default;

    // Reads the whole part in one call and passes its elements to Start, End and Text of the
    // subclass, which collect the result in their own members. Those members are complete only if
    // this returns; a problem in the part raises an exception.
    void Parse(const std::string& data, const std::string& part, const std::string& path)
    {
        // XML_Parse takes the length as an int, so a larger size would not survive the cast below.
        if (data.size() > static_cast<size_t>(INT_MAX)) {
            BmException::GenerateNotificationf("The workbook '%s' is refused: its part '%s' is larger than %d bytes.",
                                               "XlsxReader", path.c_str(), part.c_str(), INT_MAX);
        }
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (parser == nullptr) BmGenerateException("Out of memory while reading a workbook", "XlsxReader");
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &XmlPart::onStart, &XmlPart::onEnd);
        XML_SetCharacterDataHandler(parser, &XmlPart::onText);
        XML_SetStartDoctypeDeclHandler(parser, &XmlPart::onDoctype);
        const XML_Status status = XML_Parse(parser, data.data(), static_cast<int>(data.size()), XML_TRUE);
        if (!m_refusal.empty()) {
            // Freed first, because the call that raises the refusal does not come back.
            XML_ParserFree(parser);
            m_parser = nullptr;
            BmException::GenerateNotificationf("%s", "XlsxReader", m_refusal.c_str());
        }
        std::string problem;
        // A stop asked for by a handler makes XML_Parse fail as well, so the recorded causes are
        // looked at first; otherwise the message would only speak of an aborted parse.
        if (m_doctype) {
            problem = "it declares a document type";
        } else if (!m_failure.empty()) {
            problem = m_failure;
        } else if (status != XML_STATUS_OK) {
            problem = BmFormatText("%s at line %lu", XML_ErrorString(XML_GetErrorCode(parser)),
                                   static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
        }
        XML_ParserFree(parser);
        m_parser = nullptr;
        if (!problem.empty()) {
            BmException::GenerateNotificationf("The workbook '%s' cannot be read: its part '%s' is not valid (%s).",
                                               "XlsxReader", path.c_str(), part.c_str(), problem.c_str());
        }
    }

protected:
    virtual void Start(const char* name, const char** attributes) = 0;
    virtual void End(const char*) {}
    virtual void Text(const char*, int) {}
    // Stops the parse with a message of the subclass (a cell beyond the limits).
    void Fail(const std::string& message)
    {
        if (m_failure.empty()) m_failure = message;
        // This only marks the parser as stopped and returns, so a handler that calls Fail has to
        // return by itself. Fail belongs inside a handler: outside Parse m_parser is null.
        XML_StopParser(m_parser, XML_FALSE);
    }
    bool Failed() const { return !m_failure.empty() || !m_refusal.empty(); }

private:
    // A refusal raised by a handler (a cap of the sheet passed) stops the parse
    // and is raised again once the parser is out of the way: no exception
    // crosses the parser's own frames.
    template <class F>
    static void guarded(void* self, F f)
    {
        auto* part = static_cast<XmlPart*>(self);
        // Expat may still deliver an event after a stop. It must not reach the subclass, whose
        // state may be half set by then.
        if (part->Failed()) return;
        try {
            f(part);
        } catch (const BmException& e) {
            part->m_refusal = e.GetErrorMessage();
            XML_StopParser(part->m_parser, XML_FALSE);
        }
    }
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        guarded(self, [&](XmlPart* part) { part->Start(localName(name), attributes); });
    }
    static void XMLCALL onEnd(void* self, const XML_Char* name)
    {
        guarded(self, [&](XmlPart* part) { part->End(localName(name)); });
    }
    static void XMLCALL onText(void* self, const XML_Char* text, int length)
    {
        guarded(self, [&](XmlPart* part) { part->Text(text, length); });
    }
    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto* part = static_cast<XmlPart*>(self);
        // Expat calls this at the start of the declaration, before the entities in it are read.
        // Only a flag is set, and Parse turns it into the message.
        part->m_doctype = true;
        XML_StopParser(part->m_parser, XML_FALSE);
    }

    XML_Parser m_parser = nullptr;
    bool m_doctype = false;
    // The first message given to Fail; Parse adds the names of the workbook and the part.
    std::string m_failure;
    // The message of an exception caught in guarded; Parse raises it as it is, ahead of the other
    // causes.
    std::string m_refusal;
};

// Relationships of a part: id -> (type, target).
struct Relationship {
    std::string type;
    std::string target;
};

class RelationshipsPart : public XmlPart {
public:
    std::map<std::string, Relationship> byId;
    // Compares the end of the type only, as the URI before it differs between the transitional and
    // the strict form of the format. Of several matches the first in id order is returned; without
    // a match the result is empty.
    std::string TargetOfType(const char* suffix) const
    {
        for (const auto& [id, r] : byId) {
            const size_t n = std::strlen(suffix);
            if (r.type.size() >= n && r.type.compare(r.type.size() - n, n, suffix) == 0) return r.target;
        }
        return std::string();
    }

protected:
    void Start(const char* name, const char** attributes) override
    {
        if (std::strcmp(name, "Relationship") != 0) return;
        const char* id = attribute(attributes, "Id");
        const char* type = attribute(attributes, "Type");
        const char* target = attribute(attributes, "Target");
        // An entry without id or target cannot be followed and is left out. A missing type is kept
        // as an empty text, which matches no suffix asked for here.
        if (id != nullptr && target != nullptr) byId[id] = Relationship{type != nullptr ? type : "", target};
    }
};

class WorkbookPart : public XmlPart {
public:
    // The relationship id of the first sheet element that has one. It stays empty if there is
    // none, and XlsxReadFirstSheet then refuses the workbook.
    std::string firstSheetId;
    bool date1904 = false;

protected:
    void Start(const char* name, const char** attributes) override
    {
        if (std::strcmp(name, "workbookPr") == 0) {
            const char* value = attribute(attributes, "date1904");
            date1904 = value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
        } else if (std::strcmp(name, "sheet") == 0 && firstSheetId.empty()) {
            const char* id = attribute(attributes, "id");
            if (id != nullptr) firstSheetId = id;
        }
    }
};

// The shared texts go straight into the sheet's text pool, in their order: the
// index a cell names is the index of the pool text.
class SharedStringsPart : public XmlPart {
public:
    // Expects a sheet whose text pool is still empty: a text added earlier would shift the numbers
    // by which the cells name the shared ones.
    explicit SharedStringsPart(XlsxSheet& sheet) : m_sheet(sheet) {}

protected:
    void Start(const char* name, const char**) override
    {
        if (std::strcmp(name, "si") == 0) {
            m_current.clear();
            m_inItem = true;
        } else if (std::strcmp(name, "rPh") == 0) {
            m_inPhonetic = true;   // reading aids of East Asian text are not shown
        } else if (std::strcmp(name, "t") == 0) {
            // An item can hold several t elements, one for each run of differently formatted text;
            // m_current joins them, leaving out those inside rPh.
            m_inText = m_inItem && !m_inPhonetic;
        }
    }
    void End(const char* name) override
    {
        if (std::strcmp(name, "si") == 0) {
            // Added even when empty, since leaving one out would shift the index of every later
            // text.
            m_sheet.AddText(unescapeText(m_current));
            m_inItem = false;
        } else if (std::strcmp(name, "rPh") == 0) {
            m_inPhonetic = false;
        } else if (std::strcmp(name, "t") == 0) {
            m_inText = false;
        }
    }
    void Text(const char* text, int length) override
    {
        // Expat may deliver one text in several pieces, hence the append.
        if (m_inText) m_current.append(text, static_cast<size_t>(length));
    }

private:
    XlsxSheet& m_sheet;
    std::string m_current;
    bool m_inItem = false;
    bool m_inPhonetic = false;
    bool m_inText = false;
};

class StylesPart : public XmlPart {
public:
    std::map<int, std::string> customCodes;
    std::vector<int> cellFormatIds;   // number format id of each cell style, by style index

    // The sheet's format of a cell style: each number format is parsed once,
    // at its first use, and shared by every style and cell that uses it.
    int16_t FormatOfStyle(int style, XlsxSheet& sheet)
    {
        // A style the workbook does not hold counts as number format 0, whose built-in code is
        // empty, the general format.
        const int id = style >= 0 && style < static_cast<int>(cellFormatIds.size())
                           ? cellFormatIds[static_cast<size_t>(style)] : 0;
        const auto known = m_formatOfId.find(id);
        if (known != m_formatOfId.end()) return known->second;
        const auto custom = customCodes.find(id);
        // A code written in the workbook goes before the built-in one of the same id. An id found
        // in neither place gives an empty code, so general.
        const int16_t format = sheet.AddFormat(custom != customCodes.end() ? custom->second : XlsxBuiltinFormatCode(id));
        m_formatOfId.emplace(id, format);
        return format;
    }

protected:
    void Start(const char* name, const char** attributes) override
    {
        if (std::strcmp(name, "numFmt") == 0) {
            const char* id = attribute(attributes, "numFmtId");
            const char* code = attribute(attributes, "formatCode");
            if (id != nullptr && code != nullptr) customCodes[std::atoi(id)] = code;
        } else if (std::strcmp(name, "cellXfs") == 0) {
            // xf elements also occur in cellStyleXfs, but the style index of a cell counts those
            // in cellXfs alone. Taking in the others would give cells a wrong format.
            m_inCellFormats = true;
        } else if (std::strcmp(name, "xf") == 0 && m_inCellFormats) {
            const char* id = attribute(attributes, "numFmtId");
            // An xf without a number format still gets its entry, so that positions match style
            // indexes.
            cellFormatIds.push_back(id != nullptr ? std::atoi(id) : 0);
        }
    }
    void End(const char* name) override
    {
        if (std::strcmp(name, "cellXfs") == 0) m_inCellFormats = false;
    }

private:
    bool m_inCellFormats = false;
    std::map<int, int16_t> m_formatOfId;
};

class WorksheetPart : public XmlPart {
public:
    // The shared texts must be in the sheet before this is built, because their number is taken
    // here and kept. Inline texts join the same pool while the cells are read, and with a live
    // count a cell could name one of those as a shared text. The sheet, the styles and the limits
    // are held by reference and must outlive this object.
    WorksheetPart(XlsxSheet& sheet, StylesPart& styles, const bmReadExcelLimits& limits)
        : m_sheet(sheet), m_styles(styles), m_limits(limits), m_sharedCount(sheet.TextCount())
    {
    }

protected:
    void Start(const char* name, const char** attributes) override
    {
        if (std::strcmp(name, "row") == 0) {
            const char* r = attribute(attributes, "r");
            // A row without a number follows the one before it. Text that is no number gives -1
            // and fails the range test below.
            const int32_t row = r != nullptr ? parseNumber(r) : m_row + 1;
            if (row < 1 || row > m_limits.maxRows) {
                Fail(BmFormatText("row %s lies beyond the last row %d that can be read", r != nullptr ? r : "?",
                                  static_cast<int>(m_limits.maxRows)));
                return;
            }
            m_row = row;
            m_rowNumbered = r != nullptr;
            m_column = 0;
        } else if (std::strcmp(name, "c") == 0) {
            startCell(attributes);
        } else if (std::strcmp(name, "v") == 0) {
            m_inValue = m_inCell;
        } else if (std::strcmp(name, "is") == 0) {
            m_inInline = m_inCell;
        } else if (std::strcmp(name, "rPh") == 0) {
            m_inPhonetic = true;
        } else if (std::strcmp(name, "t") == 0) {
            m_inValue = m_inInline && !m_inPhonetic;
        }
    }
    void End(const char* name) override
    {
        if (std::strcmp(name, "c") == 0) {
            endCell();
        } else if (std::strcmp(name, "v") == 0 || std::strcmp(name, "t") == 0) {
            m_inValue = false;
        } else if (std::strcmp(name, "is") == 0) {
            m_inInline = false;
        } else if (std::strcmp(name, "rPh") == 0) {
            m_inPhonetic = false;
        }
    }
    void Text(const char* text, int length) override
    {
        if (m_inValue) m_value.append(text, static_cast<size_t>(length));
    }

private:
    // Takes the whole text or nothing: an empty text, blanks, trailing characters and overflow all
    // give -1. A written negative such as -5 comes back as it is, so callers test a lower bound
    // and not for -1.
    static int32_t parseNumber(const char* text)
    {
        int32_t value = -1;
        const char* end = text + std::strlen(text);
        const auto result = std::from_chars(text, end, value);
        return (result.ec == std::errc() && result.ptr == end) ? value : -1;
    }

    void startCell(const char** attributes)
    {
        if (m_row == 0) m_row = 1;   // a cell outside any row
        const char* reference = attribute(attributes, "r");
        // A cell without a reference stands right of the one before it.
        int32_t column = m_column + 1;
        if (reference != nullptr) {
            // "AZ12": letters give the column, digits the row (which must be this row's).
            int64_t letters = 0;
            const char* p = reference;
            while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
                // Base 26 with A as 1: AZ is 1 * 26 + 26 = 52.
                letters = letters * 26 + (std::toupper(static_cast<unsigned char>(*p)) - 'A' + 1);
                // Stops before letters can outgrow an int32_t. p still points at a letter, so
                // parseNumber gives -1 and the reference is refused below.
                if (letters > INT32_MAX / 26) break;
                ++p;
            }
            const int32_t row = parseNumber(p);
            // An unnumbered row after row 3 counts as 4 at first; if its first cell is B7, it
            // becomes row 7. Only the first cell may do this, and the later ones must then agree
            // with it.
            if (!m_rowNumbered && m_column == 0 && row > 0 && row <= m_limits.maxRows) {
                // A row written without its number takes it from its first cell.
                m_row = row;
                m_rowNumbered = true;
            }
            if (p == reference || row != m_row) {
                Fail(BmFormatText("the cell reference '%s' does not belong to row %d", reference, static_cast<int>(m_row)));
                return;
            }
            column = static_cast<int32_t>(letters);
        }
        if (column < 1 || column > m_limits.maxColumns) {
            Fail(BmFormatText("cell %s lies beyond the last column %d (%s) that can be read",
                              reference != nullptr ? reference : "?", static_cast<int>(m_limits.maxColumns),
                              XlsxColumnName(m_limits.maxColumns).c_str()));
            return;
        }
        m_column = column;
        const char* type = attribute(attributes, "t");
        const char* style = attribute(attributes, "s");
        m_type = type != nullptr ? type : "n";
        m_style = style != nullptr ? std::atoi(style) : 0;
        m_reference = reference != nullptr ? reference : XlsxColumnName(column) + std::to_string(m_row);
        m_value.clear();
        m_inCell = true;
    }

    void endCell()
    {
        m_inCell = false;
        m_inValue = m_inInline = false;
        if (m_type == "s") {
            const int32_t index = parseNumber(m_value.c_str());
            if (index < 0 || static_cast<size_t>(index) >= m_sharedCount) {
                // An empty value is a blank cell and no error. The test is needed because
                // parseNumber gives -1 for empty and for malformed text alike.
                if (m_value.empty()) return;
                Fail(BmFormatText("cell %s names the shared text %s, but there are %zu", m_reference.c_str(),
                                  m_value.c_str(), m_sharedCount));
                return;
            }
            m_sheet.AddTextCell(m_row, m_column, static_cast<uint64_t>(index));
        } else if (m_type == "inlineStr" || m_type == "str" || m_type == "e" || m_type == "d") {
            // Inline text, the text of a formula, an error value ("#DIV/0!"), a date written as text.
            m_sheet.AddTextCell(m_row, m_column, m_sheet.AddText(unescapeText(m_value)));
        } else if (m_type == "b") {
            if (m_value.empty()) return;
            uint64_t& text = m_value == "0" ? m_false : m_true;
            // TRUE and FALSE enter the pool at their first use, and later boolean cells share the
            // same text.
            if (text == kNoText) text = m_sheet.AddText(m_value == "0" ? "FALSE" : "TRUE");
            m_sheet.AddTextCell(m_row, m_column, text);
        } else {
            if (m_value.empty()) return;   // a formatted cell without a value
            double number = 0.0;
            const char* first = m_value.c_str();
            const char* end = first + m_value.size();
            // Reads a full stop as the decimal point under any locale. A number beyond the range
            // of a double, such as 1e999, is reported as an error and so refused too.
            const auto result = std::from_chars(first, end, number);
            // "nan" and "inf" read as doubles but are no values a cell can hold.
            if (result.ec != std::errc() || result.ptr != end || !std::isfinite(number)) {
                Fail(BmFormatText("cell %s holds '%s', which is not a number", m_reference.c_str(), m_value.c_str()));
                return;
            }
            // The format is asked for only here, so a style used by text or blank cells alone adds
            // no format to the sheet.
            m_sheet.AddNumberCell(m_row, m_column, m_styles.FormatOfStyle(m_style, m_sheet), number);
        }
    }

    // Marks a text that is not in the pool yet; 0 would not do, being the index of a real text.
    static constexpr uint64_t kNoText = ~uint64_t{0};

    XlsxSheet& m_sheet;
    StylesPart& m_styles;
    const bmReadExcelLimits& m_limits;
    size_t m_sharedCount;
    uint64_t m_true = kNoText;
    uint64_t m_false = kNoText;
    int32_t m_row = 0;
    bool m_rowNumbered = false;
    int32_t m_column = 0;
    std::string m_type;
    int m_style = 0;
    std::string m_reference;
    std::string m_value;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
    bool m_inPhonetic = false;
};

// A relationship target, relative to the folder of the part that names it.
std::string resolveTarget(const std::string& folder, const std::string& target)
{
    // Such a target starts at the root of the package, whose part names are used here without a
    // leading slash.
    if (!target.empty() && target[0] == '/') return target.substr(1);
    std::string base = folder;
    std::string rest = target;
    while (rest.compare(0, 3, "../") == 0) {
        rest = rest.substr(3);
        // The base ends in a slash, so the search begins in front of it: xl/worksheets/ becomes
        // xl/. From xl/ no slash is found and the base becomes empty; any further ../ stays at the
        // root.
        const size_t slash = base.find_last_of('/', base.size() >= 2 ? base.size() - 2 : 0);
        base = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    }
    return base + rest;
}

std::string folderOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string relationshipsOf(const std::string& part)
{
    // xl/workbook.xml gives xl/_rels/workbook.xml.rels.
    return folderOf(part) + "_rels/" + part.substr(folderOf(part).size()) + ".rels";
}

}  // namespace

// Goes from the package's root to the workbook and its first sheet, then fills the sheet in a
// fixed order. Shared texts come first, as WorksheetPart counts them when it is built; styles come
// before the cells, as the format of a number cell is looked up when that cell ends.
XlsxSheet XlsxReadFirstSheet(const std::string& path, const bmReadExcelLimits& limits)
try {
    XlsxZip zip(path);
    const uint64_t cap = limits.maxPartBytes;

    // The package names its workbook part; the workbook names its sheets, in
    // the order of their tabs, and the parts that hold them.
    std::string workbookName = "xl/workbook.xml";
    // Without root relationships, or without a workbook entry among them, the usual part name
    // stays in force.
    if (zip.Has("_rels/.rels")) {
        RelationshipsPart root;
        root.Parse(zip.Read("_rels/.rels", cap), "_rels/.rels", path);
        const std::string target = root.TargetOfType("/officeDocument");
        if (!target.empty()) workbookName = resolveTarget(std::string(), target);
    }
    WorkbookPart workbook;
    workbook.Parse(zip.Read(workbookName, cap), workbookName, path);
    const std::string relsName = relationshipsOf(workbookName);
    RelationshipsPart relations;
    relations.Parse(zip.Read(relsName, cap), relsName, path);
    const auto first = relations.byId.find(workbook.firstSheetId);
    // This call raises, so below this block first points at a real entry.
    if (workbook.firstSheetId.empty() || first == relations.byId.end()) {
        BmException::GenerateNotificationf("The workbook '%s' holds no worksheet.", "XlsxReader", path.c_str());
    }
    const std::string& type = first->second.type;
    // 10 is the length of "/worksheet". The slash belongs to the comparison, so the last step of
    // the type must match as a whole.
    if (type.size() < 10 || type.compare(type.size() - 10, 10, "/worksheet") != 0) {
        BmException::GenerateNotificationf(
            "The first sheet of the workbook '%s' is not a worksheet (a chart or a dialog sheet).", "XlsxReader",
            path.c_str());
    }
    const std::string folder = folderOf(workbookName);
    const std::string sheetName = resolveTarget(folder, first->second.target);

    XlsxSheet sheet(path, limits);
    sheet.date1904 = workbook.date1904;
    std::string sharedName = relations.TargetOfType("/sharedStrings");
    // Without a relationship the usual name is tried. The part may be absent altogether: the sheet
    // then has no shared texts, and a cell that names one fails in endCell.
    sharedName = sharedName.empty() ? folder + "sharedStrings.xml" : resolveTarget(folder, sharedName);
    if (zip.Has(sharedName)) {
        SharedStringsPart shared(sheet);
        shared.Parse(zip.Read(sharedName, cap), sharedName, path);
    }
    StylesPart styles;
    std::string stylesName = relations.TargetOfType("/styles");
    stylesName = stylesName.empty() ? folder + "styles.xml" : resolveTarget(folder, stylesName);
    // Also optional: with no styles read, FormatOfStyle takes every style as general.
    if (zip.Has(stylesName)) styles.Parse(zip.Read(stylesName, cap), stylesName, path);

    WorksheetPart worksheet(sheet, styles, limits);
    worksheet.Parse(zip.Read(sheetName, cap), sheetName, path);
    sheet.Finish();
    return sheet;
} catch (BmException& e) {
    e.AddCallpath("XlsxReadFirstSheet()", "XlsxReader");
    // Throws the same exception on, with the call path just added to it.
    throw;
}
