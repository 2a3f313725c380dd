// bmGraphExportSeries: the graph images of one export: how many, which graph image N shows, its size and its file name.
#include "graphs/bmGraphExportSeries.h"

#include "foundation/BmException.h"
#include "graphs/bmGraphImageWriter.h"

#include <algorithm>

namespace {

// Maps a one-based image number to a cohort, sub-model and model count, builds a file name from
// the labels, and has the image drawn and written. GetExportGraphCount gives the number of images
// and, for best fits of comparisons, also fills the lists PlanImage reads, so it must run before
// the first such image. ExportSpecificGraphBegin starts a fresh set of used names,
// ExportSpecificGraph is then called per image, and ExportSpecificGraphEnd drops both names and
// lists. PlanImage may mark a number as skipped, so the count is an upper limit on the files
// written.
constexpr size_t kMaxFileNameBytes = 254;  // a file name stays under 255 bytes

// NUL is not blank here, and neither are bytes above 0x20, so trimming cannot cut into a
// multi-byte UTF-8 character.
bool isBlank(unsigned char c) { return c >= 0x01 && c <= 0x20; }

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isBlank(static_cast<unsigned char>(s[e - 1]))) --e;
    // For empty or all-blank text b equals e, which gives an empty string.
    return s.substr(b, e - b);
}

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would not end.
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
}

void removeChars(std::string& s, const std::string& chars)
{
    s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return chars.find(c) != std::string::npos; }), s.end());
}

// Cuts a UTF-8 text to at most n bytes without splitting a character.
std::string cutUtf8(const std::string& s, size_t n)
{
    if (s.size() <= n) return s;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to a lead byte. A
    // one-byte letter followed by a two-byte one, cut at 2, keeps just the first letter.
    size_t i = n;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return s.substr(0, i);
}

size_t extensionLength(const std::string& sName)
{
    if (sName.size() >= 5) {
        std::string e = sName.substr(sName.size() - 5);
        std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
        if (e == ".tiff") return 5;
    }
    // Other names count their last four bytes, enough for ".png". The limit to the name's size
    // keeps the callers' unsigned subtractions from wrapping.
    return std::min<size_t>(4, sName.size());
}

}  // namespace

bmGraphExportSeries::bmGraphExportSeries(const bmGraphExportRun& run, const bmGraphExportSource* pSource)
    : m_Run(run), m_pSource(pSource)
{
}

std::string bmGraphExportSeries::GetBendmarkName(bool bUsable, const std::string& sPrefix, int n)
{
    // The count is dropped for an unusable result. Otherwise 1 gives "1 Bendmark", while 0 and 2
    // give "0 Bendmarks" and "2 Bendmarks".
    if (!bUsable) return sPrefix + "Could Not Analyze Cohort";
    return sPrefix + std::to_string(n) + " Bendmark" + (n == 1 ? "" : "s");
}

std::string bmGraphExportSeries::SanitizeFilename(const std::string& sText)
{
    // Meant for the inserted part, not a whole path, since slashes turn into dots. "Age: <50 /
    // Male" becomes "Age.LessThan50.Male": the signs are spelled out, colon and slash become dots,
    // and the spaces go last.
    std::string s = trim(sText);
    replaceAll(s, "<", "LessThan");
    replaceAll(s, ">", "GreaterThan");
    replaceAll(s, ":", ".");
    removeChars(s, ",");
    removeChars(s, "\"");
    replaceAll(s, "/", ".");
    replaceAll(s, "\\", ".");
    removeChars(s, "|?* ");
    // Control characters (NUL among them) have no place in a file name.
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            s.end());
    return s;
}

std::string bmGraphExportSeries::InsertPart(const std::string& sGraphFileName, const std::string& sPart)
{
    // The part goes between stem and extension: "out/run.png" with ".Male" gives
    // "out/run.Male.png".
    size_t iExt = extensionLength(sGraphFileName);
    std::string sStem = sGraphFileName.substr(0, sGraphFileName.size() - iExt);
    std::string sExt = sGraphFileName.substr(sGraphFileName.size() - iExt);
    size_t iSlash = sStem.find_last_of('/');
    // Only the last path component counts towards the limit, so the directory's length does not
    // shorten the part.
    size_t iBaseBytes = sStem.size() - (iSlash == std::string::npos ? 0 : iSlash + 1) + sExt.size();
    // The part alone is cut, never the caller's name. A base of 20 bytes leaves 234 for it; a base
    // at the limit leaves none, and testing that first avoids an unsigned underflow.
    std::string sCut = iBaseBytes >= kMaxFileNameBytes ? std::string() : cutUtf8(sPart, kMaxFileNameBytes - iBaseBytes);
    return sStem + sCut + sExt;
}

