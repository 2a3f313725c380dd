// bmSession: the binary session block (session files, templates, first block of output files) and GetFileType.
#include "session/bmSession.h"

#include "foundation/BmFileName.h"
#include "session/bmConstantTables.h"
#include "session/bmTextLimits.h"
#include "session/detail/bmBlockReader.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// GetFileType recognises a foreign file by comparing the error text with this constant, so the
// refusals in the read path and that comparison have to share it. With two separately worded
// texts, an ordinary unknown file would be reported as a damaged session.
constexpr const char* kNotValidMessage = "Error:  This file is not a valid Bendmark file.";

[[noreturn]] void RaiseNotValid() { BmGenerateException(kNotValidMessage, "bmSession"); }

// The file format keeps these values in 16 bits; a value that does not fit is
// refused, never wrapped.
void CheckFits16(int64_t value, const char* sWhat)
{
    // A plain cast would store a different number instead of failing: 40000 would become -25536.
    // The bounds themselves, -32768 and 32767, still pass.
    if (value < INT16_MIN || value > INT16_MAX)
        BmException::Generatef("Cannot write the session: %s (%lld) does not fit into the 16-bit field of the session "
                               "file, [%d, %d].",
                               "bmSession", sWhat, static_cast<long long>(value), static_cast<int>(INT16_MIN),
                               static_cast<int>(INT16_MAX));
}

} // namespace

// ---------------------------------------------------------------- writing

