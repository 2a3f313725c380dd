// The display and export option records: graph options, output-window options and the choices of one export.
#pragma once

#include "foundation/BmIO_File.h"
#include "foundation/BmString.h"
#include "foundation/BmVector.h"

#include <cstdint>

// 9999.0 marks an option that is not set; applying the defaults replaces it.
inline constexpr double BM_OPTION_NOT_SET = 9999.0;

// Keeps two separate sets of 19 numbers and six texts. Options and settings have their own enums
// and accessors, because the same index means different things in each: 8 is LOG_Y_AXIS in one and
// REG_SHOW_APC_RANGES in the other.
class GraphDisplayOptions {
public:
    // Graph options (not kept in the settings file).
    enum Option : int {
        // The numbers are both vector indices and positions in the output file, so existing ones
        // must not be moved. The default table in the source file follows the same order.
        X_AXIS_MIN = 0,
        X_AXIS_MAX = 1,
        X_AXIS_STEP = 2,
        Y_AXIS_MIN = 3,
        Y_AXIS_MAX = 4,
        Y_AXIS_STEP = 5,
        X_AXIS_SCALE = 6,
        Y_AXIS_SCALE = 7,
        LOG_Y_AXIS = 8,
        Y_AXIS_ZERO = 9,
        X_AXIS_PRECISION = 10,
        Y_AXIS_PRECISION = 11,
        X_AXIS_VALUE_LABELS = 12,
        X_AXIS_LABEL_ANGLE = 13,
        // Slots 14 and 15 hold their place in the stored block, so the font sizes stay at 16 to
        // 18.
        RESERVED_14 = 14,
        RESERVED_15 = 15,
        FONT_TITLE_SIZE = 16,
        FONT_FOOTNOTE_SIZE = 17,
        FONT_LEGEND_SIZE = 18,
        // Also the largest count that Read accepts for this block; a file with more values is
        // refused as damaged.
        NUM_OPTIONS = 19
    };
    // Settings options (section "Graph Display Options").
    enum RegistryOption : int {
        // Default values and settings-file keys are both looked up by these numbers, so a new
        // entry needs its partner in each table.
        REG_COLOR = 0,
        REG_SYMBOL = 1,
        REG_SYMBOL_SIZE = 2,
        REG_SHOW_GRID = 3,
        REG_LINE_WIDTH = 4,
        REG_SHOW_LEGEND = 5,
        REG_LEGEND_PREC = 6,
        REG_COMP_SYMBOL = 7,
        REG_SHOW_APC_RANGES = 8,
        REG_LEGEND_LOCATION = 9,
        REG_BENDMARK_LABELS = 10,
        // A packed ARGB colour kept as a signed number. Use GetRegInt and SetRegInt for it.
        REG_SINGLE_COLOR = 11,
        REG_APC_SEGMENT_PREC = 12,
        REG_CR_ESTIMATE_PREC = 13,
        REG_LEGEND_X = 14,
        REG_LEGEND_Y = 15,
        REG_FONT_TITLE_SIZE = 16,
        REG_FONT_FOOTNOTE_SIZE = 17,
        REG_FONT_LEGEND_SIZE = 18,
        NUM_REGISTRY_OPTIONS = 19
    };
    enum StringOptions : int {
        GRAPH_TITLE = 0,
        X_AXIS_TITLE = 1,
        Y_AXIS_TITLE = 2,
        // The constructor's font loop runs from here to FONT_LEGEND, so the three font entries
        // must stay next to each other.
        FONT_TITLE = 3,
        FONT_FOOTNOTE = 4,
        FONT_LEGEND = 5,
        NUM_STRINGS = 6
    };

    // Settings-file keys, index by index.
    static const BmString (&gvsGraphDisplayOptionsName)[19];

    GraphDisplayOptions();
    GraphDisplayOptions(const GraphDisplayOptions&) = default;
    GraphDisplayOptions& operator=(const GraphDisplayOptions&) = default;

    // Touches only settings equal to BM_OPTION_NOT_SET; the constructor has already called it
    // once.
    void SetUninitializedToDefaults();
    void Init();

    double GetDouble(Option eOption) const;
    int GetInt(Option eOption) const;
    // Throws for any option other than LOG_Y_AXIS, Y_AXIS_ZERO and X_AXIS_VALUE_LABELS, as does
    // SetBool.
    bool GetBool(Option eOption) const;
    void SetDouble(Option eOption, double d);
    void SetInt(Option eOption, int i);
    void SetBool(Option eOption, bool b);
    int GetRegInt(RegistryOption eOption) const;
    void SetRegInt(RegistryOption eOption, int i);
    bool GetRegBool(RegistryOption eOption) const;
    void SetRegBool(RegistryOption eOption, bool b);
    const char* GetString(StringOptions eString) const;
    void SetString(StringOptions eString, BmString sText);

