#pragma once

// The data folder's bookkeeping and the verified catalog refresh.
//
// Everything lasting lives in the data folder (datafolder::path()):
// metadata.json, the refreshed skills.json, trending.json and x-trending.json.
// The service itself keeps no state. All operations may be called from any
// thread; refreshIfNeeded() does its work off the main thread.

#include "Async.h"
#include "Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace velmora {

namespace files {
class StagedFile;
}

class DataRefreshService {
public:
    DataRefreshService() = delete;

    // Which data-folder copy to delete.
    enum class Resource { Skills, Trending, XTrending };
    static QString fileName(Resource resource);  // "skills.json", "trending.json", "x-trending.json"

    // Why a refresh runs.
    enum class RefreshTrigger { Launch, PanelOpen, Wake, Timer, Scheduler };
    static QString triggerName(RefreshTrigger trigger);  // "launch", "panelOpen", "wake", "timer", "scheduler"
    static std::optional<RefreshTrigger> triggerFromName(const QString& name);

    // The outcome of a run.
    enum class RefreshResult { Skipped, Unchanged, Updated };
    static QString resultName(RefreshResult result);  // "skipped", "unchanged", "updated"

    // The refresh's own failures.
    struct RefreshError {
        enum class Kind { BadAssetPath, ByteCountMismatch, BadHTTPResponse, HashMismatch };
        Kind kind;
        QString path;         // BadAssetPath
        qint64 expected = 0;  // ByteCountMismatch
        qint64 actual = 0;    // ByteCountMismatch
        QString description() const;
        bool operator==(const RefreshError&) const = default;
    };

    // metadata.json. Every field optional; absent fields are left out when written.
    struct Metadata {
        std::optional<QString> activeSkillsHash;
        std::optional<QString> activeTrendingHash;
        std::optional<QString> activeXTrendingHash;
        std::optional<bool> remoteXTrendingEnabled;
        std::optional<double> lastCheckedAt;           // seconds since 1970-01-01 UTC
        std::optional<double> lastManifestCheckAt;
        std::optional<double> lastPanelOpenAttemptAt;
        std::optional<double> lastSuccessfulRefreshAt;
        std::optional<QString> lastLibraryGeneratedAt;  // ISO 8601, as the server wrote it
        bool operator==(const Metadata&) const = default;
    };

    // One manifest entry.
    struct Asset {
        QString path;
        QString sha256;
        qint64 bytes = 0;
        bool operator==(const Asset&) const = default;
    };

    // The catalog server's manifest.json (and the built-in one).
    struct Manifest {
        qint64 version = 0;
        std::optional<QString> generatedAt;
        Asset skills;
        std::optional<Asset> trending;
        std::optional<Asset> xTrending;
        bool operator==(const Manifest&) const = default;
    };

    struct BootstrapState {
        bool hasCachedSkills = false;
        bool hasActiveSkillsHash = false;
        bool builtInManifestHasTrending = false;
        bool hasCachedTrending = false;
        bool hasActiveTrendingHash = false;
        bool operator==(const BootstrapState&) const = default;
    };

    // --- Data folder and records -------------------------------------------

    // The data folder, created with its parents on every call (failure ignored).
    static QString applicationSupportDirectory();
    // Deletes that file from the data folder; failures are ignored.
    static void removeCachedData(Resource resource);
    // The date the interface shows as the age of the catalog data.
    static std::optional<QDateTime> lastDisplayableDataUpdateDate();
    // True only when metadata.json reads and its remoteXTrendingEnabled is false.
    static bool isRemoteXTrendingDisabled();

    // Reads metadata.json: any problem gives a record with every field absent.
    static Metadata loadMetadata();
    // Writes metadata.json atomically; on failure prints
    // "[DataRefreshService] Metadata write failed: " + description.
    static void saveMetadata(const Metadata& metadata);
    static QByteArray encodeMetadata(const Metadata& metadata);
    static Metadata decodeMetadata(const QByteArray& bytes);