void bmSession::Write(BmIO_File* pIO)
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmSession");

    // Every 16-bit field is checked before the first byte is written, so a refused
    // session leaves no partial block behind.
    CheckFits16(GetNumStringSlots(), "the number of string options");
    CheckFits16(GetNumVars(), "the number of variables");
    CheckFits16(GetNumByVars(), "the number of by-variables");
    CheckFits16(GetNumBMVarPositions(), "the number of model roles");
    CheckFits16(GetNumAdjustmentFormats(), "the number of adjustment formats");
    for (uint32_t i = 0; i < m_vAdjustVarFormats.GetNumElements(); ++i) {
        const BmVector<int>& vMembers = m_vAdjustVarFormats.GetElement(i).vGroupIndices;
        if (vMembers.GetNumElements() == 0) continue;
        // The block keeps the two ends of a member run and nothing between them: members 3, 4, 5
        // are stored as 3 and 5, and readBlock counts from one to the other. Members therefore
        // have to be consecutive and ascending to come back unchanged.
        CheckFits16(vMembers.GetElement(0), "the first member of an adjustment format");
        CheckFits16(vMembers.GetElement(vMembers.GetNumElements() - 1), "the last member of an adjustment format");
    }

    // The version is one of the string slots, so it must be stamped before the string list goes
    // out below. readBlock takes it from there to decide which sections follow; with an old
    // version left in place it would skip or misread the sections written here. The stamp also
    // stays in this session object after the call.
    SetString(STR_FILE_VERSION, FILE_VERSION);
    pIO->WriteCString(BENDMARKSESSION.GetCString());

    // Always the 69 slots of the current layout, also when a read enlarged the list.
    pIO->WriteShort(NUM_NUMERIC_VARS);
    for (int i = 0; i < NUM_NUMERIC_VARS; ++i) pIO->WriteDouble(m_vNumeric.GetElement(static_cast<uint32_t>(i)));

    // The count written must equal the number of entries the loop writes. The block has no section
    // markers, so one entry too many or too few would shift the reading of whatever follows.
    pIO->WriteShort(static_cast<int16_t>(GetNumStringSlots()));
    for (uint32_t i = 0; i < m_vStrings.GetNumElements(); ++i) pIO->WriteCString(m_vStrings.GetElement(i).GetCString());

    pIO->WriteShort(static_cast<int16_t>(GetNumVars()));
    for (uint32_t i = 0; i < m_vVariables.GetNumElements(); ++i) m_vVariables.GetElement(i).Write(pIO);

    pIO->WriteShort(static_cast<int16_t>(GetNumByVars()));
    for (uint32_t i = 0; i < m_vByVars.GetNumElements(); ++i) pIO->WriteLong(m_vByVars.GetElement(i));

    pIO->WriteShort(static_cast<int16_t>(GetNumBMVarPositions()));
    for (uint32_t i = 0; i < m_vBMVarPositions.GetNumElements(); ++i) pIO->WriteLong(m_vBMVarPositions.GetElement(i));

    m_AAPCRanges.Write(pIO);

    pIO->WriteShort(static_cast<int16_t>(GetNumAdjustmentFormats()));
    for (uint32_t i = 0; i < m_vAdjustVarFormats.GetNumElements(); ++i) {
        const bmAdjustVarFormat& format = m_vAdjustVarFormats.GetElement(i);
        const BmVector<int>& vMembers = format.vGroupIndices;
        // A format without members is stored as the empty run 0..-1, which reads back
        // as no members.
        int16_t iFirst = 0;
        int16_t iLast = -1;
        if (vMembers.GetNumElements() > 0) {
            iFirst = static_cast<int16_t>(vMembers.GetElement(0));
            iLast = static_cast<int16_t>(vMembers.GetElement(vMembers.GetNumElements() - 1));
        }
        pIO->WriteShort(iFirst);
        pIO->WriteShort(iLast);
        pIO->WriteString(format.sLabel.GetCString());
    }

    pIO->WriteLong(static_cast<int32_t>(m_vUserClusterFormats.GetNumElements()));
    for (uint32_t i = 0; i < m_vUserClusterFormats.GetNumElements(); ++i) m_vUserClusterFormats.GetElement(i).Write(pIO);

    pIO->WriteLong(static_cast<int32_t>(m_vUserSelectedCohorts.GetNumElements()));
    for (uint32_t i = 0; i < m_vUserSelectedCohorts.GetNumElements(); ++i) pIO->WriteBool(m_vUserSelectedCohorts.GetElement(i));

    BmString sLabel;
    pIO->WriteLong(m_AdjGroupLabels.GetNumStartGroupLabels());
    for (int i = 0; i < m_AdjGroupLabels.GetNumStartGroupLabels(); ++i)
        pIO->WriteString(m_AdjGroupLabels.GetStartGroupLabel(&sLabel, i));
    pIO->WriteLong(m_AdjGroupLabels.GetNumEndGroupLabels());
    for (int i = 0; i < m_AdjGroupLabels.GetNumEndGroupLabels(); ++i)
        pIO->WriteString(m_AdjGroupLabels.GetEndGroupLabel(&sLabel, i));
    pIO->WriteString(m_AdjGroupLabels.GetSuffixLabel().GetCString());
    pIO->WriteBool(m_AdjGroupLabels.GetHasAdjustGroupLabels());

    pIO->WriteLong(static_cast<int32_t>(m_vLastYValues.GetNumElements()));
    for (uint32_t i = 0; i < m_vLastYValues.GetNumElements(); ++i) {
        const LastYValue& value = m_vLastYValues.GetElement(i);
        pIO->WriteString(value.sDepValue.GetCString());
        pIO->WriteString(value.sIndepValue.GetCString());
        pIO->WriteString(value.sStdError.GetCString());
    }

    pIO->WriteLong(static_cast<int32_t>(m_vSelectedNodes.GetNumElements()));
    // Nested lists: the outer count, then for each inner list its own count and its texts. An
    // inner list without nodes is still written, as a count of 0, so the outer positions survive.
    for (uint32_t i = 0; i < m_vSelectedNodes.GetNumElements(); ++i) {
        const BmVector<BmString>& vNodes = m_vSelectedNodes.GetElement(i);
        pIO->WriteLong(static_cast<int32_t>(vNodes.GetNumElements()));
        for (uint32_t j = 0; j < vNodes.GetNumElements(); ++j) pIO->WriteString(vNodes.GetElement(j).GetCString());
    }
} catch (BmException& e) {
    e.AddCallpath("Write(BmIO_File*)", "bmSession");
    throw;
}

void bmSession::Write(const char* sFileName)
try {
    if (sFileName == nullptr) BmException::Generate("Null pointer passed in as argument.", "bmSession");
    // The block goes into a new file beside the target, which replaces the target only
    // once it is complete: a refused or failed write leaves the old session intact.
    BmIO_SaveFile save(sFileName);
    {
        // The inner scope destroys the file object before Commit, so the temporary file is no
        // longer held open when it takes the target's place. An exception in here skips Commit.
        BmIO_File file(save.GetTemporaryName(), BmIO_File::ModeWrite | BmIO_File::ModeWriteFlag);
        Write(&file);
        file.Close();
    }
    save.Commit();
} catch (BmException& e) {
    e.AddCallpath("Write", "bmSession");
    throw;
}

