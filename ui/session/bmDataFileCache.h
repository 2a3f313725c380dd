// bmDataFileCache: what the session window read of its data file, kept while the file on disk stays the one it read.
#pragma once

#include "datainput/bmCohortManager.h"
#include "foundation/BmFormat.h"
#include "foundation/BmString.h"
#include "session/bmDataLines.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class bmSession;

// Opening a session asks many questions of its data file (the preview, the columns, the
// values of the by-variables and of the independent variable, the cohort list, the
// checksum), and a run asks several again. Each used to read the whole file; with labels
// of megabytes each reading costs seconds. The window now reads the file once and keeps:
// - its lines, in full while a hold exists (an opening or a run's checks hold them), up to
//   bmDataLines::KEEP_BYTES (the lines beyond are read again from the file), and
//   afterwards the first ones only (what the preview and the checks for data need);
// - the cohort list read under the variables that decide the cohorts (shared, see FindCohorts);
// - the checksum.
// Everything is forgotten when the file on disk is another (written, replaced, grown).
class bmDataFileCache {
public:
    // A file as the system sees it: what changes when it is written or replaced.
    struct Identity {
        BmString path;
        uint64_t device = 0, inode = 0;
        int64_t size = -1, modified = 0, changed = 0;
        bool operator==(const Identity& other) const;
        bool operator!=(const Identity& other) const { return !(*this == other); }
    };
    // The identity of a regular file; nothing for a missing file, a folder, a pipe.
    static std::optional<Identity> IdentityOf(const BmString& sPath);

    // What decides the cohorts a data file makes, besides the file itself.
    struct CohortKey {
        const bmSession* session = nullptr;
        BmString delimiter;
        bool header = false;
        int32_t leadingLines = 0, sessionDelimiter = 0;
        int32_t independent = 0, rate = 0, standardError = 0;
        char thousands = 0, decimal = 0;
        std::vector<int32_t> byVarPositions;
        // The formats the labels are made from (a text format makes none: nothing).
        std::vector<std::optional<BmFormat>> byVarFormats;
        std::vector<bool> caseSensitive;
        bool operator==(const CohortKey& other) const;
    };
    static CohortKey CohortKeyOf(const bmSession& session, const BmString& sDelimiter, bool bHeader);

    // While a hold of the cache exists, every line read stays kept (one opening, one run's
    // checks: each step asks the same lines again).
    class Hold {
    public:
        explicit Hold(bmDataFileCache& cache);
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

    private:
        bmDataFileCache& m_cache;
    };

    bmDataFileCache() = default;
    bmDataFileCache(const bmDataFileCache&) = delete;
    bmDataFileCache& operator=(const bmDataFileCache&) = delete;

    // The lines of the file: those kept while the file is the one they came from, read on
    // as far as they are asked; a file that is not a regular file is read by the source
    // itself (its error is the line reader's).
    bmLineSource Lines(const BmString& sPath);
    // `Lines` as the session model's data-file scans take it.
    std::function<bmLineSource(const BmString&)> Opener()
    {
        return [this](const BmString& sPath) { return Lines(sPath); };
    }

    // The cohort list read for the file and key, or nothing. It is shared, not copied (a
    // list of long labels is large): its holders verify it again, which changes its error
    // lists and observation summary only; a holder that changes its cohorts (the age
    // groups taken together into years) changes a copy.
    std::shared_ptr<bmCohortManager> FindCohorts(const BmString& sPath, const CohortKey& key);
    void KeepCohorts(const BmString& sPath, const CohortKey& key, std::shared_ptr<bmCohortManager> pCohorts);

    // The SHA-1 of the file's bytes in capitals, computed once for each identity.
    QString Checksum(const QString& sPath);
    // The same computed now.
    static QString ChecksumOfFile(const QString& sPath);

    void Clear();

    // The first lines kept once no hold is left: the preview shows at most 100 rows.
    static constexpr size_t KEPT_BYTES = size_t(1) << 20;

private:
    struct Token;
    // Forgets everything read when the file on disk is no longer the one it was read from.
    bool current(const BmString& sPath);
    std::shared_ptr<Token> token();
    // No hold and no source left: only the first lines stay.
    void release();

    std::optional<Identity> m_identity;
    std::shared_ptr<bmDataLines> m_pLines;
    std::weak_ptr<Token> m_pToken;
    int m_iHolds = 0;
    std::optional<CohortKey> m_cohortKey;
    std::shared_ptr<bmCohortManager> m_pCohorts;
    std::optional<Identity> m_checksumIdentity;
    QString m_sChecksum;
};
