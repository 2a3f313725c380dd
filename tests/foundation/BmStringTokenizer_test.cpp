// Tests of BmStringTokenizer: plain splitting, ignored sections, quoted groups and the walking position.
#include "foundation/BmStringTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads the tokens by index, not with GetNextToken, and copies each into a std::string, so the
// result outlives both the tokenizer and the value GetToken returns.
std::vector<std::string> Tokens(const BmStringTokenizer& t)
{
    std::vector<std::string> tokens;
    // The count is unsigned but GetToken takes a signed index, hence the cast below.
    const uint32_t n = t.GetNumTokens();
    for (uint32_t i = 0; i < n; ++i) tokens.emplace_back(t.GetToken(static_cast<int32_t>(i)).GetCString());
    return tokens;
}

struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> expected;
};

} // namespace

TEST(BmStringTokenizer, SplitsAtEachDelimiterCharacter)
{
    // A text yields one token more than it has delimiter characters, so "a,,b," gives four tokens
    // and the empty text gives one empty token. Spaces in front of a token are dropped, while
    // spaces behind it and tabs on either side stay. With a space as the delimiter, each space
    // still splits, so two in a row enclose an empty token.
    const Case cases[] = {
        {"a,b,c", ",", {"a", "b", "c"}},
        {"", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",", ",", {"", ""}},
        {"  a, b", ",", {"a", "b"}},
        {"a ,b", ",", {"a ", "b"}},
        {"\ta,b\t", ",", {"\ta", "b\t"}},
        {"x;y\tz", ";\t", {"x", "y", "z"}},
        {"a,b", "", {"a,b"}},
        {"1990 2.5  3", " ", {"1990", "2.5", "", "3"}},
        {"Sex=Male", "=", {"Sex", "Male"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at \"" + c.delimiters + "\"");
        const BmStringTokenizer t(c.text, c.delimiters);
        EXPECT_EQ(Tokens(t), c.expected);
    }
}

TEST(BmStringTokenizer, IgnoredSectionsKeepTheirMarkers)
{
    // Delimiters between two markers do not split, and the markers remain part of the token. A
    // marker that is never closed protects everything up to the end of the text, so a,"b,c gives
    // two tokens and not three.
    const Case cases[] = {
        {"\"All races\",1,2.5", ",", {"\"All races\"", "1", "2.5"}},
        {"a,\"b,c\",d", ",", {"a", "\"b,c\"", "d"}},
        {"a,\"b,c\"", ",", {"a", "\"b,c\""}},
        {"a,\"b,c", ",", {"a", "\"b,c"}},
        {"a,\"b,c\",", ",", {"a", "\"b,c\"", ""}},
        // Text after the closing marker stays in the token up to the next delimiter.
        {"ab\"c,d\"e,f", ",", {"ab\"c,d\"e", "f"}},
        {"\"a,b\"\"c,d\",e", ",", {"\"a,b\"\"c,d\"", "e"}},
        {"\"x\ty\"\t2", "\t", {"\"x\ty\"", "2"}},
        {"a,b", ",", {"a", "b"}},
        {"\"\",1", ",", {"\"\"", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The tokenizer starts with a null text, so the text comes in only through
        // ParseStringWithIgnoredSections, and GetString must then return it unaltered.
        BmStringTokenizer t(nullptr, c.delimiters);
        t.ParseStringWithIgnoredSections(c.text, "\"");
        EXPECT_EQ(Tokens(t), c.expected);
        EXPECT_STREQ(t.GetString(), c.text);
    }
}

TEST(BmStringTokenizer, QuotedGroupIsOneToken)
{
    struct GroupCase {
        const char* text;
        const char* delimiters;
        bool keep;
        std::vector<std::string> expected;
    };
    // A quote opens a group only at the start of a token, after any dropped spaces. Text behind
    // the closing quote joins the same token: "b,c"x becomes b,cx. An unclosed quote protects
    // nothing here, unlike in an ignored section, so "a,b still splits at the comma.
    const GroupCase cases[] = {
        {"\"Year\",\"Rate, per 100k\",\"Count\"", ",", false, {"Year", "Rate, per 100k", "Count"}},
        {"\"b,c\",d", ",", false, {"b,c", "d"}},
        {"a, \"b,c\", d", ",", false, {"a", "b,c", "d"}},
        {"a, \"b,c\" , d", ",", false, {"a", "b,c ", "d"}},
        {"\"b,c\"x,d", ",", false, {"b,cx", "d"}},
        {"\"b,c\",d", ",", true, {"\"b,c\"", "d"}},
        {"\"Age group\"\t\"Rate, per 100k\"", "\t", false, {"Age group", "Rate, per 100k"}},
        {"\"a b\" c", " ", false, {"a b", "c"}},
        {"\"\",x", ",", false, {"", "x"}},
        // Header fields without delimiters inside quotes split exactly at the delimiters.
        {"Year,\"Sex\",Rate", ",", false, {"Year", "Sex", "Rate"}},
        // A quote inside a token, or one never closed, is an ordinary character.
        {"a\"b,c\"", ",", false, {"a\"b", "c\""}},
        {"\"a,b", ",", false, {"\"a", "b"}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.keep ? " keep" : ""));
        BmStringTokenizer t(c.text, c.delimiters);
        // The group quotes are set after the text was passed in, and they must still govern how
        // that text is split.
        t.SetGroupDelimiter("\"", c.keep, "\"");
        EXPECT_EQ(Tokens(t), c.expected);
    }
}

TEST(BmStringTokenizer, IndexesOutsideTheTokensGiveTheEmptyText)
{
    const BmStringTokenizer t("a,b,c", ",");
    EXPECT_EQ(t.GetNumTokens(), 3u);
    // Indexes far past the end, one past the end and below zero are all answered with empty text
    // and raise no exception.
    EXPECT_STREQ(t.GetToken(5), "");
    EXPECT_STREQ(t.GetToken(3), "");
    EXPECT_STREQ(t.GetToken(-1), "");
    EXPECT_STREQ(t.GetToken(2), "c");
}

TEST(BmStringTokenizer, WalksWithGetNextToken)
{
    BmStringTokenizer one("a", ",");
    EXPECT_TRUE(one.HasMoreTokens());
    EXPECT_STREQ(one.GetNextToken(), "a");
    EXPECT_FALSE(one.HasMoreTokens());
    // Stepping past the last token is allowed and yields empty text.
    EXPECT_STREQ(one.GetNextToken(), "");

    BmStringTokenizer t("a,b", ",");
    std::vector<std::string> walked;
    while (t.HasMoreTokens()) walked.emplace_back(t.GetNextToken().GetCString());
    EXPECT_EQ(walked, (std::vector<std::string>{"a", "b"}));

    // The setters keep the position: a reused tokenizer goes on where it stood.
    BmStringTokenizer r("x,y,z", ",");
    EXPECT_STREQ(r.GetNextToken(), "x");
    // One token was read, so the position is 1 and the new text continues with its second token,
    // "q". That moves the position to 2, which is why "1;2;3" then continues with "3".
    r.SetString("p,q,s");
    EXPECT_STREQ(r.GetNextToken(), "q");
    r.SetDelimeter(";");
    r.SetString("1;2;3");
    EXPECT_STREQ(r.GetNextToken(), "3");
    EXPECT_FALSE(r.HasMoreTokens());
}

TEST(BmStringTokenizer, EngineCountsTheTokensItScanned)
{
    const BmStringTokenizer t("a,b,c,d", ",");
    BmString token;
    // With false as the last argument the scan stops at the requested token, so index 1 returns a
    // count of 2. With true, or with an index past the end, it runs through the whole text and
    // returns 4.
    EXPECT_EQ(t.GetTokenInternal(token, 1, false), 2u);
    EXPECT_STREQ(token, "b");
    EXPECT_EQ(t.GetTokenInternal(token, 1, true), 4u);
    // The variable still held "b" from the call before, so this also shows that a scan delivering
    // no token clears its output.
    EXPECT_STREQ(token, "");
    EXPECT_EQ(t.GetTokenInternal(token, 9, false), 4u);
    EXPECT_STREQ(token, "");
}
