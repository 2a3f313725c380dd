// BmFormat, BmFormatLine, BmFormatRange: value-label formats of data columns, with typed value ranges.
#pragma once

#include "foundation/BmString.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class BmIniSection;

// Data types of a format: 'A' text, 'S' short, 'U' unsigned short, 'I' long (int32_t),
// 'W' unsigned long (uint32_t), 'N' double. Numbers compare as numbers, texts as texts
// (byte-wise when case-sensitive, else ignoring ASCII case).
//
// A line's value text describes its ranges:
//   - "\"1,3\"" (more than two characters in double quotes): one literal value, the text
//     between the quotes, without looking for commas or '-' inside;
//   - "" (empty): one blank value of the type (the empty text, -2147483648 for 'I',
//     -1e30 for 'N', -32768 for 'S', 0 for 'U' and 'W');
//   - otherwise a comma-separated list of items, each a single value or a range; a
//     comma at the very end adds nothing, two commas side by side give a value from the
//     empty text. Items of the numeric types lose their blanks at both ends.
// An item is a range when it holds a '-' after its first character (a leading '-' is a
// sign: "-1" is the single value -1, "-5 - -1" the range -5 to -1; in a 'N' item the '-'
// of an exponent such as 1e-5 is no separator). The bounds are the texts before and
// after that '-', without blanks at their ends: "10-20" and "10 - 20" both give 10 to 20.
// A '<' directly before the '-' excludes the low bound, one directly after it the high
// bound; the '<' belongs to no bound and the bounds keep their order:
//   "10-20" [10, 20]   "10-<20" [10, 20)   "10<-20" (10, 20]   "10<-<20" (10, 20)
//
// Errors (BmException): "Invalid format range" (source "BmFormatRange": a text bound
// missing or longer than 32 characters), "Invalid character type" (source "BmFormatLine",
// "BmFormatRange" in GetLow), "Null buffer" (source "BmFormat"), "Invalid line -
// AddLine(char *sLine, long lIndex)" and "Invalid line - AddLine(char *sLine)" (source
// "BmFormat"), "Index (value=%d) is out of range, [%d, %d]" (source "BmFormat" or
// "BmFormatLine": an index outside the lines or ranges), "No line of the format has the
// label \"%s\"" (source "BmFormat"), and the messages of BmConvertValue for values that
// do not convert to the type.

class BmFormatRange {
public:
    // 0 single value (=), 1 closed [low, high], 2 [low, high), 3 (low, high], 4 (low, high).
    enum RangeType : int { Single = 0, Closed = 1, ClosedOpen = 2, OpenClosed = 3, Open = 4 };
    static constexpr int32_t MaxTextLength = 32;

    // Both bounds zero (the empty text for 'A'), kind Single.
    explicit BmFormatRange(char dataType);
    BmFormatRange(short low, short high, RangeType kind);
    BmFormatRange(unsigned short low, unsigned short high, RangeType kind);
    BmFormatRange(int32_t low, int32_t high, RangeType kind);
    BmFormatRange(uint32_t low, uint32_t high, RangeType kind);
    BmFormatRange(double low, double high, RangeType kind);
    // A text range ('A'); each bound present and at most 32 characters long.
    BmFormatRange(const char* low, const char* high, RangeType kind);
    BmFormatRange(const BmFormatRange& other) = default;
    BmFormatRange& operator=(const BmFormatRange& other) = default;
    virtual ~BmFormatRange() = default;

    // Equal data type, kind and bounds.
    bool operator==(const BmFormatRange& other) const;
    bool operator!=(const BmFormatRange& other) const { return !(*this == other); }

    RangeType GetRangeType() const { return m_kind; }
    char GetDataType() const { return m_dataType; }
    // The low bound as the number GetIsInRange compares; only for the numeric types.
    double GetLowNumber() const { return numeric(m_low); }
    // Copies the low bound into the buffer in the representation of the type: a text
    // (up to 33 bytes) for 'A', 2 bytes for 'S' and 'U', 4 for 'I' and 'W', 8 for 'N'.
    void GetLow(void* buffer, char dataType) const;

