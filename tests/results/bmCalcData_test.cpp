// Tests of the F-test record, the cohort result record and its result block, and the by-group handler.
#include "results/bmCalcData.h"
#include "results/bmCalcDataHandler.h"

#include "tests/results/bmResultsTestSupport.h"

using namespace bmtest;

namespace {

// Returns the bytes that Write produces for one record, passed through a scratch file named
// "block" that successive calls in one folder reuse. The name matters to the writer-check test
// below, which opens that same file after a refused write to see that it is empty.
std::string BlockBytes(const TempDir& dir, const bmCalcData& d)
{
    return Serialize(dir.File("block"), [&](BmIO_File* f) { d.Write(f); });
}

} // namespace

// One F-test record goes through the stages in a fixed order: constructor values, byte layout,
// choice of the bendmark number, then Reset. The layout part relies on fields still holding their
// defaults, so the permutation p-value must not be set before the bytes are taken.
TEST(bmFTest, DefaultsLayoutAndChosenNumber)
{
    TempDir dir;
    bmFTest t(1, 2);
    EXPECT_EQ(t.GetPValue(), 1.0);
    EXPECT_EQ(t.GetPermPVal(), 0.0);
    EXPECT_EQ(t.GetNullNumBM(), 1);
    EXPECT_EQ(t.GetAltNumBM(), 2);
    t.SetAlpha(0.05);
    t.SetStandardDegFdmNum(2);
    t.SetDegFdmDenom(21);
    t.SetNumPerm(4499);
    // A NaN is stored on purpose: NaN compares unequal to itself, so the layout can only be
    // checked through the raw bytes and not value by value.
    t.SetF(kNaN);
    const std::string bytes = Serialize(dir.File("t"), [&](BmIO_File* f) { t.Write(f); });
    // The fields are packed without padding: 1 flag byte, 6 doubles (48), 4 ints (16) and 2 shorts
    // (4) give 69 bytes.
    ASSERT_EQ(bytes.size(), 69u);
    // The stored order differs from the order of the setters and of the constructor: the
    // denominator degrees of freedom (21) stand before the numerator (2), and the alternative
    // number (2) before the null number (1). Swapping either pair would keep the length at 69 and
    // still break existing files.
    const std::string expected = Bytes()
                                     .i8(0)
                                     .f64(0.05)
                                     .f64(kNaN)
                                     .f64(0.0)
                                     .f64(1.0)
                                     .f64(1.0)
                                     .f64(0.0)
                                     .i32(21)
                                     .i32(2)
                                     .i32(0)
                                     .i32(4499)
                                     .i16(2)
                                     .i16(1)
                                     .b;
    EXPECT_EQ(bytes, expected);
    // The alternative number 2 is chosen when the permutation p-value is at or below alpha, so the
    // tie 0.05 against 0.05 gives 2, while 0.06 gives the null number 1. A NaN p-value also gives
    // 1, as it does under a test of the form p <= alpha, which NaN makes false.
    struct Case {
        double perm, alpha;
        int chosen;
    } cases[] = {{0.05, 0.05, 2}, {0.04, 0.05, 2}, {0.06, 0.05, 1}, {kNaN, 0.05, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perm);
        t.SetPermPVal(c.perm);
        t.SetAlpha(c.alpha);
        EXPECT_EQ(t.GetChosenNumBM(), c.chosen);
    }
    // Reset sets the alternative number from 2 back to 0 but leaves the p-value at 1.0, the "not
    // significant" end of its range, not at 0.
    t.Reset();
    EXPECT_EQ(t.GetAltNumBM(), 0);
    EXPECT_EQ(t.GetPValue(), 1.0);
}

