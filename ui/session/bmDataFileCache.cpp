// bmDataFileCache: the data file's lines, cohort list and checksum, read once for each version of the file on disk.
#include "ui/session/bmDataFileCache.h"

#include "foundation/BmException.h"
#include "session/bmSession.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

// Keeps what was read from one data file and ties it to the file's identity on disk. Line and
// cohort requests first compare the current identity with the stored one and drop lines and
// cohorts together when it differs. Holds and tokens decide how long the lines stay whole: when
// the last of both is gone, they are cut to the first part. The checksum has an identity of its
// own and is renewed separately.
bool bmDataFileCache::Identity::operator==(const Identity& other) const
{
    return path == other.path && device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

std::optional<bmDataFileCache::Identity> bmDataFileCache::IdentityOf(const BmString& sPath)
{
    struct stat status {};
    if (sPath.GetIsEmpty() || ::stat(sPath.GetCString(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    Identity id;
    id.path = sPath;
    id.device = static_cast<uint64_t>(status.st_dev);
    id.inode = static_cast<uint64_t>(status.st_ino);
    id.size = static_cast<int64_t>(status.st_size);
    // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns give 2000000005 and two
    // writes within one second can still differ.
    id.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    id.changed = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return id;
}

bool bmDataFileCache::CohortKey::operator==(const CohortKey& other) const
{
    return session == other.session && delimiter == other.delimiter && header == other.header &&
           leadingLines == other.leadingLines && sessionDelimiter == other.sessionDelimiter &&
           independent == other.independent && rate == other.rate && standardError == other.standardError &&
           thousands == other.thousands && decimal == other.decimal && byVarPositions == other.byVarPositions &&
           byVarFormats == other.byVarFormats && caseSensitive == other.caseSensitive;
}

bmDataFileCache::CohortKey bmDataFileCache::CohortKeyOf(const bmSession& session, const BmString& sDelimiter, bool bHeader)
{
    // What bmCohortManager reads while it makes the cohorts: the lines it skips and trims,
    // the columns it takes, the numbers it tells, the labels it makes.
    CohortKey key;
    // Only the address is compared, so equal settings in another session object do not match.
    key.session = &session;
    key.delimiter = sDelimiter;
    key.header = bHeader;
    key.leadingLines = session.GetInt(bmSession::NUM_EXCLUDED_INDEP_LINES);
    key.sessionDelimiter = session.GetInt(bmSession::DELIMITER);
    key.independent = session.GetBMVarPosition(bmSession::VAR_INDEPENDENT);
    key.rate = session.GetBMVarPosition(bmSession::VAR_RATE_PROPORTION);
    key.standardError = session.GetBMVarPosition(bmSession::VAR_STD_ERROR);
    key.thousands = session.GetThousandSeparatorChar();
    key.decimal = session.GetDecimalSeparatorChar();
    for (int16_t i = 0; i < session.GetNumByVars(); ++i) {
        const bmVariable* pVar = session.GetByVar(i);
        key.byVarPositions.push_back(pVar->GetPosition());
        // A text format is recorded as no format, so a change to it does not discard the cohorts.
        // The three lists get one entry per by-variable and stay parallel.
        const bool bLabels = pVar->HasFormat() && pVar->GetFormat()->GetDataType() != 'A';
        key.byVarFormats.push_back(bLabels ? std::optional<BmFormat>(*pVar->GetFormat()) : std::nullopt);
        key.caseSensitive.push_back(bLabels && pVar->GetFormat()->GetIsCaseSensitive());
    }
    return key;
}

// While a token lives the lines stay whole; the last one to go leaves the first lines only.
struct bmDataFileCache::Token {
    bmDataFileCache* cache = nullptr;
    std::shared_ptr<bmDataLines> lines;
    ~Token()
    {
        // The weak pointer has already expired when this destructor runs, so release() sees no
        // token left. The comparison keeps a token of an earlier file from cutting the lines of
        // the present one.
        if (cache->m_pLines == lines) cache->release();
    }
};

bmDataFileCache::Hold::Hold(bmDataFileCache& cache) : m_cache(cache) { ++m_cache.m_iHolds; }

bmDataFileCache::Hold::~Hold()
{
    // Holds may overlap; only the last one to end can trim the lines.
    if (--m_cache.m_iHolds == 0) m_cache.release();
}

void bmDataFileCache::release()
{
    if (m_iHolds == 0 && m_pLines && m_pToken.expired()) m_pLines->KeepFirst(KEPT_BYTES);
}

bool bmDataFileCache::current(const BmString& sPath)
{
    const std::optional<Identity> id = IdentityOf(sPath);
    // A file without an identity never matches, so a missing file also clears what was kept.
    if (id && m_identity && *id == *m_identity) return true;
    m_identity = id;
    m_pLines.reset();
    m_cohortKey.reset();
    m_pCohorts.reset();
    if (id) m_pLines = std::make_shared<bmDataLines>(sPath.GetCString());
    return id.has_value();
}

std::shared_ptr<bmDataFileCache::Token> bmDataFileCache::token()
{
    std::shared_ptr<Token> pToken = m_pToken.lock();
    // A token still alive from before a file change carries the old lines and is not reused; it
    // keeps them for its own holders while a new one is made.
    if (pToken && pToken->lines == m_pLines) return pToken;
    pToken = std::make_shared<Token>();
    pToken->cache = this;
    pToken->lines = m_pLines;
    m_pToken = pToken;
    return pToken;
}

bmLineSource bmDataFileCache::Lines(const BmString& sPath)
{
    if (!current(sPath)) return bmLineSource(sPath.GetCString());
    const std::shared_ptr<Token> pToken = token();
    // The pointer leads to the lines but shares ownership of the token, so a copy of it held
    // anywhere delays the trimming.
    return bmLineSource(std::shared_ptr<bmDataLines>(pToken, pToken->lines.get()));
}

std::shared_ptr<bmCohortManager> bmDataFileCache::FindCohorts(const BmString& sPath, const CohortKey& key)
{
    // current() must run first, because it may drop the very cohorts tested after it.
    if (!current(sPath) || !m_pCohorts || !m_cohortKey || !(*m_cohortKey == key)) return nullptr;
    return m_pCohorts;
}

void bmDataFileCache::KeepCohorts(const BmString& sPath, const CohortKey& key, std::shared_ptr<bmCohortManager> pCohorts)
{
    // A file written while its cohorts were read is not the one they came from.
    const std::optional<Identity> id = IdentityOf(sPath);
    // The stored identity is deliberately not refreshed here: it is the one set by the last
    // Lines() or FindCohorts() call, so without such a call before it nothing is kept.
    if (!id || !m_identity || *id != *m_identity) return;
    m_cohortKey = key;
    m_pCohorts = std::move(pCohorts);
}

QString bmDataFileCache::ChecksumOfFile(const QString& sPath)
try {
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        BmException::Generatef("The data file %s cannot be read for its checksum.", "frmSession", sPath.toUtf8().constData());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        BmException::Generatef("The data file %s cannot be read for its checksum.", "frmSession", sPath.toUtf8().constData());
    return QString::fromLatin1(hash.result().toHex().toUpper());
} catch (BmException& e) {
    e.AddCallpath("ChecksumOfFile()", "bmDataFileCache");
    throw;
}

QString bmDataFileCache::Checksum(const QString& sPath)
try {
    const BmString sName(sPath.toUtf8().constData());
    const std::optional<Identity> id = IdentityOf(sName);
    if (id && m_checksumIdentity && *id == *m_checksumIdentity) return m_sChecksum;
    m_sChecksum = ChecksumOfFile(sPath);
    // A file that changed while it was read is read again next time.
    const std::optional<Identity> after = IdentityOf(sName);
    // When the two identities differ, the checksum is still returned but no identity is stored,
    // which makes the next call compute it again.
    m_checksumIdentity = after && id && *after == *id ? id : std::nullopt;
    return m_sChecksum;
} catch (BmException& e) {
    e.AddCallpath("Checksum()", "bmDataFileCache");
    throw;
}

void bmDataFileCache::Clear()
{
    // The hold count and living tokens are left alone, so lines already handed out remain valid
    // for their holders.
    m_identity.reset();
    m_pLines.reset();
    m_cohortKey.reset();
    m_pCohorts.reset();
    m_checksumIdentity.reset();
    m_sChecksum.clear();
}