    // Numbers compare with a numeric range of any numeric type; a text range holds none.
    bool GetIsInRange(short value) const;
    bool GetIsInRange(unsigned short value) const;
    bool GetIsInRange(int32_t value) const;
    bool GetIsInRange(uint32_t value) const;
    bool GetIsInRange(double value) const;
    // Texts compare with a text range only.
    bool GetIsInRange(const char* value, bool caseSensitive) const;

private:
    union Bound {
        short s;
        unsigned short u;
        int32_t i;
        uint32_t w;
        double n;
        char a[MaxTextLength + 1];
    };
    double numeric(const Bound& bound) const;
    bool holds(int lowOrder, int highOrder) const;

    Bound m_low{};
    Bound m_high{};
    char m_dataType;
    RangeType m_kind = Single;
};

class BmFormatLine {
public:
    // Stores the data type, then SetValue(value, dataType), SetLabel, SetDisplayLabel.
    BmFormatLine(const char* value, const char* label, char dataType, const char* displayLabel = nullptr);
    BmFormatLine(const BmFormatLine& other) = default;
    BmFormatLine& operator=(const BmFormatLine& other) = default;
    virtual ~BmFormatLine() = default;

    // Values, labels and every range equal; the display label and the data type are not compared.
    bool operator==(const BmFormatLine& other) const;
    bool operator!=(const BmFormatLine& other) const { return !(*this == other); }

    // Value and label become empty.
    void Init();
    // Stores the value (null gives the empty text) and rebuilds the ranges for the type;
    // the line's own data type stays.
    void SetValue(const char* value, char dataType);
    void SetValue(const char* value);
    void SetLabel(const char* label);
    void SetDisplayLabel(const char* displayLabel);
    BmString GetValue() const { return m_value; }
    BmString GetLabel() const { return m_label; }
    BmString GetDisplayLabel() const { return m_displayLabel; }
    char GetDataType() const { return m_dataType; }

    void AddRange(const BmFormatRange& range);
    int32_t GetNumRanges() const { return static_cast<int32_t>(m_ranges.size()); }
    // Null outside 0 .. GetNumRanges() - 1.
    const BmFormatRange* GetRange(int32_t index) const;
    void DeleteRange(int32_t index);
    void DeleteAllRanges();
    // Builds the ranges from the value text (see the top of this file).
    void SetAllRanges(char dataType);

    static BmFormatRange CreateRange(const char* item, char dataType);
    static BmFormatRange CreateRange(const char* low, const char* high, char dataType, BmFormatRange::RangeType kind);
    static BmFormatRange CreateBlankRange(char dataType);

    // Whether the value lies in one of the ranges. The value is a NUL-terminated text
    // when valueIsText, else a pointer to a number of the type (short for 'S', int32_t
    // for 'I', ...). A null value is in no line; without blanksAllowed a text that begins
    // with a space is in no line of a numeric type. A text that does not convert to the
    // type raises the conversion error.
    bool GetIsInFormatLine(const void* value, char dataType, bool valueIsText, bool blanksAllowed,
                           bool caseSensitive) const;
    // The value of a numeric type as the number GetIsInFormatLine compares: a format
    // converts a looked-up value once, not once per line. False when the value is in no
    // line of the type whatever its ranges (null, or a leading space without blanksAllowed).
    static bool NumberOfValue(const void* value, char dataType, bool valueIsText, bool blanksAllowed,
                              double& number);
    // Whether a number from NumberOfValue lies in one of the ranges.
    bool GetIsNumberInFormatLine(double number) const;
    // Exactly one range, and it is a single value.
    bool GetIsUniqueValue() const;

private:
    BmString m_value;
    BmString m_label;
    BmString m_displayLabel;
    std::vector<BmFormatRange> m_ranges;
    char m_dataType;
};

class BmFormat {
public:
    BmFormat();
    BmFormat(const BmFormat& other) = default;
    BmFormat& operator=(const BmFormat& other) = default;
    virtual ~BmFormat() = default;
    // A new copy; the caller owns it.
    virtual BmFormat* Clone() const;

    // Names, data types and lines equal; the two flags are not compared.
    bool operator==(const BmFormat& other) const;
    bool operator!=(const BmFormat& other) const { return !(*this == other); }
    // Copies name, data type and both flags, not the lines.
    void Copy(const BmFormat& other);

    // A trailing ']' is removed; null gives the empty name.
    void SetName(const char* name);
    const char* GetName() const { return m_name.GetCString(); }
    // Setting the type does not rebuild existing lines: set it before adding lines.
    char GetDataType() const { return m_dataType; }
    void SetDataType(char dataType);
    bool GetIsCaseSensitive() const { return m_caseSensitive; }
    bool GetSecondFlag() const { return m_secondFlag; }