// ---------------------------------------------------------------- reading

void bmSession::Read(BmIO_File* pIO)
try {
    bmSessionDetail::BlockReader reader(pIO);
    try {
        readBlock(reader);
    } catch (BmDamagedFileException& e) {
        // The checked reader refuses a short read before the file object sees it; this
        // keeps the session's own words should the file object meet one anyway.
        BmGenerateException(bmSessionDetail::DamagedMessage(pIO->GetFileName(), e.GetErrorMessage()).GetCString(),
                            "bmSession");
    }
} catch (BmException& e) {
    e.AddCallpath("Read(BmIO_File*)", "bmSession");
    throw;
}

// Reads the sections in the order Write puts them out; each count is checked before its loop runs.
// Sections that came with later versions are gated by the version number v. Slots the block does
// not hold keep the values they had before the call, so a caller that needs defaults must run Init
// first, as Read(const char*) does.
void bmSession::readBlock(bmSessionDetail::BlockReader& reader)
{
    // 1. Magic: a block too short to hold it, or any other text, is not a session.
    if (reader.GetRemaining() < 4) RaiseNotValid();
    // The length is compared before it is used to read the text, so a random first word in a
    // foreign file, negative or huge, ends in the not-valid message. Checking the remaining bytes
    // first keeps a short file from being reported as damaged instead.
    const int32_t iMagicLength = reader.Int("the file header");
    if (iMagicLength != BENDMARKSESSION.GetLength() + 1 || reader.GetRemaining() < iMagicLength) RaiseNotValid();
    if (reader.Bytes(iMagicLength, "the file header") != BENDMARKSESSION) RaiseNotValid();

    // 2. Numeric slots.
    const int16_t iNumNumeric = reader.Short("the numeric options");
    // The second argument is the least space one entry takes in the block: 8 bytes for a double, 4
    // for the length of a text, 5 for an adjustment format with its two shorts and an empty label.
    reader.CheckCount(iNumNumeric, 8, "numeric options");
    // The list grows before the loop stores by index. With 75 slots in the block it is rebuilt
    // with 75 entries; with 60, the first 60 are overwritten and the rest keep their values.
    if (iNumNumeric > NUM_NUMERIC_VARS) {
        m_vNumeric.RemoveAllElements();
        for (int i = 0; i < iNumNumeric; ++i) m_vNumeric.AddElement(0.0);
    }
    for (int i = 0; i < iNumNumeric; ++i)
        m_vNumeric.PutElement(reader.Double("the numeric options"), static_cast<uint32_t>(i));

    // 3. String slots.
    const int16_t iNumStrings = reader.Short("the string options");
    reader.CheckCount(iNumStrings, 4, "string options");
    if (iNumStrings > NUM_STRING_VARS) {
        m_vStrings.RemoveAllElements();
        for (int i = 0; i < iNumStrings; ++i) m_vStrings.AddElement(BmString());
    }
    for (int i = 0; i < iNumStrings; ++i) {
        const char* sField = nullptr;
        const size_t limit = GetStringLimit(i, &sField);
        m_vStrings.PutElement(reader.CountedText("the string options", sField, limit), static_cast<uint32_t>(i));
    }

    // 4. Version. A newer block is refused at notification level, so that the file
    // type check passes the message on and the user learns to upgrade.
    const double v = GetFileVersionAsDouble();
    // v comes from the version string just read, which is why the string slots have to be stored
    // before this point. 5.02 itself is accepted; 5.03 is refused before a later section is
    // interpreted.
    if (v > 5.02) {
        BmString sMessage;
        sMessage << "Bendmark cannot open this file.  The file you are trying to open was created by a more recent "
                    "version of Bendmark (Version = "
                 << m_vStrings.GetElement(STR_FILE_VERSION)
                 << ").  In order to open this file you will need to upgrade your version of Bendmark.";
        throw BmException(sMessage.GetCString(), "bmSession", BmException::LevelNotification);
    }

    // 5. Variables.
    const int16_t iNumVars = reader.Short("the variables");
    reader.CheckCount(iNumVars, 7, "variables");
    m_vVariables.RemoveAllElements();
    for (int i = 0; i < iNumVars; ++i) {
        bmVariable variable;
        variable.Read(reader, v);
        m_vVariables.AddElement(variable);
    }

    // 6. By-variables.
    m_vByVars.RemoveAllElements();
    const int16_t iNumByVars = reader.Short("the by-variables");
    reader.CheckCount(iNumByVars, 4, "by-variables");
    for (int i = 0; i < iNumByVars; ++i) m_vByVars.AddElement(reader.Int("the by-variables"));

    // 7. Role positions.
    const int16_t iNumRoles = reader.Short("the model roles");
    reader.CheckCount(iNumRoles, 4, "model roles");
    if (iNumRoles > NUM_BM_VARS) {
        m_vBMVarPositions.RemoveAllElements();
        for (int i = 0; i < iNumRoles; ++i) m_vBMVarPositions.AddElement(0);
    }
    for (int i = 0; i < iNumRoles; ++i)
        m_vBMVarPositions.PutElement(reader.Int("the model roles"), static_cast<uint32_t>(i));

    // 8. AAPC ranges.
    if (v >= AAPC_RANGES_ADDED) m_AAPCRanges.Read(reader);

    // 9. Adjustment formats: label and the run of members from first to last.
    m_vAdjustVarFormats.RemoveAllElements();
    // The list has been emptied before this test, so a block older than 4.12 ends with no
    // adjustment formats instead of those from an earlier read.
    if (v >= 4.12) {
        const int16_t iNumFormats = reader.Short("the adjustment formats");
        reader.CheckCount(iNumFormats, 5, "adjustment formats");
        for (int i = 0; i < iNumFormats; ++i) {
            const int16_t iFirst = reader.Short("the adjustment formats");
            const int16_t iLast = reader.Short("the adjustment formats");
            bmAdjustVarFormat format;
            format.sLabel = reader.TerminatedText("the adjustment formats", "label of an adjustment format", bmTextLimits::kLabel);
            // A run whose first number is above its last is empty and passes, as the stored 0..-1
            // does. A run with members has to start at 0 or above: -2 to 3 is reported as damaged,
            // 0 to 3 gives four members.
            if (iFirst <= iLast && iFirst < 0) {
                BmString sDetail;
                sDetail.printf("adjustment format %d names the age groups %d to %d", i, static_cast<int>(iFirst),
                               static_cast<int>(iLast));
                reader.Damaged(sDetail.GetCString());
            }
            // The counter is an int, wider than the stored 16 bits, so a run ending at 32767 still
            // stops; a 16-bit counter could not get past that value.
            for (int g = iFirst; g <= iLast; ++g) format.vGroupIndices.AddElement(g);
            m_vAdjustVarFormats.AddElement(format);
        }
    }

    // 10. Cohort cluster formats.
    if (v >= 5.0) {
        const int32_t iNumFormats = reader.Int("the cluster formats");
        reader.CheckCount(iNumFormats, 13, "cluster formats");
        m_vUserClusterFormats.RemoveAllElements();
        for (int32_t i = 0; i < iNumFormats; ++i) {
            bmClusterFormat format;
            format.Read(reader);
            m_vUserClusterFormats.AddElement(format);
        }
    }

    // 11. Cohort selection flags; the count was a short before 4.802.
    if (v >= 4.322) {
        // The width matters beyond this count: taking four bytes where an old block has two would
        // swallow the first flags and shift what is read after them.
        const int32_t iNumFlags = v < INTERVAL_TYPE_ADDED ? reader.Short("the cohort selection") : reader.Int("the cohort selection");
        reader.CheckCount(iNumFlags, 1, "cohort selection flags");
        m_vUserSelectedCohorts.RemoveAllElements();
        for (int32_t i = 0; i < iNumFlags; ++i) m_vUserSelectedCohorts.AddElement(reader.Bool("the cohort selection"));
    }

    // Blocks before 5.0 end here, and the label, last-value and node members are left as they
    // were.
    if (v < 5.0) return;

    // 12. Adjustment-group labels.
    m_AdjGroupLabels.Clear();
    int32_t n = reader.Int("the group labels");
    reader.CheckCount(n, 1, "start group labels");
    for (int32_t i = 0; i < n; ++i) m_AdjGroupLabels.PushBackStartGroupLabel(
            reader.TerminatedText("the group labels", "start group label", bmTextLimits::kLabel));
    n = reader.Int("the group labels");
    reader.CheckCount(n, 1, "end group labels");
    for (int32_t i = 0; i < n; ++i) m_AdjGroupLabels.PushBackEndGroupLabel(
            reader.TerminatedText("the group labels", "end group label", bmTextLimits::kLabel));
    m_AdjGroupLabels.SetSuffixLabel(reader.TerminatedText("the group labels", "group label suffix", bmTextLimits::kLabel));
    m_AdjGroupLabels.SetHasAdjustGroupLabels(reader.Bool("the group labels"));

    // 13. Last values, stored dependent value first.
    n = reader.Int("the last values");
    reader.CheckCount(n, 3, "last values");
    for (int32_t i = 0; i < n; ++i) {
        LastYValue value;
        value.sDepValue = reader.TerminatedText("the last values", "last value of the response", bmTextLimits::kLabel);
        value.sIndepValue =
            reader.TerminatedText("the last values", "last value of the independent variable", bmTextLimits::kLabel);
        value.sStdError = reader.TerminatedText("the last values", "last standard error", bmTextLimits::kLabel);
        m_vLastYValues.AddElement(value);
    }

    // 14. Selected tree nodes.
    m_vSelectedNodes.RemoveAllElements();
    n = reader.Int("the selected nodes");
    reader.CheckCount(n, 4, "selected-node lists");
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = reader.Int("the selected nodes");
        reader.CheckCount(k, 1, "selected nodes");
        BmVector<BmString> vNodes;
        for (int32_t j = 0; j < k; ++j) vNodes.AddElement(reader.TerminatedText("the selected nodes", "selected tree node", bmTextLimits::kLabel));
        m_vSelectedNodes.AddElement(vNodes);
    }
}