void bmGraphExportSeries::computeComparisonLists()
try {
    // The three lists run in parallel, one entry per comparison, and are emptied first so that a
    // repeated count does not append to the old entries.
    m_vListFirst.clear();
    m_vListSecond.clear();
    m_vListRelative.clear();
    int L = m_pSource->GetLastNumByVarCats();
    for (int j = 0; j < m_pSource->GetNumComparisons(); ++j) {
        int a = 0, b = 0;
        m_pSource->GetComparison(j, a, b);
        m_vListFirst.push_back(a);
        m_vListSecond.push_back(b);
        // The second index is made relative to the start of the block of L categories that holds
        // the first. With L = 3, a = 4 and b = 5 the block starts at 3 and the result is 2. L = 0
        // keeps b and avoids a modulo by zero.
        m_vListRelative.push_back(L == 0 ? b : b - (a - a % L));
    }
} catch (BmException& e) {
    e.AddCallpath("ComputeNumberOfComparisonBestFitGraphs()", "frmOutput");
    throw;
}

int bmGraphExportSeries::GetExportGraphCount(bool bGraphBoxTicked, const DataExportOptions* pOptions)
{
    if (!bGraphBoxTicked) return 0;
    // Missing options are treated like the displayed-graph choice, here and in PlanImage.
    if (pOptions == nullptr || pOptions->GetGraphExportOptions() == DataExportOptions::GRAPH_DISPLAYED) return 1;
    const bmGraphExportRun& r = m_Run;
    if (pOptions->GetGraphExportOptions() == DataExportOptions::GRAPH_BEST_FITS) {
        if (r.bComparison) {
            computeComparisonLists();
            return static_cast<int>(m_vListFirst.size());
        }
        return r.iNumCohorts;
    }
    // One image per model of each cohort; a negative model count is taken as none.
    int iImages = r.iNumCohorts * std::max(0, r.ModelsPerCohort());
    // Two cohorts of 4 models with an offset of 3 give 8 * 2 * 3 = 48 images.
    if (r.bJumpCR && r.bDelay) return iImages * 2 * r.iJCROffset;
    if (r.bJumpCR) return iImages * r.iJCROffset;
    if (r.bDelay) return iImages * 2;
    // Comparisons have no per-model images; PlanImage skips them under the same condition.
    if (r.bComparison) return 0;
    return iImages;
}

void bmGraphExportSeries::ExportSpecificGraphBegin()
try {
    m_vUsedNames.clear();
    m_bFailed = false;
} catch (BmException& e) {
    e.AddCallpath("ExportSpecificGraphBegin()", "frmOutput");
    throw;
}

void bmGraphExportSeries::ExportSpecificGraphEnd()
try {
    m_vListFirst.clear();
    m_vListSecond.clear();
    m_vListRelative.clear();
    m_vUsedNames.clear();
} catch (BmException& e) {
    e.AddCallpath("ExportSpecificGraphEnd()", "frmOutput");
    throw;
}

std::string bmGraphExportSeries::uniqueName(const std::string& sName)
{
    // The insert both tests and reserves the name, so the first image to ask keeps the plain one.
    // Later ones get "_2", "_3" and so on before the extension. Only names given out since the set
    // was last cleared are compared, not files on disk.
    if (m_vUsedNames.insert(sName).second) return sName;
    size_t iExt = extensionLength(sName);
    for (int k = 2;; ++k) {
        std::string sSuffix = "_" + std::to_string(k);
        std::string sStem = sName.substr(0, sName.size() - iExt);
        size_t iSlash = sStem.find_last_of('/');
        size_t iBase = sStem.size() - (iSlash == std::string::npos ? 0 : iSlash + 1);
        if (iBase + sSuffix.size() + iExt > kMaxFileNameBytes) {
            // With "_2" and ".png" 254 - 2 - 4 = 248 bytes of the base name remain. The directory
            // in front is kept whole, and the suffix survives because it is added after the cut.
            size_t iKeep = kMaxFileNameBytes - sSuffix.size() - iExt;
            sStem = sStem.substr(0, sStem.size() - iBase) + cutUtf8(sStem.substr(sStem.size() - iBase), iKeep);
        }
        std::string sTry = sStem + sSuffix + sName.substr(sName.size() - iExt);
        if (m_vUsedNames.insert(sTry).second) return sTry;
    }
}