    static Expected<Manifest> decodeManifest(const QByteArray& bytes);
    // The built-in manifest.json; none when missing, unreadable or undecodable.
    static std::optional<Manifest> builtInManifest();

    // Internet date-time with fractional seconds, else without; nothing looser.
    static std::optional<QDateTime> parseIso8601(const QString& text);

    // --- Refresh -----------------------------------------------------------

    // The list type a downloaded data file must decode as.
    enum class ListKind { Skills, TrendingEntries };

    // Why a download or a fetch failed: one of the service's own errors, or a
    // network, file or decoding error described in text.
    struct Failure {
        std::optional<RefreshError> refreshError;
        QString text;
        QString description() const { return refreshError ? refreshError->description() : text; }
    };

    struct Download {
        QByteArray body;  // download(): the body, in memory
        // fetchAndValidate(): the verified bytes, in a file of the data folder
        // not yet placed (see files::StagedFile); none on failure.
        std::shared_ptr<files::StagedFile> file;
        std::optional<Failure> failure;
        // The 2xx body grew beyond the byte limit; receivedBytes says how far it got.
        bool exceededLimit = false;
        qint64 receivedBytes = 0;
        bool ok() const { return !failure && !exceededLimit; }
    };

    // The manifest may not be larger than this.
    static constexpr qint64 kManifestByteLimit = 1024 * 1024;
    // No data file may be larger than this, whatever the manifest says (a
    // smaller `bytes` lowers the limit); the data folder's copies are not read
    // beyond it either.
    static constexpr qint64 kAssetByteLimit = 512 * 1024 * 1024;
    // metadata.json is not read beyond this.
    static constexpr qint64 kMetadataByteLimit = 1024 * 1024;
    // Whole-request time limits, however steadily the bytes trickle in.
    static constexpr qint64 kManifestDeadlineMs = 60 * 1000;
    static constexpr qint64 kAssetDeadlineMs = 10 * 60 * 1000;

    // One refresh run, off the main thread. Never fails: every error ends as a
    // result value. The token cancels the download under way. With no catalog
    // server configured a run is skipped at once: nothing is printed, sent or
    // written.
    static QFuture<RefreshResult> refreshIfNeeded(RefreshTrigger trigger, bool force,
                                                  CancelToken cancel = CancelToken());
    // The same run on the calling thread (blocks; never call on the main thread).
    static RefreshResult runRefresh(RefreshTrigger trigger, bool force, const CancelToken& cancel = CancelToken());

    // The catalog server's address plus /data/v2/manifest.json; none when no
    // server is configured.
    static std::optional<QUrl> manifestURL();
    // The description of why manifestURL() gives none.
    static QString manifestURLProblem();
    static BootstrapState bootstrapState(const Metadata& stored);
    static QString sha256Hex(const QByteArray& bytes);

    // The entry's path resolved against the manifest's address (RFC 3986).
    // None when the path is not an address reference, or when the result is
    // not http(s), or is http while the manifest is https.
    static std::optional<QUrl> assetURL(const Asset& asset, const QUrl& manifestUrl);
    // GET with the request timeout and the manifest's deadline, no local cache,
    // only 2xx accepted; stops as soon as the body exceeds maxBytes (negative:
    // no limit). The body is held in memory.
    static Download download(const QUrl& url, qint64 maxBytes, const CancelToken& cancel = CancelToken());
    // Downloads the entry into a staged file of the data folder while hashing
    // it (within the asset deadline, never beyond the smaller of `bytes` and
    // kAssetByteLimit), checks its length, then its digest, then that it
    // decodes as the expected list; gives the file holding the bytes exactly
    // as received.
    static Download fetchAndValidate(const Asset& asset, ListKind kind, const QUrl& manifestUrl,
                                     const CancelToken& cancel = CancelToken());

    // Test hook: the request timeout in milliseconds (0: the normal 30 seconds).
    static void setRequestTimeoutForTesting(int milliseconds);
    // Test hook: the whole-request deadlines (0: the normal ones).
    static void setRequestDeadlinesForTesting(qint64 manifestMs, qint64 assetMs);
};

}  // namespace velmora
