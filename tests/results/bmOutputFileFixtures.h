// Output files written by the project's own writer for the reader tests: catalogues, run kinds, files of older versions.
#pragma once

#include "results/bmCalcHandler.h"
#include "foundation/BmProgressInterface.h"
#include "tests/results/bmResultsTestSupport.h"

namespace bmtest {

using bm_test::V;

inline std::vector<int> Std(const BmVector<int>& v) { return std::vector<int>(v.begin(), v.end()); }

// The catalogue of a run over one by-variable with the given levels (or, for custom
// formats, each level repeated once per format).
struct Catalogue {
    bmCombos combos;
    BmVector<bool> flags;
    BmVector<BmString> labels;
};

inline Catalogue MakeCatalogue(int nLevels, int nRepeat = 1, int iBad = -1)
{
    Catalogue c{bmCombos(1), {}, {}};
    for (int l = 1; l <= nLevels; ++l)
        for (int r = 0; r < nRepeat; ++r) {
            c.combos.AddCombination(V({l}));
            const int i = static_cast<int>(c.flags.GetNumElements());
            c.flags.AddElement(i != iBad);
            c.labels.AddElement(i == iBad ? "Too few observations." : "");
        }
    return c;
}

// Head of a run, as the run control writes it.
inline void StartRun(bmCalcHandler& h, const std::string& path, Catalogue& cat, int iCats, bool bClusterSpace = false)
{
    h.SetValidCohorts(cat.flags, cat.labels);
    h.SetupComparisonVector(iCats, &cat.combos, false);
    h.SetCombos(&cat.combos);
    h.SetOutFile(path.c_str());
    h.WriteSession();
    if (bClusterSpace) h.WriteSpaceForClusterNumbers();
    h.WriteCombos();
}

inline void FinishRun(bmCalcHandler& h)
{
    h.WriteOffsets();
    h.WriteNumericData();
    h.CloseOutFile();
}

inline bmCalcData BadCohort(const char* why)
{
    bmCalcData d;
    d.SetIsThisAGoodCohort(false);
    d.SetCohortBadDescription(why);
    return d;
}

// A standard run of three cohorts, the second unusable.
inline void WriteStandardFile(const bmSession& s, const std::string& path)
{
    bmCalcHandler h(&s);
    Catalogue cat = MakeCatalogue(3, 1, 1);
    StartRun(h, path, cat, 3);
    h.WriteCohortCalcData(&static_cast<const bmCalcData&>(MakeCalcData(0, 2, 1.0, false)));
    const bmCalcData bad = BadCohort("Too few observations.");
    h.WriteCohortCalcData(&bad);
    h.GetScratchCalcData() = MakeCalcData(0, 2, 3.0, false);
    h.WriteCohortCalcData();
    FinishRun(h);
}

// n cohorts of results of different sizes (1 to 4 models), the seventh unusable.
inline void WriteVariedCohorts(const bmSession& s, const std::string& path, int n)
{
    bmCalcHandler h(&s);
    Catalogue cat = MakeCatalogue(n, 1, 6);
    StartRun(h, path, cat, n);
    for (int i = 0; i < n; ++i) {
        const bmCalcData d = i == 6 ? BadCohort("Too few observations.") : MakeCalcData(0, i % 4, 1.0 + i, false);
        h.WriteCohortCalcData(&d);
    }
    FinishRun(h);
}

inline void WritePairwiseFile(const bmSession& s, const std::string& path, std::vector<std::string>* pBlocks = nullptr)
{
    bmCalcHandler h(&s);
    Catalogue cat = MakeCatalogue(2);
    StartRun(h, path, cat, 2);
    const bmCalcData a = MakeCalcData(0, 1, 1.0, false);
    const bmCalcData b = MakeCalcData(0, 1, 2.0, false);
    bmCalcData cmp = MakeCalcData(0, 1, 5.0, false);
    cmp.SetCohortComparison(true);
    h.WriteCohortCalcData(&a);
    h.WriteCohortCalcData(&b);
    h.WriteComparisonCalcData(&cmp);
    FinishRun(h);
    if (pBlocks != nullptr) {
        TempDir dir;
        for (const bmCalcData* d : {&a, &b, static_cast<const bmCalcData*>(&cmp)})
            pBlocks->push_back(Serialize(dir.File("b"), [&](BmIO_File* f) { d->Write(f); }));
    }
}

// Three by-groups with 2, 0 and 3 cluster results, three clusters reserved each.
inline void WriteClusteringFile(const bmSession& s, const std::string& path)
{
    bmCalcHandler h(&s);
    Catalogue cat = MakeCatalogue(3);
    StartRun(h, path, cat, 3, true);
    h.SetClusterNumbers({});
    BmVector<int32_t> counts;
    const int nResults[] = {2, 0, 3};
    for (int b = 0; b < 3; ++b) {
        bmCalcDataHandler group(b);
        for (int r = 0; r < nResults[b]; ++r) group.AddCalcData(new bmCalcData(MakeCalcData(0, 2, 10.0 * b + r, true)));
        if (nResults[b] > 0) {
            group.StoreAllClusterAgeGroupLabels();
            group.StoreBestFitEachCluster(b);
        }
        h.WriteCohortCalcData(&group);
        counts.AddElement(nResults[b]);
    }
    h.SetClusterNumbers(counts);
    h.WriteClusterNumbers();
    FinishRun(h);
}

// Two by-groups under two custom formats; the second by-group has one result only.
inline void WriteCustomFormatFile(const bmSession& s, const std::string& path)
{
    bmCalcHandler h(&s);
    Catalogue cat = MakeCatalogue(2, 2);
    StartRun(h, path, cat, 2);
    for (int b = 0; b < 2; ++b) {
        bmCalcDataHandler group(b);
        for (int r = 0; r < 2 - b; ++r) group.AddCalcData(new bmCalcData(MakeCalcData(1, 2, b + 0.5 * r, false)));
        h.WriteCohortCalcData(&group);
    }
    FinishRun(h);
}

inline bmSession CustomFormatSession(const TempDir& dir)
{
    bmSession s = MakeSession(dir, {{"Female", "Male"}});
    s.SetBool(bmSession::CUSTOM_CLUSTER_FORMATS, true);
    for (const char* label : {"All ages", "Under 50"}) {
        bmAdjustVarFormat f;
        f.sLabel = label;
        f.vGroupIndices.AddElement(0);
        s.AddAdjustmentFormat(f);
    }
    return s;
}

inline bmSession ClusteringSession(const TempDir& dir)
{
    bmSession s = MakeSession(dir, {{"A", "B", "C"}}, bmSession::COMPARE_CLUSTER);
    s.SetInt(bmSession::NUM_CLUSTERS, 3);
    return s;
}

inline std::string Patch32(std::string bytes, size_t at, int32_t value)
{
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
    return bytes;
}

class Cancelled : public BmNullProgress {
public:
    bool GetIsCancelled() const override { return true; }
};



// A whole file written by hand for an older program version V: the session block of
// this version, the numeric block, the option blocks, the combinations (with K from
// 3.3), the validity block (above 3.3), the offset table and blocks of that version.
inline std::string OldFile(const TempDir& dir, double V, bool bValidBlock, bool bK, int nByGroups,
                           const bmSession* pSession = nullptr)
{
    bmSession s = pSession != nullptr ? bmSession(*pSession) : MakeSession(dir, {{"Female", "Male"}});
    // A session of a program that stored PHI (3.6 > 3.54).
    s.SetVersion("V3.6.0.0");
    const std::string session = Serialize(dir.File("s"), [&](BmIO_File* f) { s.Write(f); });
    const std::string graph = Serialize(dir.File("g"), [&](BmIO_File* f) { GraphDisplayOptions().Write(f); });
    std::string output = Serialize(dir.File("o"), [&](BmIO_File* f) { OutputDisplayOptions().Write(f); });
    if (V < 3.1) output = output.substr(0, 2 + 51 * 8);
    Bytes b;
    b.raw(session).i32(4).f64(12.0).f64(1e9).f64(0.0).f64(V).raw(graph).raw(output);
    b.i32(nByGroups);
    if (bK) b.i32(0);
    for (int c = 1; c <= nByGroups; ++c) b.i32(0).i16(0).i32(1).i32(0).i32(c);
    b.i32(1);
    if (bValidBlock) {
        b.i32(nByGroups);
        for (int c = 0; c < nByGroups; ++c) b.i8(c == 0 ? 1 : 0);
        for (int c = 0; c < nByGroups; ++c) b.text(c == 0 ? "" : "bad");
        b.i32(nByGroups);
    }
    const size_t table = b.size();
    for (int c = 0; c < nByGroups; ++c) b.i32(0);
    // Result block of that version: best fit, PHI (the session is a new one), no models
    // and no tests, then for files above 3.3 the flags, text and label parts.
    std::vector<int32_t> offsets;
    for (int c = 0; c < nByGroups; ++c) {
        offsets.push_back(static_cast<int32_t>(b.size()));
        b.i16(c).f64(0.5 + c).i16(0).i16(0);
        if (V > 3.3) b.i8(0).i8(c == 0 ? 1 : 0).text(c == 0 ? "" : "bad").i16(1).text("Stored");
        if (V >= 4.321) b.i8(0).i8(0);
        if (V >= 4.402) b.i8(1);
        if (V >= 4.6) b.i32(2).i16(1).i16(1).f64(0.0).f64(0.0).f64(0.0).f64(0.0);
    }
    std::string bytes = b.b;
    // Patched in place: a copy per by-group would cost the file's size times its by-groups.
    for (int c = 0; c < nByGroups; ++c)
        for (int k = 0; k < 4; ++k)
            bytes[table + 4 * static_cast<size_t>(c) + static_cast<size_t>(k)] =
                static_cast<char>((static_cast<uint32_t>(offsets[static_cast<size_t>(c)]) >> (8 * k)) & 0xFF);
    return bytes;
}


// ---- the inputs that once made the reader hang or exhaust memory, rebuilt from their
// description; each returns the file's bytes.

// A pairwise file without by-groups whose last by-variable has 100,000 categories: the
// reader once built all k(k-1)/2 pairs before seeing that no group exists.
inline std::string HugeCategoryCountWithoutByGroups(const TempDir& dir)
{
    const bmSession s = MakeSession(dir, {{"Female", "Male"}}, bmSession::COMPARE_PAIRWISE);
    const std::string path = dir.File("nogroups.bmo");
    bmCalcHandler h(&s);
    Catalogue cat = MakeCatalogue(0);
    StartRun(h, path, cat, 100000);
    const bmCalcData d = MakeCalcData(0, 1, 1.0, false);
    h.WriteCohortCalcData(&d);
    FinishRun(h);
    return ReadAll(path);
}

// A pairwise file of four by-groups in groups of two (two comparisons stored) whose
// category count is changed to iCats.
inline std::string PairwiseFileWithCategoryCount(const TempDir& dir, int32_t iCats)
{
    const bmSession s = MakeSession(dir, {{"a", "b", "c", "d"}}, bmSession::COMPARE_PAIRWISE);
    const std::string path = dir.File("pairs.bmo");
    bmCalcHandler h(&s);
    Catalogue cat = MakeCatalogue(4);
    StartRun(h, path, cat, 2);
    for (int i = 0; i < 4; ++i) {
        const bmCalcData d = MakeCalcData(0, 1, 1.0 + i, false);
        h.WriteCohortCalcData(&d);
    }
    for (int j = 0; j < 2; ++j) {
        bmCalcData d = MakeCalcData(0, 1, 5.0 + j, false);
        d.SetCohortComparison(true);
        h.WriteComparisonCalcData(&d);
    }
    FinishRun(h);
    const std::string bytes = ReadAll(path);
    // The validity block: long 4, four flags, four empty labels, then the count.
    const std::string block = Bytes().i32(4).i8(1).i8(1).i8(1).i8(1).i8(0).i8(0).i8(0).i8(0).i32(2).b;
    const size_t at = bytes.find(block);
    if (at == std::string::npos || bytes.find(block, at + 1) != std::string::npos) return std::string();
    return Patch32(bytes, at + block.size() - 4, iCats);
}

// The clustering file of three by-groups with 2, 0 and 3 results, the first count
// changed by four bytes to iCount.
inline std::string ClusteringFileWithCount(const TempDir& dir, int32_t iCount)
{
    const bmSession s = ClusteringSession(dir);
    const std::string path = dir.File("cl.bmo");
    WriteClusteringFile(s, path);
    const std::string bytes = ReadAll(path);
    const std::string counts = Bytes().i32(3).i32(2).i32(0).i32(3).b;
    const size_t at = bytes.find(counts);
    if (at == std::string::npos) return std::string();
    return Patch32(bytes, at + 4, iCount);
}

// A file of version 3.2 from a session with nFormats custom adjustment formats over
// nByGroups combinations: its entries are the product of the two.
inline std::string OldFileWithCustomFormats(const TempDir& dir, int nFormats, int nByGroups)
{
    bmSession s = MakeSession(dir, {{"Female", "Male"}});
    s.SetBool(bmSession::CUSTOM_CLUSTER_FORMATS, true);
    for (int i = 0; i < nFormats; ++i) {
        bmAdjustVarFormat f;
        f.sLabel = "F";
        f.vGroupIndices.AddElement(0);
        s.AddAdjustmentFormat(f);
    }
    return OldFile(dir, 3.2, false, false, nByGroups, &s);
}

} // namespace bmtest