    // short 19 and 19 doubles (settings), short 19 and 19 doubles (graph), short 6 and
    // six counted texts.
    void Write(BmIO_File* pIO) const;
    // Replaces values in place, so the object must already have its full set of slots, which the
    // constructor provides.
    void Read(BmIO_File* pIO);

private:
    // Both number vectors keep 19 elements from construction on. Read stores by index without
    // adding elements and depends on that length.
    BmVector<double> m_vOptions;
    BmVector<double> m_vRegOptions;
    BmVector<BmString> m_vStrings;
};

// One vector of 51 numbers holds precisions, yes/no choices and text lengths alike; four texts
// stand beside it. The numbers do not carry their type, so GetBool and SetBool check the option
// against a fixed list.
class OutputDisplayOptions {
public:
    enum OutputOption : int {
        // These numbers are positions in the stored block. A new option belongs at the end, with
        // NUM_OUTPUT_OPTIONS, the default table and the name table extended to match.
        DATA_X_PREC = 0,
        DATA_Y_PREC = 1,
        MODEL_SSE_PREC = 2,
        MODEL_BENDMARK_PREC = 3,
        MODEL_ESTIMATE_PREC = 4,
        MODEL_F_STAT_PREC = 5,
        MODEL_SHOW_INFO = 6,
        MODEL_SHOW_BENDMARKS = 7,
        MODEL_SHOW_COEFFICIENTS = 8,
        MODEL_SHOW_APCS = 9,
        MODEL_SEGMENT_RANGE_PREC = 10,
        DATA_SHOW_APCS = 11,
        DATA_APC_PREC = 12,
        MODEL_SHOW_COVARIANCE = 13,
        MODEL_COVARIANCE_PREC = 14,
        MODEL_SHOW_CORRELATION = 15,
        MODEL_CORRELATION_PREC = 16,
        MODEL_SHOW_AAPCS = 17,
        MODEL_AAPC_PREC = 18,
        AAPC_FULL_RANGE = 19,
        AAPC_END_RANGES = 20,
        AAPC_START_RANGES = 21,
        AAPC_CUSTOM_RANGES = 22,
        // For the end ranges, the default is the length of the default text in STR_END_RANGES: 4
        // for "5,10". SetString does not update it, so a caller that changes the text has to set
        // the length itself.
        AAPC_STRL_END_RANGES = 23,
        AAPC_STRL_START_RANGES = 24,
        AAPC_STRL_CUSTOM_RANGES = 25,
        AAPC_STRL_FINAL_RANGES = 26,
        TREND_SHOW_BENDMARKS = 27,
        TREND_BENDMARK_PREC = 28,
        TREND_APC_PREC = 29,
        DATA_SE_PREC = 30,
        COMPARISON_PVALUE_PREC = 31,
        COMPARISON_SIG_LEVEL_PREC = 32,
        DATA_SHOW_SES = 33,
        MODEL_JUMP_PREC = 34,
        MODEL_CR_PREC = 35,
        MODEL_SHOW_JUMP = 36,
        MODEL_SHOW_CR = 37,
        DATA_MATRIX_PREC = 38,
        DATA_SHOW_MATRIX = 39,
        MADWD_PREC = 40,
        TRENDS_T_PVALUE_PREC = 41,
        // For files older than version 4.9, Read sets this from TREND_BENDMARK_PREC.
        TRENDS_APC_RANGE_PREC = 42,
        TRENDS_PVALUE_PREC = 43,
        // 1 stands for a comma and 0 for anything else; the default is taken from the system when
        // the defaults are applied.
        DECIMAL_SEPARATOR = 44,
        CLUSTER_ESTIMATE_PREC = 45,
        CLUSTER_BENDMARK_PREC = 46,
        CLUSTER_SEGMENT_RANGE_PREC = 47,
        CLUSTER_APC_PREC = 48,
        CLUSTER_MADWD_PREC = 49,
        CLUSTER_Q_STAR_PREC = 50,
        NUM_OUTPUT_OPTIONS = 51
    };
    enum OutputStrings : int {
        STR_END_RANGES = 0,
        STR_START_RANGES = 1,
        STR_CUSTOM_RANGES = 2,
        STR_FINAL_RANGES = 3,
        NUM_OUTPUT_STRINGS = 4
    };

    static const BmString (&gvsOutputOptionsName)[51];
    static const BmString (&gvsOutputStringName)[4];

    OutputDisplayOptions();
    OutputDisplayOptions(const OutputDisplayOptions&) = default;
    OutputDisplayOptions& operator=(const OutputDisplayOptions&) = default;

