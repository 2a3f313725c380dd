// Tests of the graph, output-window and export option records: defaults, typed access and their file blocks.
#include "results/bmDisplayOptions.h"

#include "tests/results/bmResultsTestSupport.h"

#include "session/bmTools.h"

using namespace bmtest;
using G = GraphDisplayOptions;
using O = OutputDisplayOptions;

// SetUninitializedToDefault treats numbers and texts differently: a number is replaced only when
// it holds the unset mark 9999, but the range text goes back to its default even after being set.
TEST(OutputDisplayOptions, DefaultsAndReapplyingThem)
{
    O o;
    EXPECT_EQ(o.GetDouble(O::AAPC_END_RANGES), 192.0);
    // The same option reads as 192.0 and as false, so a nonzero value is not enough to make a
    // Boolean true.
    EXPECT_FALSE(o.GetBool(O::AAPC_END_RANGES));
    EXPECT_TRUE(o.GetBool(O::AAPC_CUSTOM_RANGES));
    EXPECT_EQ(o.GetInt(O::AAPC_STRL_END_RANGES), 4);
    EXPECT_EQ(o.GetInt(O::MODEL_F_STAT_PREC), 7);
    EXPECT_EQ(o.GetInt(O::CLUSTER_Q_STAR_PREC), 4);
    BmString s;
    EXPECT_STREQ(o.GetString(O::STR_END_RANGES, s), "5,10");
    EXPECT_STREQ(o.GetString(O::STR_FINAL_RANGES, s), "");
    o.SetString(O::STR_END_RANGES, "3");
    o.SetInt(O::MODEL_AAPC_PREC, 3);
    o.SetDouble(O::AAPC_END_RANGES, 9999.0);
    // The end range holds 9999 and returns to 192, the precision 3 is kept, and the text "3"
    // becomes "5,10" again.
    o.SetUninitializedToDefault();
    EXPECT_EQ(o.GetDouble(O::AAPC_END_RANGES), 192.0);
    EXPECT_STREQ(o.GetString(O::STR_END_RANGES, s), "5,10");
    EXPECT_EQ(o.GetInt(O::MODEL_AAPC_PREC), 3);
    // The name tables are indexed by option number, so adding or moving an option means changing
    // its table in step.
    EXPECT_EQ(OutputDisplayOptions::gvsOutputOptionsName[44], "Decimal Separator");
    EXPECT_EQ(OutputDisplayOptions::gvsOutputStringName[3], "AAPC Final Ranges");
}

TEST(OutputDisplayOptions, DecimalSeparatorDefaultFollowsTheLocale)
{
    // The user's separator is read once per process; the default follows it.
    O o;
    // A comma as system separator gives 1, and any other character gives 0.
    EXPECT_EQ(o.GetInt(O::DECIMAL_SEPARATOR), GetSystemDecimalSeparator() == ',' ? 1 : 0);
    o.SetInt(O::DECIMAL_SEPARATOR, 1);
    o.SetUninitializedToDefault();
    EXPECT_EQ(o.GetInt(O::DECIMAL_SEPARATOR), 1);
}