    int32_t GetNumLines() const { return static_cast<int32_t>(m_lines.size()); }
    // Indexes are checked: 0 .. GetNumLines() - 1. The line may be changed through the
    // reference, so the look-ups of this format scan its lines from then on (until
    // RemoveAllLines); read through a const format to keep them fast.
    BmFormatLine& GetLine(int32_t index);
    const BmFormatLine& GetLine(int32_t index) const;
    BmString GetValue(int32_t index) const;
    BmString GetLabel(int32_t index) const;
    BmString GetDisplayLabel(int32_t index) const;
    // Value text of the first line with that label; an unknown label is an error.
    BmString GetValue(const char* label) const;
    // First line whose label equals the label (case rule of the format), -1 if none.
    int32_t GetIndexFromLabel(const char* label) const;
    // The display label of the first line with that label (possibly empty), the label
    // itself when no line has it.
    BmString GetDisplayLabelFromLabel(const char* label) const;
    // First line whose ranges hold the value (see BmFormatLine::GetIsInFormatLine), -1 if none.
    // The label and value look-ups answer from an index built by the first look-up after a
    // change of the lines; several threads may look up in one format at once.
    int32_t GetIndexFromValue(const void* value, bool valueIsText, bool blanksAllowed) const;

    // Inserts a new line before line index; a negative index appends; an index above
    // GetNumLines() is an error. A failing AddLine leaves the lines as they were.
    void AddLine(const char* value, const char* label, const char* displayLabel, int32_t index);
    void AddLine(const char* value, const char* label, int32_t index);
    // A new line from the other line's texts, its ranges built for this format's type.
    void AddLine(const BmFormatLine& line, int32_t index);
    // Parses "value=label" (threeFields false: the label is everything after the first
    // '=') or "value=label[=display label]" (threeFields true); each part is deblanked.
    void AddLine(const char* line, int32_t index, bool threeFields);
    void RemoveLine(int32_t index);
    void RemoveAllLines();

    // One line per format line, each ended by "\n": value, '=', label, and '=' and the
    // display label when there is one.
    void GetWholeFormat(BmString& text) const;
    // The same into a new block from BmAllocate, owned by the caller.
    void GetWholeFormat(char** block) const;
    // Replaces all lines by the lines of the text: the texts between "\n" are deblanked;
    // blank ones are skipped and a last line without "\n" is kept. A failing line
    // leaves the lines added before it.
    void SetWholeFormat(const char* text, bool threeFields);

    // Replaces the format by an INI section: name = the section's name; data type = the
    // first character of the types section's value for the key named like this format,
    // else the default type; case sensitivity and the second flag from the section's
    // boolean values of the named keys (true when no key is named or the key is absent);
    // then one line per other key (key as value, its value as label).
    void Read(const BmIniSection& section, char defaultType, const char* caseKey = nullptr,
              const char* flagKey = nullptr, const BmIniSection* typesSection = nullptr);

private:
    struct LookupIndex;
    // Holds the look-up index of the lines. A copy starts without one; an assignment drops
    // the target's but keeps its note of escaped line references, since the target's lines
    // may be overwritten in place, where such a reference still reaches them.
    class LookupCache {
    public:
        LookupCache() = default;
        LookupCache(const LookupCache&) {}
        LookupCache& operator=(const LookupCache&);
        ~LookupCache();
        // Only while no reader runs (a change of the format).
        void Drop();
        void AddLastLine(const BmFormat& format);
        // Built once by the first reader that needs it; the others wait for it.
        const LookupIndex& Get(const BmFormat& format);
        bool linesEscaped = false;

    private:
        std::mutex m_mutex;
        std::atomic<LookupIndex*> m_index{nullptr};
    };

    void checkIndex(int32_t index, const char* operation) const;
    // Null while a mutable reference to a line may be held.
    const LookupIndex* lookupIndex() const;
    int32_t scanForValue(const void* value, bool valueIsText, bool blanksAllowed) const;
    int32_t scanForNumber(double number) const;

    BmString m_name;
    std::vector<BmFormatLine> m_lines;
    char m_dataType = 'I';
    bool m_caseSensitive = true;
    bool m_secondFlag = true;
    mutable LookupCache m_lookup;
};