bmGraphImagePlan bmGraphExportSeries::PlanImage(const std::string& F, const DataExportOptions* pOptions, int N)
{
    const bmGraphExportRun& r = m_Run;
    bmGraphImagePlan plan;
    plan.iWidth = r.iOnScreenWidth;
    plan.iHeight = r.iOnScreenHeight;
    plan.bMultiView = r.bMultiView;
    if (pOptions != nullptr && pOptions->UseHighResolutionGraphs()) {
        plan.bHighResolution = true;
        plan.iWidth = pOptions->GetHighResolutionGraphWidth();
        plan.iHeight = pOptions->GetHighResolutionGraphHeight();
    }
    if (pOptions == nullptr || pOptions->GetGraphExportOptions() == DataExportOptions::GRAPH_DISPLAYED) {
        plan.bOnScreenChart = true;
        // The displayed chart takes the requested name unchanged, with no label inserted.
        plan.sFileName = F;
        return plan;
    }
    // An image of one cohort shows that cohort's models, whatever the window's view: the
    // multiple-model list drawn into each would give every file the same picture.
    plan.bMultiView = false;
    // The index arithmetic below counts from 0, while N counts from 1.
    int n = N - 1;
    const int M = r.ModelsPerCohort();
    const int S = r.SubModelsPerCohort();
    const bool bBestFits = pOptions->GetGraphExportOptions() == DataExportOptions::GRAPH_BEST_FITS;
    int iSub = 0;
    if (bBestFits) {
        plan.iCohort = n;
        if (r.bComparison) {
            // The lists are empty until GetExportGraphCount has run, and then any N ends up here.
            if (n < 0 || n >= static_cast<int>(m_vListFirst.size()))
                BmException::Generatef("Graph image %d is not among the %d comparison images.", "frmOutput", N,
                                       static_cast<int>(m_vListFirst.size()));
            plan.iCohort = m_vListFirst[n];
            plan.iComparisonCohort = m_vListSecond[n];
            plan.iRelativeIndex = m_vListRelative[n];
            plan.iRelationship = r.iCheckedRelationship;
        }
    } else {
        if (r.bComparison && !r.bJumpCR && !r.bDelay) {
            plan.bSkip = true;
            return plan;
        }
        if (r.bJumpCR) {
            // Images are ordered by cohort, then sub-model, then model. With M = 4 and S = 6, n =
            // 30 is cohort 1 with a rest of 6, which is sub-model 1. M must be above 0, as it is
            // whenever the count gives images.
            plan.iCohort = n / (M * S);
            int iRest = n - plan.iCohort * M * S;
            if (r.bDelay) iSub = iRest / M;
            else iSub = iRest >= 2 * M ? 2 : (iRest >= M ? 1 : 0);
        } else if (r.bDelay) {
            // A cohort takes 2 * M images, the delay models first. With M = 4, n = 13 is cohort 1
            // at offset 5, so the non-delay half.
            plan.iCohort = n / (2 * M);
            iSub = (n - 2 * plan.iCohort * M) < M ? 0 : 1;
        } else {
            plan.iCohort = n / M;
        }
    }

    int iBest = -1;
    std::array<int, 6> vCounts{};
    std::array<bool, 6> vUsable{};
    m_pSource->GetBestFitBendmarks(plan.iCohort, plan.iComparisonCohort, iBest, vCounts, vUsable);
    // Negative counts are raised to 0 before they reach the names and the plan.
    for (int& k : vCounts) k = std::max(k, 0);

    std::string sPart;
    // Labels are looked up by result index, and a cohort's first result sits at its index times S.
    plan.sCohortLabel = m_pSource->GetLabel(plan.iCohort * S, r.bNumericValues);
    if (r.bJumpCR && r.bDelay) {
        // The text from the last slash on is dropped, so "Male / X" leaves "Male", and a label
        // without a slash stays as it is.
        size_t iSlash = plan.sCohortLabel.find_last_of('/');
        if (iSlash != std::string::npos) plan.sCohortLabel = trim(plan.sCohortLabel.substr(0, iSlash));
    }

    if (bBestFits) {
        plan.iBestFit = iBest;
        std::string sComparisonPart;
        if (r.bJumpCR && r.bDelay) {
            // The plan's arrays hold six entries, hence the second limit on k.
            for (int k = 0; k < S && k < 6; ++k) {
                plan.vCounts[k] = vCounts[k];
                plan.vLegends[k] = GetBendmarkName(vUsable[k], m_pSource->GetJCRDelayNonDelayName(k) + ": ", vCounts[k]);
            }
        } else if (r.bJumpCR) {
            for (int k = 0; k < S && k < 3; ++k) {
                plan.vCounts[k] = vCounts[k];
                plan.vLegends[k] = GetBendmarkName(vUsable[k], m_pSource->GetJCRName(k) + ": ", vCounts[k]);
            }
        } else if (r.bDelay) {
            for (int k = 0; k < 2; ++k) {
                plan.vCounts[k] = vCounts[k];
                plan.vLegends[k] = GetBendmarkName(vUsable[k], k == 0 ? "Delay: " : "Non-Delay: ", vCounts[k]);
            }
        } else if (r.bComparison) {
            std::string sLabel = m_pSource->GetLabel(plan.iComparisonCohort, r.bNumericValues);
            // Only what follows the last "/ " is kept, so "Sex / Male" adds "vs.Male" to the file
            // name.
            size_t i = sLabel.rfind("/ ");
            if (i != std::string::npos) sLabel = sLabel.substr(i + 2);
            sComparisonPart = "vs." + sLabel;
            // A comparison is drawn even without a selected model, with 0 in place of the negative
            // value; a plain cohort is skipped in that case.
            plan.iBestFit = std::max(iBest, 0);
            plan.vCounts[0] = vCounts[0];
            plan.vCounts[1] = vCounts[1];
        } else if (iBest < 0) {
            plan.bSkip = true;   // a plain cohort without a final selected model
        }
        sPart = "." + plan.sCohortLabel;
        if (r.bComparison) sPart += "." + sComparisonPart;
        sPart = SanitizeFilename(sPart);
    } else {
        int iRest = n - plan.iCohort * M * S;
        int iCount;
        std::string sLegend;
        if (r.bJumpCR) {
            // The position within the sub-model plus the minimum gives the model's count. For M =
            // 4, S = 6 and n = 30 with a minimum of 0 this is 6 - 4 + 0 = 2.
            iCount = iRest - iSub * M + r.iMinBendmarks;
            plan.vCounts[iSub] = iCount;
            std::string sName = r.bDelay ? m_pSource->GetJCRDelayNonDelayName(iSub) : m_pSource->GetJCRName(iSub);
            sLegend = GetBendmarkName(vUsable[iSub], sName + ": ", iCount);
            plan.vLegends[iSub] = sLegend;
        } else if (r.bDelay) {
            // Both halves start again at the minimum: with M = 4, a minimum of 1 and n = 13 the
            // non-delay count is 13 - 8 - 4 + 1 = 2.
            iCount = iSub == 0 ? n - 2 * plan.iCohort * M + r.iMinBendmarks
                               : n - 2 * plan.iCohort * M - M + r.iMinBendmarks;
            plan.vCounts[iSub] = iCount;
            sLegend = GetBendmarkName(vUsable[iSub], iSub == 0 ? "Delay: " : "Non-Delay: ", iCount);
            plan.vLegends[iSub] = sLegend;
        } else {
            iCount = n - plan.iCohort * M + r.iMinBendmarks;
            // Without sub-models the image's own model is passed as the best fit, so the plan
            // points at this model and not at the selected one.
            plan.iBestFit = iCount;
            sLegend = GetBendmarkName(true, "", iCount);
        }
        // The cohort's own maximum is already a number of bendmarks: a model above it
        // does not exist for this cohort, whatever the session's minimum.
        if (!(r.bJumpCR && r.bDelay) && iCount > m_pSource->GetMaxNumberOfBendmarksForCohort(plan.iCohort))
            plan.bSkip = true;
        // An unusable sub-model keeps only its image for a count of 0; the higher ones are
        // skipped.
        if ((r.bJumpCR || r.bDelay) && !vUsable[iSub] && iCount > 0) plan.bSkip = true;
        std::string sRaw = "." + plan.sCohortLabel + "." + sLegend;
        removeChars(sRaw, " *");
        sPart = SanitizeFilename(sRaw);
    }
    // A skipped plan keeps an empty file name.
    if (!plan.bSkip) plan.sFileName = InsertPart(F, sPart);
    return plan;
}

std::string bmGraphExportSeries::ExportSpecificGraph(const std::string& F, const DataExportOptions* pOptions, int N,
                                                     const ChartBuilder& build)
try {
    try {
        bmGraphImagePlan plan = PlanImage(F, pOptions, N);
        // The empty string tells the caller that no file was written, which is not a failure and
        // leaves m_bFailed alone.
        if (plan.bSkip) return "";
        // The size is tested before a name is reserved and before the chart is built, so a
        // rejected size costs neither.
        bmGraphImageWriter::CheckSize(plan.iWidth, plan.iHeight);
        plan.sFileName = uniqueName(plan.sFileName);
        bmChartModel model = build(plan);
        bmGraphImageWriter::Write(model, plan.sFileName, plan.iWidth, plan.iHeight);
        return plan.sFileName;
    } catch (BmException&) {
        m_bFailed = true;
        throw;
    } catch (std::exception& e) {
        m_bFailed = true;
        // Other standard exceptions are turned into a BmException so that the outer handler can
        // add the call path to them too.
        throw BmException(e, nullptr, nullptr);
    }
} catch (BmException& e) {
    e.AddCallpath("ExportSpecificGraph()", "frmOutput");
    throw;
}