    // Needs the four text slots to exist, as it may write the default end ranges into the first
    // one.
    void SetUninitializedToDefault();
    int GetInt(OutputOption eOption) const;
    void SetInt(OutputOption eOption, int i);
    double GetDouble(OutputOption eOption) const;
    void SetDouble(OutputOption eOption, double d);
    bool GetBool(OutputOption eOption) const;
    void SetBool(OutputOption eOption, bool b);
    // The result points into sOut, not into this object.
    const char* GetString(OutputStrings eString, BmString& sOut) const;
    void SetString(OutputStrings eString, BmString sText);

    // short 51 and 51 doubles, short 4 and four terminated texts.
    void Write(BmIO_File* pIO) const;
    // dVersion: the output file's program version.
    void Read(BmIO_File* pIO, double dVersion);

private:
    BmVector<double> m_vOptions;
    BmVector<BmString> m_vStrings;
};

// The choices for one export. The enum fields hold what was chosen; the Get methods turn them into
// the characters and texts to write, at the moment of the call, so a field changed later takes
// effect at once.
class DataExportOptions {
public:
    enum Models : int { ALL_MODELS = 0, BEST_FIT_ONLY = 1 };
    enum LineDelimiter : int { LINE_CRLF = 0, LINE_LF = 1 };
    enum MissingString : int { MISSING_BLANK = 0, MISSING_PERIOD = 1, MISSING_NA = 2 };
    enum FieldDelimiter : int { FIELD_TAB = 0, FIELD_COMMA = 1, FIELD_SEMICOLON = 2 };
    enum GraphExportOptions : int { GRAPH_DISPLAYED = 0, GRAPH_BEST_FITS = 1, GRAPH_ALL = 2 };
    enum ByVarFormat : int { BYVAR_NUMERIC = 0, BYVAR_QUOTED_LABELS = 1, BYVAR_LABELS = 2 };
    enum ExportType : int { EXPORT_TEXT = 0, EXPORT_WORKBOOK = 1 };

    static const BmString (&gvsExportOptionsName)[16];

    // Every argument has a default, so this is also the default constructor. Many neighbouring
    // parameters are bool, and two swapped ones still compile, so check their order at each call.
    DataExportOptions(Models eModels = ALL_MODELS, LineDelimiter eLineDelimiter = LINE_CRLF,
                      MissingString eMissing = MISSING_BLANK, FieldDelimiter eFieldDelimiter = FIELD_TAB,
                      ByVarFormat eByVarFormat = BYVAR_NUMERIC, ExportType eExportType = EXPORT_TEXT,
                      GraphExportOptions eGraphs = GRAPH_DISPLAYED, bool bRemoveBMFlags = true,
                      bool bRemoveBestModelFlags = false, bool bByGroupHeaders = true,
                      bool bAllModelsSameColumn = false, bool bIncludeBendmarkEstimates = false,
                      bool bHighResolution = false, int iWidth = 2100, int iHeight = 1500,
                      bool bExportBadCohorts = true, bool bHeaderRow = true);

    // Throws when the stored value is not one of the three delimiters; the line delimiter and
    // missing text behave the same way.
    char GetFieldDelimeter() const;
    BmString& GetLineDelimeter(BmString& sOut) const;
    BmString GetLineDelimeter() const;
    BmString GetMissingString() const;
    bool GetExportBestFitOnly() const { return m_eModels == BEST_FIT_ONLY; }
    ByVarFormat GetByVariableFormat() const { return m_eByVarFormat; }
    GraphExportOptions GetGraphExportOptions() const { return m_eGraphs; }
    bool GetExportBadCohorts() const { return m_bExportBadCohorts; }
    bool UseHighResolutionGraphs() const { return m_bHighResolution; }
    int GetHighResolutionGraphWidth() const { return m_iWidth; }
    int GetHighResolutionGraphHeight() const { return m_iHeight; }

    // The export dialog writes the fields directly when the user confirms.
    bool m_bAllModelsSameColumn;
    // The constructor's initializer list follows this declaration order, which differs from its
    // parameter order. Members are initialized as declared here, so keep both lists in step.
    bool m_bByGroupHeaders;
    bool m_bRemoveBestModelFlags;
    bool m_bRemoveBMFlags;
    bool m_bIncludeBendmarkEstimates;
    bool m_bExportBadCohorts;
    bool m_bHeaderRow;
    Models m_eModels;
    LineDelimiter m_eLineDelimiter;
    MissingString m_eMissing;
    FieldDelimiter m_eFieldDelimiter;
    GraphExportOptions m_eGraphs;
    ByVarFormat m_eByVarFormat;
    ExportType m_eExportType;
    bool m_bHighResolution;
    // Stored as given, with no range check here or in the constructor; the defaults are 2100 by
    // 1500.
    int m_iWidth;
    int m_iHeight;
};
