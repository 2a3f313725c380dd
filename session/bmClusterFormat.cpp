// bmClusterFormat: list operations, ordering and the record of the session block.
#include "session/bmClusterFormat.h"

#include "session/bmTextLimits.h"
#include "session/detail/bmBlockReader.h"

// Keeps groups as a list of formats, finds the one that holds a member, compares and sorts them,
// and moves the whole through the session block. Write and the BlockReader form of Read must go
// through the fields in the same order, as the record holds no tags, just numbers, counts and
// terminated texts. Comparison goes by position, so the same groups in a different order count as
// different.
void bmClusterFormat::Clear()
{
    m_iCohort = -1;
    m_sName.clear();
    m_iNumber = 0;
    m_vFormats.RemoveAllElements();
}

// The name and the formats stay, unlike after Clear.
void bmClusterFormat::ResetCohort()
{
    m_iCohort = -1;
    m_iNumber = 0;
}

int bmClusterFormat::FindFormatOfMember(int iGroup) const
{
    // The search stops at the first hit, so an age group held by formats 1 and 3 answers 1.
    for (uint32_t i = 0; i < m_vFormats.GetNumElements(); ++i) {
        const BmVector<int>& vMembers = m_vFormats.GetElement(i).vGroupIndices;
        for (uint32_t j = 0; j < vMembers.GetNumElements(); ++j)
            if (vMembers.GetElement(j) == iGroup) return static_cast<int>(i);
    }
    return -1;
}

bool bmClusterFormat::operator!=(const bmClusterFormat& other) const
{
    if (m_vFormats.GetNumElements() != other.m_vFormats.GetNumElements()) return true;
    for (uint32_t i = 0; i < m_vFormats.GetNumElements(); ++i) {
        const bmAdjustVarFormat& a = m_vFormats.GetElement(i);
        const bmAdjustVarFormat& b = other.m_vFormats.GetElement(i);
        if (a.sLabel != b.sLabel || a.sStartLabel != b.sStartLabel || a.sEndLabel != b.sEndLabel) return true;
        if (a.vGroupIndices.GetNumElements() != b.vGroupIndices.GetNumElements()) return true;
        for (uint32_t j = 0; j < a.vGroupIndices.GetNumElements(); ++j)
            if (a.vGroupIndices.GetElement(j) != b.vGroupIndices.GetElement(j)) return true;
    }
    return false;
}

void bmClusterFormat::SortFormats()
{
    // A bubble sort that swaps only on a strictly smaller first member: stable, as the
    // stored order of formats with the same first member must be kept.
    const uint32_t n = m_vFormats.GetNumElements();
    for (uint32_t p = 0; p < n; ++p) {
        // Pass p leaves the largest remaining first member at the end, so the next pass can stop
        // one earlier. First members 3, 1, 2 become 1, 3, 2 and then 1, 2, 3 within the first
        // pass.
        for (uint32_t j = 0; j + p + 1 < n; ++j) {
            // Element 0 is read directly, which is why a format without members must not get this
            // far.
            const int iFirst = m_vFormats.GetElement(j).vGroupIndices.GetElement(0);
            const int iNext = m_vFormats.GetElement(j + 1).vGroupIndices.GetElement(0);
            if (iNext < iFirst) {
                // The copy is needed because the next line overwrites slot j.
                bmAdjustVarFormat tmp = m_vFormats.GetElement(j);
                m_vFormats.PutElement(m_vFormats.GetElement(j + 1), j);
                m_vFormats.PutElement(tmp, j + 1);
            }
        }
    }
}

void bmClusterFormat::Write(BmIO_File* pIO) const
try {
    if (pIO == nullptr) BmException::Generate("Invalid BmIO_File.", "bmClusterFormat");
    pIO->WriteLong(m_iCohort);
    pIO->WriteString(m_sName.c_str());
    pIO->WriteLong(m_iNumber);
    pIO->WriteLong(static_cast<int32_t>(m_vFormats.GetNumElements()));
    for (uint32_t i = 0; i < m_vFormats.GetNumElements(); ++i) {
        const bmAdjustVarFormat& format = m_vFormats.GetElement(i);
        pIO->WriteString(format.sLabel.GetCString());
        pIO->WriteString(format.sStartLabel.GetCString());
        pIO->WriteString(format.sEndLabel.GetCString());
        // Only the indices of the members follow. Their texts in vGroupLabels are not part of the
        // record, so a format read back comes without them.
        pIO->WriteLong(static_cast<int32_t>(format.vGroupIndices.GetNumElements()));
        for (uint32_t j = 0; j < format.vGroupIndices.GetNumElements(); ++j) pIO->WriteLong(format.vGroupIndices.GetElement(j));
    }
} catch (BmException& e) {
    e.AddCallpath("Write(IO)", "bmClusterFormat");
    throw;
}

void bmClusterFormat::Read(BmIO_File* pIO)
{
    // The checked form adds the call-path entry.
    bmSessionDetail::BlockReader reader(pIO);
    Read(reader);
}

void bmClusterFormat::Read(bmSessionDetail::BlockReader& reader)
try {
    m_iCohort = reader.Int("a cluster format");
    // The limits for the name and the labels are the ones
    // bmSession::AddUserDefinedCohortClusterFormat applies, so a format accepted there also fits
    // the limits passed here.
    m_sName = reader.TerminatedText("a cluster format name", "cluster format name", bmTextLimits::kName).GetCString();
    m_iNumber = reader.Int("a cluster format");
    // The old formats go before the new count is read; a failure further on leaves the groups read
    // up to then.
    m_vFormats.RemoveAllElements();
    const int32_t iNumFormats = reader.Int("a cluster format");
    // Each group needs three NULs and its member count at least.
    reader.CheckCount(iNumFormats, 7, "groups of a cluster format");
    for (int32_t i = 0; i < iNumFormats; ++i) {
        bmAdjustVarFormat format;
        format.sLabel = reader.TerminatedText("a cluster format group", "label of a cluster format group", bmTextLimits::kLabel);
        format.sStartLabel =
            reader.TerminatedText("a cluster format group", "start label of a cluster format group", bmTextLimits::kLabel);
        format.sEndLabel =
            reader.TerminatedText("a cluster format group", "end label of a cluster format group", bmTextLimits::kLabel);
        const int32_t iNumMembers = reader.Int("a cluster format group");
        reader.CheckCount(iNumMembers, 4, "members of a cluster format group");
        for (int32_t j = 0; j < iNumMembers; ++j) format.vGroupIndices.AddElement(reader.Int("a cluster format group"));
        m_vFormats.AddElement(format);
    }
} catch (BmException& e) {
    e.AddCallpath("Read(IO)", "bmClusterFormat");
    throw;
}