void bmSession::Read(const char* sFileName)
try {
    // Init comes before the checks because readBlock overwrites just the slots and sections that a
    // block contains. What an older or shorter block lacks stays as Init left it, not as a
    // previously loaded session had it.
    Init();
    // A missing, unreadable or empty file is not a session file; the user gets the
    // same words for each.
    if (sFileName == nullptr || !BmIO_FileExists(sFileName)) RaiseNotValid();
    std::error_code error;
    // The overload with an error code reports failure through its argument instead of throwing
    // std::filesystem::filesystem_error, which the BmException handler below would not catch. If
    // the query fails it returns false, and the attempt to open the file decides.
    if (std::filesystem::is_directory(sFileName, error)) RaiseNotValid();
    BmIO_File file;
    try {
        file.Open(sFileName, BmIO_File::ModeRead);
    } catch (BmFileOpenFailedException&) {
        RaiseNotValid();
    }
    Read(&file);
} catch (BmException& e) {
    e.AddCallpath("Read(filename)", "bmSession");
    throw;
}

// Decides by extension first, without touching the file; just names with none of the listed
// extensions are opened and tried as a session. So a .bmt file is reported as a template whatever
// it contains.
bmSession::FileTypeEnum bmSession::GetFileType(const BmString& sFileName)
try {
    BmFileName name(sFileName.GetCString());
    BmString sExtension(name.GetExtension());
    sExtension.ToUppercase();
    if (sExtension == ".DIC") return RDK_DIC_FILE;
    if (sExtension == ".TXT" || sExtension == ".CSV" || sExtension == ".GZ") return DATA_FILE;
    if (sExtension == ".XLS" || sExtension == ".XLSX") return EXCEL_FILE;
    if (sExtension == ".BMT") return TEMPLATE_FILE;
    try {
        bmSession session(sFileName.GetCString());
    } catch (BmException& e) {
        // This test has to stay first: the newer-version refusal already has its final text and
        // level, and is passed on as it is.
        if (e.GetLevel() == BmException::LevelNotification) throw;
        // A file without the session header is simply some other file. One that has it
        // is a damaged session file: the reader's reason (what is damaged, where) goes to
        // the user, passed on as a notification like the newer-version refusal.
        if (std::string_view(e.GetErrorMessage()) == kNotValidMessage) return UNKNOWN_FILE;
        // e is a reference to the exception in flight, so the new level is carried on by the bare
        // throw below, through the outer handler that adds the call path.
        e.SetLevel(BmException::LevelNotification);
        throw;
    }
    return SESSION_FILE;
} catch (BmException& e) {
    e.AddCallpath("GetFileType()", "bmSession");
    throw;
}