// The value -1 marks what has not been set, because 0 is a real value for several of these fields:
// a best fit of 0, for example, is the model without bendmarks. A fresh record also counts as a
// good cohort until told otherwise.
TEST(bmCalcData, FreshRecord)
{
    bmCalcData d;
    EXPECT_EQ(d.GetBestFit(), -1);
    EXPECT_TRUE(d.GetIsThisAGoodCohort());
    EXPECT_EQ(d.GetSelectedModelSelTest(), -1);
    EXPECT_EQ(d.GetSelectedModelBICBestBMNum(), -1);
    EXPECT_EQ(d.GetSelectedModelBIC3BestBMNum(), -1);
    EXPECT_EQ(d.GetCohortNumber(), -1);
    EXPECT_EQ(d.GetClusterFirstGroup(), -1);
    EXPECT_EQ(d.GetClusterLastGroup(), -1);
    EXPECT_EQ(d.GetWeightMatrix(), nullptr);
    EXPECT_EQ(d.GetClusterMADWDResults(), nullptr);
    EXPECT_EQ(d.GetPartitionInfo().GetSize(), 0);
    EXPECT_EQ(d.GetMDWDInfo().cvEta.Nrows(), 1);
}

// The parts are joined with a backslash between spaces. With one part there is nothing before the
// last, so "all but last" is empty while "last" is the whole label; with no parts all three texts
// are empty and none of the calls throws.
TEST(bmCalcData, Labels)
{
    struct Case {
        std::vector<std::string> parts;
        const char* full;
        const char* allButLast;
        const char* last;
    } cases[] = {
        {{}, "", "", ""},
        {{"Female"}, "Female", "", "Female"},
        {{"Female", "White", "50+"}, "Female \\ White \\ 50+", "Female \\ White", "50+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        bmCalcData d;
        BmVector<BmString> v;
        for (const std::string& s : c.parts) v.AddElement(s.c_str());
        d.SetCohortLabel(v);
        EXPECT_STREQ(d.GetCohortLabelFull(), c.full);
        EXPECT_STREQ(d.GetCohortLabelAllButLastByVar(), c.allButLast);
        // Index -1 asks for the last part whatever the number of parts. A real index is checked
        // against the vector, as the two-part record below shows: 0 gives "a", 2 is refused.
        EXPECT_STREQ(d.GetCohortLabelLastVar(-1), c.last);
    }
    bmCalcData d;
    BmVector<BmString> v;
    v.AddElement("a");
    v.AddElement("b");
    d.SetCohortLabel(v);
    EXPECT_STREQ(d.GetCohortLabelLastVar(0), "a");
    EXPECT_EQ(MessageOf([&] { d.GetCohortLabelLastVar(2); }), "Index 2 out of range; vector is from 0 to 1");
}

TEST(bmCalcData, ModelAndTestAccessMessages)
{
    // The fixture builds models of 0, 1 and 2 bendmarks, hence 3 models, with 2 F tests between
    // them, so valid model positions are 0 to 2 and valid test positions 0 and 1.
    bmCalcData d = MakeCalcData(0, 2, 1.0, false);
    EXPECT_EQ(MessageOf([&] { d.GetModel(3); }),
              "Requested model number:  3 is not a valid model number for this cohort.  The number of models for the "
              "cohort is:  3");
    EXPECT_EQ(MessageOf([&] { d.GetModel(-1); }),
              "Requested model number:  -1 is not a valid model number for this cohort.  The number of models for the "
              "cohort is:  3");
    // The two ends of the F-test range give different messages: an index past the end meets the
    // record's own check, while -1 passes that one and is stopped by the vector's range check.
    EXPECT_EQ(MessageOf([&] { d.GetFTest(2); }), "Requested FTest index  (2 is beyond the number of F Tests:  2");
    EXPECT_EQ(MessageOf([&] { d.GetFTest(-1); }), "Index -1 out of range; vector is from 0 to 1");
    // A good cohort is judged by its last test, at position count - 1. Without tests that is -1,
    // which the vector refuses. A cohort marked as not good answers false before the tests are
    // looked at, so the same empty record then no longer throws.
    bmCalcData noTests;
    EXPECT_EQ(MessageOf([&] { noTests.IsComparisonParallel(); }), "Index -1 out of range; vector is from 0 to -1");
    noTests.SetIsThisAGoodCohort(false);
    EXPECT_FALSE(noTests.IsComparisonParallel());
    // The last test decides: permutation p-value 0.002 is not above alpha 0.05.
    EXPECT_FALSE(d.IsComparisonParallel());
}

// Setting a description puts the marker "** " in front of it. The marker is part of the stored
// text, and reading must not add a second one; the unmarked getter takes it off again.
TEST(bmCalcData, BadDescriptionIsMarked)
{
    TempDir dir;
    bmCalcData d;
    d.SetCohortBadDescription("Too few observations.");
    EXPECT_STREQ(d.GetCohortBadDescription(), "** Too few observations.");
    bmCalcData r;
    // The two numbers passed to Read are the version of the file and the version of the program
    // that saved its session. Both decide which fields are expected in the block.
    ReadFrom(dir.File("b"), BlockBytes(dir, d), [&](BmIO_File* f) { r.Read(f, 5.02, 5.02); });
    EXPECT_STREQ(r.GetCohortBadDescription(), "** Too few observations.");
    EXPECT_STREQ(r.GetCohortBadDescriptionUnmarked(), "Too few observations.");
}

// The record is written, read back and written again, and the two byte strings are compared. This
// covers whatever the block stores, including NaN fields that no ordinary comparison of values
// could confirm.
TEST(bmCalcData, BlockRoundTripIsBitExact)
{
    TempDir dir;
    for (bool cluster : {false, true}) {
        SCOPED_TRACE(cluster);
        const bmCalcData d = MakeCalcData(1, 3, 2.0, cluster);
        const std::string bytes = BlockBytes(dir, d);
        bmCalcData r;
        // ReadFrom gives the number of bytes the reader consumed. Equality with the block's size
        // shows that the reader stops exactly at the block's end, which matters where blocks
        // follow one another in a file.
        EXPECT_EQ(ReadFrom(dir.File("b"), bytes, [&](BmIO_File* f) { r.Read(f, 5.02, 5.02); }),
                  static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(BlockBytes(dir, r), bytes);
        EXPECT_STREQ(r.GetCohortLabelFull(), "Female \\ White");
        EXPECT_TRUE(SameBits(r.GetSelectedModelDValue(), kNaN));
        EXPECT_EQ(r.GetMADWDResults().GetNumElements(), 2u);
        if (cluster) {
            ASSERT_NE(r.GetClusterMADWDResults(), nullptr);
            EXPECT_EQ(r.GetClusterMADWDResults()->GetNumberClusterComparisons(), 2);
            EXPECT_EQ(r.GetInitialClusterCompression().GetElement(2).dAvgCount, 7.5);
            EXPECT_EQ(r.GetInitialClusterCompression().GetElement(2).dMaxCount, 12.0);
            EXPECT_EQ(r.GetBestFitModels().GetNumElements(), 1u);
        }
    }
}

// Two version rules are checked: a reader told that the file is of version 3.3 must stop after the
// F tests, and the PHI field is present or absent depending on file and program version together.
TEST(bmCalcData, OlderBlocksStopWhereTheirVersionEnds)
{
    TempDir dir;
    // Models of old files have their own older layout; F tests have one layout.
    bmCalcData d = MakeCalcData(0, 1, 0.0, true);
    bmCalcData noModels;
    // The aim is a copy of the record without its models. No call here removes models, so a record
    // holding some is replaced by a fresh one, after which the F tests, the label and the best fit
    // are put back from the original.
    noModels = d;
    while (noModels.GetNumModels() > 0) noModels = bmCalcData();
    for (int i = 0; i < d.GetNumFTests(); ++i) noModels.AddFTest(d.GetFTest(i));
    noModels.SetCohortLabel(d.GetCohortLabel());
    noModels.SetBestFit(1);
    d = noModels;
    const std::string bytes = BlockBytes(dir, d);
    // A reader of version 3.3 takes best fit, PHI, models and tests, nothing more.
    bmCalcData r;
    const int32_t used = ReadFrom(dir.File("b"), bytes, [&](BmIO_File* f) { r.Read(f, 3.3, 5.02); });
    // The expected prefix is written field by field: 2 + 8 + 2 + 2 = 14 bytes for best fit, PHI
    // and the two counts, plus 69 bytes for each F test. The model loop adds nothing, since the
    // models were taken out above.
    const std::string head = Serialize(dir.File("h"), [&](BmIO_File* f) {
        f->WriteShort(d.GetBestFit());
        f->WriteDouble(d.GetPHI());
        f->WriteShort(static_cast<short>(d.GetNumModels()));
        for (int i = 0; i < d.GetNumModels(); ++i) d.GetModel(i).Write(f);
        f->WriteShort(static_cast<short>(d.GetNumFTests()));
        for (int i = 0; i < d.GetNumFTests(); ++i) d.GetFTest(i).Write(f);
    });
    EXPECT_EQ(used, static_cast<int32_t>(head.size()));
    // The label was set and stands in the block, so an empty one here proves that the reader
    // stopped before it. The good-cohort flag keeps its default for the same reason.
    EXPECT_EQ(r.GetCohortLabel().GetNumElements(), 0u);
    EXPECT_TRUE(r.GetIsThisAGoodCohort());
    // PHI gate: an old session program version without the field.
    struct Case {
        double file, prog;
        // For file version 3.3 the field appears from program version 3.55 on; for file version
        // 3.42 it is there with 3.43 but not with 3.44. Neither number alone can decide it.
        bool phi;
    } cases[] = {{3.3, 3.55, true}, {3.3, 3.54, false}, {3.42, 3.43, true}, {3.41, 3.43, false}, {3.42, 3.44, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.prog);
        Bytes b;
        b.i16(1);
        if (c.phi) b.f64(0.75);
        b.i16(0).i16(0);
        // Blocks newer than 3.3 go on with two flags, a text and the label count. Without them the
        // reader would run past the end in the 3.41 and 3.42 cases.
        if (c.file > 3.3) b.i8(0).i8(1).text("").i16(0);
        bmCalcData x;
        EXPECT_EQ(ReadFrom(dir.File("b"), b.b, [&](BmIO_File* f) { x.Read(f, c.file, c.prog); }),
                  static_cast<int32_t>(b.size()));
        // Without the field PHI stays at its default 0.0. The byte count checked just before
        // catches a reader that takes 8 bytes too many or too few.
        EXPECT_EQ(x.GetPHI(), c.phi ? 0.75 : 0.0);
    }
}

// One record object may be reused for many results, so a read has to replace the lists of the
// previous block and not append to them. The first block is rich in lists, the second has none.
TEST(bmCalcData, ReadingASecondBlockReplacesTheListsOfTheFirst)
{
    TempDir dir;
    const std::string first = BlockBytes(dir, MakeCalcData(0, 2, 1.0, true));
    bmCalcData second;
    second.SetBestFit(0);
    const std::string secondBytes = BlockBytes(dir, second);
    bmCalcData r;
    // Both blocks stand in one file and the file stays open between the two reads, so the second
    // Read starts where the first one ended.
    WriteBytes(dir.File("two"), first + secondBytes);
    BmIO_File f(dir.File("two").c_str(), BmIO_File::ModeRead);
    r.Read(&f, 5.02, 5.02);
    ASSERT_NE(r.GetClusterMADWDResults(), nullptr);
    r.Read(&f, 5.02, 5.02);
    EXPECT_EQ(r.GetNumModels(), 0);
    EXPECT_EQ(r.GetVarCovarMatrix().GetNumElements(), 0u);
    EXPECT_EQ(r.GetMADWDResults().GetNumElements(), 0u);
    EXPECT_EQ(r.GetInitialClusterCompression().GetNumElements(), 0u);
    EXPECT_EQ(r.GetBestFitModels().GetNumElements(), 0u);
    EXPECT_EQ(r.GetOriginalNumClustersGrpLabels().GetNumElements(), 0u);
    EXPECT_EQ(r.GetClusterMADWDResults(), nullptr);
    EXPECT_EQ(BlockBytes(dir, r), secondBytes);
}

TEST(bmCalcData, EmptyCovarianceAndMADWDTables)
{
    TempDir dir;
    bmCalcData d;
    const std::string bytes = BlockBytes(dir, d);
    // best fit, PHI, 0 models, 0 tests, 2 flags, empty text, 0 parts, 3 flags, selection
    // (4 + 2 + 2 + 32), covariance dimension 0, MADWD flag, psi, rows 0, columns 0, ...
    const size_t madwdCounts = 2 + 8 + 2 + 2 + 2 + 1 + 2 + 3 + 40 + 2 + 1 + 8;
    // The sum above is 73, so bytes 73 to 76 are the two 16-bit counts of the table. Rows and
    // columns must both be written as 0 when the record holds no rows.
    EXPECT_EQ(bytes.substr(madwdCounts, 4), std::string(4, '\0'));
}

// Write has to examine the shapes before it puts out anything, so that a refused record leaves no
// half-written block. The empty scratch file after each refusal is the proof.
TEST(bmCalcData, WriterChecksItsShapesBeforeTheFirstByte)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(bmCalcData&)> damage;
        const char* message;
    } cases[] = {
        {"ragged MADWD rows",
         [](bmCalcData& d) {
             BmVector<double> row;
             row.AddElement(1.0);
             d.AddMADWDResult(row);
         },
         "Cannot write the output file: a MADWD result row has 1 values, the first row 6; all rows must have the same "
         "length."},
        {"ranges and clusters disagree", [](bmCalcData& d) { d.SetBestNumClusters(3); },
         "Cannot write the output file: 0 cluster group ranges are held for 3 clusters."},
        {"too many label parts",
         [](bmCalcData& d) {
             BmVector<BmString> v;
             // A signed 16-bit count ends at 32767; stored without the check, 40000 would come
             // back as 40000 - 65536 = -25536.
             for (int i = 0; i < 40000; ++i) v.AddElement("x");
             d.SetCohortLabel(v);
         },
         "Cannot write the output file: the number of cohort label parts (40000) does not fit into its 16-bit field, "
         "[0, 32767]."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmCalcData d = MakeCalcData(0, 1, 0.0, false);
        c.damage(d);
        EXPECT_EQ(MessageOf([&] { BlockBytes(dir, d); }), c.message);
        EXPECT_EQ(ReadAll(dir.File("block")).size(), 0u);
    }
}

// A cut block and impossible counts must end in an exception whose text names the trouble. The
// counts are built by hand, since the writer itself does not produce them; a count of 32000 fits
// its 16-bit field but not the bytes that follow it, which are none.
TEST(bmCalcData, DamagedBlocksFailCleanly)
{
    TempDir dir;
    const std::string good = BlockBytes(dir, MakeCalcData(0, 1, 0.0, true));
    struct Case {
        const char* name;
        std::string bytes;
        const char* fragment;
    } cases[] = {
        {"cut in the middle", good.substr(0, good.size() / 2), "Damaged"},
        {"cut before the last flag", good.substr(0, good.size() - 1), "Damaged"},
        {"huge model count", Bytes().i16(0).f64(0).i16(32000).b, "model count 32000"},
        {"negative F test count", Bytes().i16(0).f64(0).i16(0).i16(-2).b, "F test count -2"},
    };
    // Counts of the covariance and MADWD tables that no writer produces: the head up to
    // the selection results, then the damaged table counts.
    auto head = [] {
        Bytes b;
        b.i16(0).f64(0).i16(0).i16(0).i8(0).i8(1).text("").i16(0).i8(0).i8(0).i8(0);
        // These are the 40 bytes of selection results (4 + 2 + 2 + 32). With the 22 bytes before
        // them the covariance dimension starts at byte 62, where the cases below continue.
        b.i32(-1).i16(-1).i16(-1).f64(0).f64(0).f64(0).f64(0);
        return b;
    };
    struct TableCase {
        const char* name;
        std::string bytes;
        const char* fragment;
    } tables[] = {
        {"negative covariance dimension", head().i16(-3).b, "variance-covariance dimension count -3"},
        {"negative MADWD rows", head().i16(0).i8(0).f64(0).i16(-1).i16(2).b, "MADWD result row count -1"},
        {"negative MADWD columns", head().i16(0).i8(0).f64(0).i16(2).i16(-4).b, "MADWD result column count -4"},
    };
    for (const TableCase& c : tables) {
        SCOPED_TRACE(c.name);
        bmCalcData r;
        const std::string msg =
            MessageOf([&] { ReadFrom(dir.File("b"), c.bytes, [&](BmIO_File* f) { r.Read(f, 5.02, 5.02); }); });
        EXPECT_NE(msg.find(c.fragment), std::string::npos) << msg;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmCalcData r;
        const std::string msg =
            MessageOf([&] { ReadFrom(dir.File("b"), c.bytes, [&](BmIO_File* f) { r.Read(f, 5.02, 5.02); }); });
        EXPECT_NE(msg.find(c.fragment), std::string::npos) << msg;
    }
}

TEST(bmCalcData, CopiesCarryTheWeightMatrix)
{
    bmCalcData d = MakeCalcData(0, 1, 0.0, true);
    BmVector<BmVector<double>> v;
    for (int i = 0; i < 2; ++i) {
        BmVector<double> row;
        row.AddElement(i == 0 ? 4.0 : 1.0);
        row.AddElement(i == 0 ? 1.0 : 2.0);
        v.AddElement(row);
    }
    Matrix dep(2, 1);
    dep(1, 1) = 1.0;
    dep(2, 1) = 2.0;
    // With the last argument false the dependent values do not scale the matrix, so the weights
    // are its plain inverse: the determinant is 4 * 2 - 1 * 1 = 7.
    d.SetVarianceCovarianceMatrix(v, &dep, false);
    ASSERT_NE(d.GetWeightMatrix(), nullptr);
    // Inverse of (4 1; 1 2) is (2 -1; -1 4) / 7.
    EXPECT_NEAR((*d.GetWeightMatrix())(1, 1), 2.0 / 7.0, 1e-15);
    EXPECT_NEAR((*d.GetWeightMatrix())(1, 2), -1.0 / 7.0, 1e-15);
    bmCalcData copy(d);
    ASSERT_NE(copy.GetWeightMatrix(), nullptr);
    // Equal values at different addresses: each record has to hold a weight matrix of its own.
    EXPECT_NE(copy.GetWeightMatrix(), d.GetWeightMatrix());
    EXPECT_TRUE(copy.GetCovarianceGiven());
    EXPECT_EQ((*copy.GetWeightMatrix())(2, 2), (*d.GetWeightMatrix())(2, 2));
    // The copy constructor leaves the clustering step's shared data out; assignment
    // carries everything.
    EXPECT_EQ(copy.GetClusterMADWDResults(), nullptr);
    EXPECT_EQ(copy.GetBestFitModels().GetNumElements(), 0u);
    bmCalcData assigned;
    assigned = d;
    ASSERT_NE(assigned.GetWeightMatrix(), nullptr);
    EXPECT_NE(assigned.GetWeightMatrix(), d.GetWeightMatrix());
    ASSERT_NE(assigned.GetClusterMADWDResults(), nullptr);
    EXPECT_NE(assigned.GetClusterMADWDResults(), d.GetClusterMADWDResults());
    // Assignment duplicates the weight matrix and the clustering MADWD results, but the best-fit
    // models are held through shared pointers and stay the same objects in both records.
    EXPECT_EQ(assigned.GetBestFitModels().GetElement(0).get(), d.GetBestFitModels().GetElement(0).get());
}

TEST(bmCalcData, WeightMatrixOnTheLogScale)
{
    // V = (4 0; 0 9), d = ln(2), ln(3): B = (4/4, 0; 0, 9/9) = I, so W = I.
    bmCalcData d;
    BmVector<BmVector<double>> v;
    BmVector<double> r1, r2;
    r1.AddElement(4.0);
    r1.AddElement(0.0);
    r2.AddElement(0.0);
    r2.AddElement(9.0);
    v.AddElement(r1);
    v.AddElement(r2);
    Matrix dep(2, 1);
    dep(1, 1) = std::log(2.0);
    dep(2, 1) = std::log(3.0);
    // With the last argument true the values are taken as logarithms: the divisors 4 and 9 are
    // exp(ln 2) squared and exp(ln 3) squared. The off-diagonal elements stay 0.
    d.SetVarianceCovarianceMatrix(v, &dep, true);
    EXPECT_NEAR((*d.GetWeightMatrix())(1, 1), 1.0, 1e-14);
    EXPECT_NEAR((*d.GetWeightMatrix())(2, 2), 1.0, 1e-14);
    EXPECT_EQ((*d.GetWeightMatrix())(1, 2), 0.0);
    Matrix shortDep(1, 1);
    EXPECT_EQ(MessageOf([&] { d.SetVarianceCovarianceMatrix(v, &shortDep, true); }),
              "The variance-covariance matrix has 2 rows, but only 1 dependent values were given.");
    // A refused matrix leaves the record as it was: the earlier matrix and its weights.
    EXPECT_TRUE(d.GetCovarianceGiven());
    EXPECT_EQ(d.GetVarCovarMatrix().GetNumElements(), 2u);
    EXPECT_NEAR((*d.GetWeightMatrix())(2, 2), 1.0, 1e-14);

    // On a fresh record a refused matrix never sets "covariance given" without weights.
    BmVector<BmVector<double>> ragged = v;
    // Only the second row grows, to 3 values, so a check that looked at the first row alone would
    // let this matrix through.
    ragged.GetElement(1).AddElement(1.0);
    struct Case {
        const char* name;
        BmVector<BmVector<double>> matrix;
        const Matrix* dependent;
        const char* message;
    } cases[] = {
        {"no dependent values", v, nullptr, "No dependent values were given."},
        {"not square", ragged, &dep, "The variance-covariance matrix of 2 rows has a row of 3 values; it must be square."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bmCalcData fresh;
        EXPECT_EQ(MessageOf([&] { fresh.SetVarianceCovarianceMatrix(c.matrix, c.dependent, true); }), c.message);
        EXPECT_FALSE(fresh.GetCovarianceGiven());
        EXPECT_EQ(fresh.GetWeightMatrix(), nullptr);
        EXPECT_EQ(fresh.GetVarCovarMatrix().GetNumElements(), 0u);
        // Copying is tried too: a record that claimed a covariance without holding weights would
        // leave the copy with nothing to duplicate.
        const bmCalcData copy(fresh);
        EXPECT_EQ(copy.GetWeightMatrix(), nullptr);
    }
}

// Three rows of no values are not the same as no rows: the row count 3 must survive although the
// table stores no numbers.
TEST(bmCalcData, MADWDRowsWithoutValuesRoundTrip)
{
    TempDir dir;
    bmCalcData d;
    for (int i = 0; i < 3; ++i) d.AddMADWDResult(BmVector<double>());
    const std::string bytes = BlockBytes(dir, d);
    bmCalcData r;
    ReadFrom(dir.File("b"), bytes, [&](BmIO_File* f) { r.Read(f, 5.02, 5.02); });
    EXPECT_EQ(r.GetMADWDResults().GetNumElements(), 3u);
    EXPECT_EQ(BlockBytes(dir, r), bytes);
}

// ---------------------------------------------------------------- bmCalcDataHandler

TEST(bmCalcDataHandler, StoreBestFitEachClusterSharesOneListOfCopies)
{
    bmCalcDataHandler h(0);
    // The fixture's models have 0, 1 and 2 bendmarks, so a best fit equals the bendmark count of
    // its model. Three different values out of order make it visible which result a list entry
    // came from.
    const int bestFits[] = {1, 0, 2};
    for (int b : bestFits) {
        // The handler takes over the record and frees it in ReleaseAll or in its destructor, so
        // nothing is deleted here.
        auto* d = new bmCalcData(MakeCalcData(0, 2, b, false));
        d->SetBestFit(static_cast<int16_t>(b));
        h.AddCalcData(d);
    }
    h.StoreBestFitEachCluster(7);
    ASSERT_EQ(h.GetNumBestFitModels(), 3);
    const BmVector<std::shared_ptr<bmTable>> first = h.GetCalcData(0)->GetBestFitModels();
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const BmVector<std::shared_ptr<bmTable>> list = h.GetCalcData(r)->GetBestFitModels();
        ASSERT_EQ(list.GetNumElements(), 3u);
        // Comparing the raw pointers shows that the results share one set of copied models; equal
        // models in separate copies would fail here.
        for (uint32_t m = 0; m < 3; ++m) EXPECT_EQ(list.GetElement(m).get(), first.GetElement(m).get());
        EXPECT_EQ(h.GetCalcData(r)->GetCohortNumber(), 7);
        // Model m of the list is the copy of result m's best fit.
        EXPECT_EQ(first.GetElement(static_cast<uint32_t>(r))->GetNumBendmarks(), bestFits[r]);
    }
    // An index outside the results gives a null pointer here, not an exception, so a caller has to
    // test for it.
    EXPECT_EQ(h.GetCalcData(-1), nullptr);
    EXPECT_EQ(h.GetCalcData(3), nullptr);
}

TEST(bmCalcDataHandler, BestFitIsTakenAtItsPositionAboveTheMinimum)
{
    // Models of 1, 2 and 3 bendmarks: best fit 3 is the model at position 2.
    bmCalcDataHandler h(0);
    auto* d = new bmCalcData(MakeCalcData(1, 3, 0.0, false));
    d->SetBestFit(3);
    h.AddCalcData(d);
    h.StoreBestFitEachCluster(1);
    EXPECT_EQ(h.GetCalcData(0)->GetBestFitModels().GetElement(0)->GetNumBendmarks(), 3);

    // With models of 1 to 3 bendmarks the position is best fit minus 1: 0 gives -1, 4 gives 3, one
    // past the last position, and the unset value -1 gives -2. All three are refused.
    struct Case {
        int bestFit;
    } cases[] = {{0}, {4}, {-1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bestFit);
        bmCalcDataHandler bad(0);
        auto* e = new bmCalcData(MakeCalcData(1, 3, 0.0, false));
        e->SetBestFit(static_cast<int16_t>(c.bestFit));
        bad.AddCalcData(e);
        EXPECT_EQ(MessageOf([&] { bad.StoreBestFitEachCluster(1); }),
                  "Best Fit Model number (" + std::to_string(c.bestFit) +
                      ") conflicts with the number of models (3 in the CalcData object.");
    }
}

TEST(bmCalcDataHandler, WriteAndRelease)
{
    TempDir dir;
    bmCalcDataHandler h(2);
    h.AddCalcData(new bmCalcData(MakeCalcData(0, 1, 0.0, false)));
    EXPECT_EQ(MessageOf([&] { Serialize(dir.File("w"), [&](BmIO_File* f) { h.WriteCalcData(1, f); }); }),
              "Requested calc data object number:  1 is not a valid number for this cohort.  The number of calc data "
              "objects for the cohort is:  1");
    // The handler adds nothing around the block: its output equals what the record writes by
    // itself.
    EXPECT_EQ(Serialize(dir.File("w"), [&](BmIO_File* f) { h.WriteCalcData(0, f); }),
              Serialize(dir.File("v"), [&](BmIO_File* f) { h.GetCalcData(0)->Write(f); }));
    BmVector<BmVector<BmString>> labels;
    labels.AddElement(BmVector<BmString>());
    h.SetAllClusterAgeGroupLabels(labels);
    h.StoreAllClusterAgeGroupLabels();
    EXPECT_EQ(h.GetCalcData(0)->GetAllClusterAgeGroupLabels().GetNumElements(), 1u);
    // ReleaseAll returns how many results it freed and empties the handler, so index 0 then gives
    // null like any index out of range.
    EXPECT_EQ(h.ReleaseAll(), 1);
    EXPECT_EQ(h.GetCalcData(0), nullptr);
    // The destructor after ReleaseAll deletes nothing twice (checked by the sanitizer build).
}