TEST(OutputDisplayOptions, BlockVersions)
{
    TempDir dir;
    O o;
    o.SetInt(O::TREND_BENDMARK_PREC, 3);
    o.SetInt(O::TRENDS_APC_RANGE_PREC, 1);
    o.SetString(O::STR_CUSTOM_RANGES, "1,2,3");
    const std::string bytes = Serialize(dir.File("o"), [&](BmIO_File* f) { o.Write(f); });
    // A two-byte count and 51 doubles come first, then a two-byte text count and four texts, each
    // with a terminating byte: "5,10" takes 5, "1,2,3" takes 6 and the two empty ones 1 each, 425
    // bytes in all.
    EXPECT_EQ(bytes.size(), 2 + 51 * 8 + 2 + 5 + 1 + 6 + 1u);
    struct Case {
        double version;
        int range;
        bool texts;
    } cases[] = {{4.8, 3, true}, {4.9, 1, true}, {5.02, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        O r;
        EXPECT_EQ(ReadFrom(dir.File("o"), bytes, [&](BmIO_File* f) { r.Read(f, c.version); }),
                  static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(r.GetInt(O::TRENDS_APC_RANGE_PREC), c.range);
        BmString s;
        EXPECT_STREQ(r.GetString(O::STR_CUSTOM_RANGES, s), "1,2,3");
    }
    // Version 3.0 has no texts: the record keeps its own.
    const std::string old = bytes.substr(0, 2 + 51 * 8);
    O r;
    // The text is set before reading so that a reader which cleared or replaced it would be
    // noticed.
    r.SetString(O::STR_START_RANGES, "kept");
    EXPECT_EQ(ReadFrom(dir.File("o"), old, [&](BmIO_File* f) { r.Read(f, 3.0); }), static_cast<int32_t>(old.size()));
    BmString s;
    EXPECT_STREQ(r.GetString(O::STR_START_RANGES, s), "kept");
    // More values than the record holds is a damaged block.
    const std::string bad = Bytes().i16(52).b;
    // A count of 51 is still valid, so 52 is the smallest one that must be refused.
    EXPECT_NE(MessageOf([&] { ReadFrom(dir.File("o"), bad, [&](BmIO_File* f) { r.Read(f, 5.02); }); })
                  .find("output display option count 52 is outside [0, 51]"),
              std::string::npos);
}

TEST(OutputDisplayOptions, Messages)
{
    O o;
    // Boolean access is checked against the option itself, for reading and writing alike, and the
    // message carries the option's number.
    EXPECT_EQ(MessageOf([&] { o.GetBool(O::MODEL_AAPC_PREC); }), "Non-Boolean Output Display Option 18 received by function");
    EXPECT_EQ(MessageOf([&] { o.SetBool(O::DECIMAL_SEPARATOR, true); }),
              "Non-Boolean Output Display Option 44 received by function");
    // The cast gets a value past the enum to reach the range check; with 51 options the last valid
    // index is 50.
    EXPECT_EQ(MessageOf([&] { o.GetInt(static_cast<O::OutputOption>(51)); }), "Index 51 out of range; vector is from 0 to 50");
    BmString s;
    EXPECT_EQ(MessageOf([&] { o.GetString(static_cast<O::OutputStrings>(4), s); }),
              "Index 4 out of range; vector is from 0 to 3");
}

TEST(GraphDisplayOptions, DefaultsRoundTripAndMessages)
{
    TempDir dir;
    G g;
    EXPECT_EQ(g.GetRegInt(G::REG_SINGLE_COLOR), -16776961);
    EXPECT_EQ(g.GetRegInt(G::REG_COMP_SYMBOL), 2);
    EXPECT_EQ(g.GetRegInt(G::REG_FONT_LEGEND_SIZE), 6);
    EXPECT_TRUE(g.GetRegBool(G::REG_SHOW_GRID));
    EXPECT_EQ(g.GetInt(G::X_AXIS_LABEL_ANGLE), 45);
    EXPECT_EQ(g.GetDouble(G::Y_AXIS_STEP), 0.1);
    EXPECT_EQ(g.GetInt(G::X_AXIS_PRECISION), -1);
    // The first three texts start empty, while the last three are font names and need a usable
    // default.
    for (int t = 0; t < 3; ++t) EXPECT_STREQ(g.GetString(static_cast<G::StringOptions>(t)), "");
    for (int t = 3; t < 6; ++t) EXPECT_STREQ(g.GetString(static_cast<G::StringOptions>(t)), "Segoe UI");
    EXPECT_EQ(GraphDisplayOptions::gvsGraphDisplayOptionsName[11], "Single Color");

    g.SetString(G::GRAPH_TITLE, "Rates");
    g.SetBool(G::LOG_Y_AXIS, true);
    g.SetRegInt(G::REG_LEGEND_X, 250);
    // A NaN checks that the value passes through the file unchanged; as it never compares equal,
    // the test compares the rewritten bytes instead.
    g.SetDouble(G::RESERVED_15, kNaN);
    const std::string bytes = Serialize(dir.File("g"), [&](BmIO_File* f) { g.Write(f); });
    G r;
    EXPECT_EQ(ReadFrom(dir.File("g"), bytes, [&](BmIO_File* f) { r.Read(f); }), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(Serialize(dir.File("h"), [&](BmIO_File* f) { r.Write(f); }), bytes);
    EXPECT_STREQ(r.GetString(G::GRAPH_TITLE), "Rates");
    EXPECT_TRUE(r.GetBool(G::LOG_Y_AXIS));
    EXPECT_EQ(r.GetRegInt(G::REG_LEGEND_X), 250);

    // There are 19 plain options, numbered 0 to 18, so 19 is the first index refused.
    EXPECT_EQ(MessageOf([&] { g.GetDouble(static_cast<G::Option>(19)); }), "Index 19 out of range; vector is from 0 to 18");
    EXPECT_EQ(MessageOf([&] { g.GetBool(static_cast<G::Option>(3)); }), "Non-Boolean Graph Display Option 3 received by function");
    // Registered options have their own numbering from 0 and their own message, so option 0 here
    // is not the plain option 0.
    EXPECT_EQ(MessageOf([&] { g.SetRegBool(G::REG_COLOR, true); }),
              "Non-Boolean Registered Graph Display Option 0 received by function");
    // A block with more texts than the record has.
    Bytes b;
    // Both option counts are zero, so the block goes straight to its seven texts. Six fill slots 0
    // to 5 and the seventh asks for slot 6, which throws.
    b.i16(0).i16(0).i16(7);
    for (int i = 0; i < 7; ++i) b.ctext("t");
    EXPECT_EQ(MessageOf([&] { ReadFrom(dir.File("g"), b.b, [&](BmIO_File* f) { r.Read(f); }); }),
              "Index 6 out of range; vector is from 0 to 5");
}

TEST(GraphDisplayOptions, UnsetSettingsTakeTheirDefaults)
{
    G g;
    // As in the output options, 9999 marks a setting as unset: the symbol size returns to 6, while
    // the line width of 3 counts as chosen and stays.
    g.SetRegInt(G::REG_SYMBOL_SIZE, 9999);
    g.SetRegInt(G::REG_LINE_WIDTH, 3);
    g.SetUninitializedToDefaults();
    EXPECT_EQ(g.GetRegInt(G::REG_SYMBOL_SIZE), 6);
    EXPECT_EQ(g.GetRegInt(G::REG_LINE_WIDTH), 3);
}

// The record keeps codes, and the getters turn them into the characters to write. The defaults
// give a tab between fields, CR LF between lines and a single space for a missing value.
TEST(DataExportOptions, CodesAndTheirTexts)
{
    DataExportOptions d;
    EXPECT_EQ(d.GetFieldDelimeter(), '\t');
    EXPECT_STREQ(d.GetLineDelimeter().GetCString(), "\r\n");
    EXPECT_STREQ(d.GetMissingString().GetCString(), " ");
    EXPECT_FALSE(d.GetExportBestFitOnly());
    EXPECT_TRUE(d.GetExportBadCohorts());
    EXPECT_EQ(d.GetHighResolutionGraphWidth(), 2100);
    EXPECT_EQ(d.GetHighResolutionGraphHeight(), 1500);
    // The constructor takes its codes in the order model choice, line, missing value, field; each
    // one is checked through its getter below.
    DataExportOptions e(DataExportOptions::BEST_FIT_ONLY, DataExportOptions::LINE_LF, DataExportOptions::MISSING_NA,
                        DataExportOptions::FIELD_SEMICOLON);
    EXPECT_EQ(e.GetFieldDelimeter(), ';');
    EXPECT_STREQ(e.GetLineDelimeter().GetCString(), "\n");
    EXPECT_STREQ(e.GetMissingString().GetCString(), "NA");
    EXPECT_TRUE(e.GetExportBestFitOnly());
    // Codes 3 and 2 lie outside what the getters know. They must throw rather than fall back on a
    // default, since a silent fallback would export with the wrong separators.
    e.m_eFieldDelimiter = static_cast<DataExportOptions::FieldDelimiter>(3);
    e.m_eLineDelimiter = static_cast<DataExportOptions::LineDelimiter>(2);
    EXPECT_EQ(MessageOf([&] { e.GetFieldDelimeter(); }), "Unsupported field delimiter.");
    EXPECT_EQ(MessageOf([&] { e.GetLineDelimeter(); }), "Unsupported line delimiter.");
    EXPECT_EQ(DataExportOptions::gvsExportOptionsName[15], "Export Header Row");
}
