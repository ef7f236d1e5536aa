/*
 * Keeps the catalog files in the data folder in step with a remote manifest. runRefresh wraps a
 * RefreshRun, which loads metadata.json, applies the first-run check and the throttle, then
 * downloads and decodes the manifest. Next it stages the skills, trending and xTrending assets:
 * fetchAndValidate streams each one into a StagedFile and checks its length, its SHA-256 digest
 * and that it decodes, and stage then places it over the data file. Time stamps and the digests of
 * placed files live in a working Metadata copy that is saved at several points, so a run that
 * fails partway still records what it placed. Name tables, the manifest and metadata codecs, ISO
 * 8601 parsing and test hooks for timeouts complete the service.
 */
#include "DataRefreshService.h"

#include "CatalogDecoder.h"
#include "Clock.h"
#include "DataFolder.h"
#include "HttpClient.h"
#include "RemoteAddress.h"
#include "Settings.h"
#include "UsageSignals.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

const QString kMetadataFile = QStringLiteral("metadata.json");

// Diagnostics are single lines on standard output; line breaks that outside
// text (paths, decoder messages) may carry are flattened so a line stays one.
void printLine(const QString& line) {
    // A shared static mutex keeps lines from concurrent refreshes from interleaving; the flush
    // makes each line appear at once.
    static QMutex mutex;
    QString flat = line;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = flat.toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString dataFilePath(const QString& name) {
    // Each call goes through datafolder::ensure, so the folder is created if it is missing.
    return DataRefreshService::applicationSupportDirectory() + QLatin1Char('/') + name;
}

// A JSON number that is a whole value within the signed 64-bit range.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const QVariant variant = value.toVariant();
    // Integer-typed values pass directly; a double must be finite, whole and within [-2^63, 2^63).
    // For example 3.0 gives 3, while 3.5 and 1e19 give none. The upper bound is exclusive because
    // 2^63 does not fit in qint64.
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int) return variant.toLongLong();
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

// Optional fields of metadata.json: missing or null is absent; any other type
// than the expected one fails the whole record.
bool readOptionalText(const QJsonObject& object, const char* key, std::optional<QString>& out) {
    const QJsonValue v = object.value(QLatin1String(key));
    // Missing and null leave `out` untouched, so an absent field stays absent.
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}

bool readOptionalNumber(const QJsonObject& object, const char* key, std::optional<double>& out) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isDouble()) return false;
    out = v.toDouble();
    return true;
}

bool readOptionalBool(const QJsonObject& object, const char* key, std::optional<bool>& out) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return true;
    if (!v.isBool()) return false;
    out = v.toBool();
    return true;
}

Expected<DataRefreshService::Asset> decodeAsset(const QJsonValue& value, const QString& key) {
    using Result = Expected<DataRefreshService::Asset>;
    // All three of path, sha256 and bytes are required, and each error names its key, for example
    // "manifest: \"trending.bytes\" is missing or not an integer". The digest's form is not
    // checked here; fetchAndValidate later compares it as text with a lowercase hex digest.
    if (!value.isObject()) return Result::failure(QStringLiteral("manifest: \"%1\" is not an object").arg(key));
    const QJsonObject object = value.toObject();
    DataRefreshService::Asset asset;
    const QJsonValue path = object.value(QLatin1String("path"));
    if (!path.isString()) return Result::failure(QStringLiteral("manifest: \"%1.path\" is missing or not text").arg(key));
    asset.path = path.toString();
    const QJsonValue sha = object.value(QLatin1String("sha256"));
    if (!sha.isString())
        return Result::failure(QStringLiteral("manifest: \"%1.sha256\" is missing or not text").arg(key));
    asset.sha256 = sha.toString();
    const auto bytes = wholeNumber(object.value(QLatin1String("bytes")));
    if (!bytes) return Result::failure(QStringLiteral("manifest: \"%1.bytes\" is missing or not an integer").arg(key));
    asset.bytes = *bytes;
    return asset;
}

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; the fraction is
// required when `withFraction` and forbidden otherwise.
std::optional<QDateTime> parseInternetDateTime(const QString& text, bool withFraction) {
    // The plain pattern keeps an empty group 7, so the zone is group 8 in both patterns and the
    // code below is shared.
    static const QRegularExpression withFractionPattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]+)(Z|[+-][0-9]{2}:[0-9]{2})$"));
    static const QRegularExpression plainPattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})()(Z|[+-][0-9]{2}:[0-9]{2})$"));
    const QRegularExpressionMatch m = (withFraction ? withFractionPattern : plainPattern).match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt(), second = m.captured(6).toInt();
    // The patterns check digits only, so ranges are checked here; QDate rejects days such as
    // February 30, and a second of 60 is refused.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    int milliseconds = 0;
    // The fraction is cut to milliseconds: ".5" becomes "500", giving 500, and ".123456" gives
    // 123.
    if (withFraction) milliseconds = m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    int offsetSeconds = 0;
    const QString zone = m.captured(8);
    if (zone != QLatin1String("Z")) {
        const int zoneHours = zone.mid(1, 2).toInt(), zoneMinutes = zone.mid(4, 2).toInt();
        if (zoneHours > 23 || zoneMinutes > 59) return std::nullopt;
        // For example "+02:00" gives 7200 and "-05:30" gives -19800.
        offsetSeconds = (zoneHours * 3600 + zoneMinutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    // The wall time is built as UTC and then shifted back by the offset, so 12:00+02:00 becomes
    // 10:00 UTC.
    const QDateTime local(date, QTime(hour, minute, second, milliseconds), Qt::UTC);
    return local.addSecs(-offsetSeconds);
}

}  // namespace

// --- Names and descriptions -------------------------------------------------

QString DataRefreshService::fileName(Resource resource) {
    switch (resource) {
    case Resource::Skills: return QStringLiteral("skills.json");
    case Resource::Trending: return QStringLiteral("trending.json");
    case Resource::XTrending: return QStringLiteral("x-trending.json");
    }
    // Reached only for a value outside the enumeration; callers then get an empty name.
    return {};
}

QString DataRefreshService::triggerName(RefreshTrigger trigger) {
    switch (trigger) {
    case RefreshTrigger::Launch: return QStringLiteral("launch");
    case RefreshTrigger::PanelOpen: return QStringLiteral("panelOpen");
    case RefreshTrigger::Wake: return QStringLiteral("wake");
    case RefreshTrigger::Timer: return QStringLiteral("timer");
    case RefreshTrigger::Scheduler: return QStringLiteral("scheduler");
    }
    return {};
}

std::optional<DataRefreshService::RefreshTrigger> DataRefreshService::triggerFromName(const QString& name) {
    // A linear search over all five triggers, the inverse of triggerName; an unknown name gives
    // none.
    for (RefreshTrigger t : {RefreshTrigger::Launch, RefreshTrigger::PanelOpen, RefreshTrigger::Wake,
                             RefreshTrigger::Timer, RefreshTrigger::Scheduler})
        if (triggerName(t) == name) return t;
    return std::nullopt;
}

QString DataRefreshService::resultName(RefreshResult result) {
    switch (result) {
    case RefreshResult::Skipped: return QStringLiteral("skipped");
    case RefreshResult::Unchanged: return QStringLiteral("unchanged");
    case RefreshResult::Updated: return QStringLiteral("updated");
    }
    return {};
}

QString DataRefreshService::RefreshError::description() const {
    switch (kind) {
    case Kind::BadAssetPath:
        return QStringLiteral("The manifest path \"%1\" does not form an acceptable address")
            .arg(remote::withoutCredentials(path));
    case Kind::ByteCountMismatch:
        return QStringLiteral("Byte count mismatch: expected %1 bytes, received %2").arg(expected).arg(actual);
    case Kind::BadHTTPResponse: return QStringLiteral("The server did not answer with a success status");
    case Kind::HashMismatch: return QStringLiteral("The downloaded file's SHA-256 digest does not match the manifest");
    }
    return {};
}

// --- Data folder and records -----------------------------------------------

QString DataRefreshService::applicationSupportDirectory() { return datafolder::ensure(); }

// A failure to remove, including a missing file, is ignored.
void DataRefreshService::removeCachedData(Resource resource) { QFile::remove(dataFilePath(fileName(resource))); }

DataRefreshService::Metadata DataRefreshService::decodeMetadata(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Decoding is all or nothing: bad JSON, a non-object, or any field of the wrong type gives an
    // empty record, and unknown keys are ignored. An empty record has no stamps and no skills
    // digest, so the next run is neither throttled nor spared the first-run refresh.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
    const QJsonObject o = document.object();
    Metadata m;
    const bool ok = readOptionalText(o, "activeSkillsHash", m.activeSkillsHash) &&
                    readOptionalText(o, "activeTrendingHash", m.activeTrendingHash) &&
                    readOptionalText(o, "activeXTrendingHash", m.activeXTrendingHash) &&
                    readOptionalBool(o, "remoteXTrendingEnabled", m.remoteXTrendingEnabled) &&
                    readOptionalNumber(o, "lastCheckedAt", m.lastCheckedAt) &&
                    readOptionalNumber(o, "lastManifestCheckAt", m.lastManifestCheckAt) &&
                    readOptionalNumber(o, "lastPanelOpenAttemptAt", m.lastPanelOpenAttemptAt) &&
                    readOptionalNumber(o, "lastSuccessfulRefreshAt", m.lastSuccessfulRefreshAt) &&
                    readOptionalText(o, "lastLibraryGeneratedAt", m.lastLibraryGeneratedAt);
    return ok ? m : Metadata{};
}

QByteArray DataRefreshService::encodeMetadata(const Metadata& m) {
    QJsonObject o;
    // Absent optionals are left out of the object, so decoding the output gives the same absences
    // back.
    auto text = [&](const char* key, const std::optional<QString>& v) {
        if (v) o.insert(QLatin1String(key), *v);
    };
    auto number = [&](const char* key, const std::optional<double>& v) {
        if (v) o.insert(QLatin1String(key), *v);
    };
    text("activeSkillsHash", m.activeSkillsHash);
    text("activeTrendingHash", m.activeTrendingHash);
    text("activeXTrendingHash", m.activeXTrendingHash);
    if (m.remoteXTrendingEnabled) o.insert(QLatin1String("remoteXTrendingEnabled"), *m.remoteXTrendingEnabled);
    number("lastCheckedAt", m.lastCheckedAt);
    number("lastManifestCheckAt", m.lastManifestCheckAt);
    number("lastPanelOpenAttemptAt", m.lastPanelOpenAttemptAt);
    number("lastSuccessfulRefreshAt", m.lastSuccessfulRefreshAt);
    text("lastLibraryGeneratedAt", m.lastLibraryGeneratedAt);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

DataRefreshService::Metadata DataRefreshService::loadMetadata() {
    const auto bytes = files::readSmallRegularFile(dataFilePath(kMetadataFile), kMetadataByteLimit);
    // When the read gives nothing the result is an empty record, which acts like a first run.
    if (!bytes) return {};
    return decodeMetadata(*bytes);
}

void DataRefreshService::saveMetadata(const Metadata& metadata) {
    for (const auto& stamp : {metadata.lastCheckedAt, metadata.lastManifestCheckAt, metadata.lastPanelOpenAttemptAt,
                              metadata.lastSuccessfulRefreshAt}) {
        // The whole write is skipped when any stamp is infinite or NaN, so the file on disk keeps
        // its previous content.
        if (stamp && !std::isfinite(*stamp)) {
            printLine(QStringLiteral("[DataRefreshService] Metadata write failed: a time stamp is not a finite number"));
            return;
        }
    }
    // The atomic write means a concurrent reader sees either the old or the new record; a failure
    // is only printed.
    if (const auto error = files::writeAtomically(dataFilePath(kMetadataFile), encodeMetadata(metadata)))
        printLine(QStringLiteral("[DataRefreshService] Metadata write failed: ") + *error);
}

Expected<DataRefreshService::Manifest> DataRefreshService::decodeManifest(const QByteArray& bytes) {
    using Result = Expected<Manifest>;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Result::failure(QStringLiteral("manifest: not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset));
    if (!document.isObject()) return Result::failure(QStringLiteral("manifest: expected an object"));
    const QJsonObject o = document.object();
    Manifest manifest;
    // version and skills are required; generatedAt, trending and xTrending may be missing or null,
    // but any other type fails the whole manifest.
    const auto version = wholeNumber(o.value(QLatin1String("version")));
    if (!version) return Result::failure(QStringLiteral("manifest: \"version\" is missing or not an integer"));
    manifest.version = *version;
    const QJsonValue generatedAt = o.value(QLatin1String("generatedAt"));
    if (generatedAt.isString())
        manifest.generatedAt = generatedAt.toString();
    else if (!generatedAt.isUndefined() && !generatedAt.isNull())
        return Result::failure(QStringLiteral("manifest: \"generatedAt\" is not text"));
    const QJsonValue skills = o.value(QLatin1String("skills"));
    if (skills.isUndefined() || skills.isNull()) return Result::failure(QStringLiteral("manifest: \"skills\" is missing"));
    auto skillsAsset = decodeAsset(skills, QStringLiteral("skills"));
    if (!skillsAsset) return Result::failure(skillsAsset.error());
    manifest.skills = skillsAsset.value();
    // Both optional assets are decoded by one loop, which writes each result through a pointer
    // into the manifest.
    for (const auto& [key, target] : {std::pair{QStringLiteral("trending"), &manifest.trending},
                                      std::pair{QStringLiteral("xTrending"), &manifest.xTrending}}) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) continue;
        auto asset = decodeAsset(v, key);
        if (!asset) return Result::failure(asset.error());
        *target = asset.value();
    }
    return manifest;
}

std::optional<DataRefreshService::Manifest> DataRefreshService::builtInManifest() {
    // Any failure in lookup, reading or decoding gives none, and its text is dropped.
    const auto path = builtin::resourcePath(QStringLiteral("manifest"), QStringLiteral("json"));
    if (!path) return std::nullopt;
    const auto bytes = files::readAll(*path);
    if (!bytes) return std::nullopt;
    auto manifest = decodeManifest(*bytes);
    if (!manifest) return std::nullopt;
    return manifest.value();
}

std::optional<QDateTime> DataRefreshService::parseIso8601(const QString& text) {
    // At most one pattern can match a given text, so the order only decides which is tried first.
    if (auto date = parseInternetDateTime(text, true)) return date;
    return parseInternetDateTime(text, false);
}

std::optional<QDateTime> DataRefreshService::lastDisplayableDataUpdateDate() {
    // The precedence is the last successful refresh stamp, then the recorded generatedAt of the
    // library, then the built-in manifest's generatedAt; text that does not parse falls through to
    // the next.
    const Metadata metadata = loadMetadata();
    const auto manifest = builtInManifest();
    if (metadata.lastSuccessfulRefreshAt) {
        // Beyond what a date can hold: nothing sensible to show.
        const double seconds = *metadata.lastSuccessfulRefreshAt;
        // 1e11 seconds is about 3,170 years; the negated comparison also rejects NaN.
        if (!(std::fabs(seconds) < 1e11)) return std::nullopt;
        // Rounds to the nearest millisecond: 1700000000.0004 seconds gives 1700000000000 ms.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
    }
    if (metadata.lastLibraryGeneratedAt)
        if (auto date = parseIso8601(*metadata.lastLibraryGeneratedAt)) return date;
    if (manifest && manifest->generatedAt)
        if (auto date = parseIso8601(*manifest->generatedAt)) return date;
    return std::nullopt;
}

bool DataRefreshService::isRemoteXTrendingDisabled() {
    const Metadata metadata = loadMetadata();
    // Disabled only when the record says false explicitly; a missing flag counts as enabled.
    return metadata.remoteXTrendingEnabled.has_value() && !*metadata.remoteXTrendingEnabled;
}

QString DataRefreshService::sha256Hex(const QByteArray& bytes) {
    // Gives 64 lowercase hex characters, the form fetchAndValidate compares with the manifest's
    // digest.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// --- Refresh ----------------------------------------------------------------

QFuture<DataRefreshService::RefreshResult> DataRefreshService::refreshIfNeeded(RefreshTrigger trigger, bool force,
                                                                               CancelToken cancel) {
    // The lambda captures copies of the arguments, so the work does not depend on the caller's
    // variables.
    return async::runBlocking([trigger, force, cancel] { return runRefresh(trigger, force, cancel); });
}

namespace {

// Zero means unset; these values are atomic because the test hooks may set them while refreshes
// run on other threads.
std::atomic_int g_requestTimeoutMs{0};
std::atomic<qint64> g_manifestDeadlineMs{0};
std::atomic<qint64> g_assetDeadlineMs{0};

int requestTimeoutMs() {
    const int t = g_requestTimeoutMs.load();
    // A value of zero or less falls back to the default of 30000 ms.
    return t > 0 ? t : 30000;
}

qint64 manifestDeadlineMs() {
    const qint64 t = g_manifestDeadlineMs.load();
    return t > 0 ? t : DataRefreshService::kManifestDeadlineMs;
}

qint64 assetDeadlineMs() {
    const qint64 t = g_assetDeadlineMs.load();
    return t > 0 ? t : DataRefreshService::kAssetDeadlineMs;
}

// A data-folder copy can be read in full: a regular file within the limit.
bool dataFileReadable(DataRefreshService::Resource resource) {
    // A data file counts as readable only when it is a regular file within kAssetByteLimit.
    return files::isReadableRegularFile(dataFilePath(DataRefreshService::fileName(resource)),
                                        DataRefreshService::kAssetByteLimit);
}

// The manifest's address, or why there is none.
Expected<QUrl> manifestAddress() {
    QString server = Settings::current().catalogServer;
    if (server.isEmpty())
        return Expected<QUrl>::failure(QStringLiteral(
            "No catalog server is configured (set VELMORA_CATALOG_SERVER or catalogServer in velmora.ini)"));
    while (server.endsWith(QLatin1Char('/'))) server.chop(1);
    const QUrl url(server + QStringLiteral("/data/v2/manifest.json"), QUrl::StrictMode);
    const QString scheme = url.scheme();
    // Only http or https addresses with a host and without a query or fragment are accepted; the
    // message shows the server without credentials.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return Expected<QUrl>::failure(QStringLiteral("The catalog server address \"%1\" is not an http or https address")
                                           .arg(remote::withoutCredentials(server)));
    return url;
}

}  // namespace

// Zero or a negative value restores the default.
void DataRefreshService::setRequestTimeoutForTesting(int milliseconds) { g_requestTimeoutMs = milliseconds; }

void DataRefreshService::setRequestDeadlinesForTesting(qint64 manifestMs, qint64 assetMs) {
    g_manifestDeadlineMs = manifestMs;
    g_assetDeadlineMs = assetMs;
}

std::optional<QUrl> DataRefreshService::manifestURL() {
    auto url = manifestAddress();
    if (!url) return std::nullopt;
    return url.value();
}

QString DataRefreshService::manifestURLProblem() {
    auto url = manifestAddress();
    return url ? QString() : url.error();
}

// Gathers the facts that the first-run check in RefreshRun::throttleSkipped tests.
DataRefreshService::BootstrapState DataRefreshService::bootstrapState(const Metadata& stored) {
    BootstrapState state;
    state.hasCachedSkills = dataFileReadable(Resource::Skills);
    state.hasActiveSkillsHash = stored.activeSkillsHash.has_value();
    const auto builtIn = builtInManifest();
    state.builtInManifestHasTrending = builtIn && builtIn->trending.has_value();
    state.hasCachedTrending = dataFileReadable(Resource::Trending);
    state.hasActiveTrendingHash = stored.activeTrendingHash.has_value();
    return state;
}

std::optional<QUrl> DataRefreshService::assetURL(const Asset& asset, const QUrl& manifestUrl) {
    if (asset.path.isEmpty()) return std::nullopt;
    const QUrl reference(asset.path, QUrl::StrictMode);
    if (!reference.isValid()) return std::nullopt;
    const QUrl url = manifestUrl.resolved(reference);
    // A manifest may point only at web addresses, and an https manifest only at
    // https ones.
    const QString scheme = url.scheme();
    const bool allowed = scheme == QLatin1String("https") ||
                         (scheme == QLatin1String("http") && manifestUrl.scheme() == QLatin1String("http"));
    if (!url.isValid() || !allowed || url.host().isEmpty()) return std::nullopt;
    return url;
}

namespace {

// The outcome of a request as a Download (without its body).
DataRefreshService::Download downloadOutcome(const http::Response& response) {
    using Service = DataRefreshService;
    using RefreshError = Service::RefreshError;
    Service::Download result;
    result.receivedBytes = response.receivedBytes;
    // Completed without a success status and TooLarge without a 2xx status become BadHTTPResponse.
    // TooLarge with a 2xx status only sets exceededLimit, leaving the caller to decide. Transport
    // errors and cancellation carry the request's error text instead of a RefreshError.
    switch (response.outcome) {
    case http::Response::Outcome::Completed:
        if (!response.isSuccess())
            result.failure = Service::Failure{RefreshError{RefreshError::Kind::BadHTTPResponse, {}, 0, 0}, {}};
        break;
    case http::Response::Outcome::TooLarge:
        if (response.status >= 200 && response.status <= 299)
            result.exceededLimit = true;
        else
            result.failure = Service::Failure{RefreshError{RefreshError::Kind::BadHTTPResponse, {}, 0, 0}, {}};
        break;
    case http::Response::Outcome::TransportError:
    case http::Response::Outcome::Cancelled:
        result.failure = Service::Failure{std::nullopt, response.error};
        break;
    }
    return result;
}

}  // namespace

// The body is kept in memory and attached only when ok() holds; the request uses the manifest
// deadline.
DataRefreshService::Download DataRefreshService::download(const QUrl& url, qint64 maxBytes, const CancelToken& cancel) {
    http::Request request;
    request.url = url;
    request.timeoutMs = requestTimeoutMs();
    request.deadlineMs = manifestDeadlineMs();
    request.maxBytes = maxBytes;
    request.cancel = cancel;
    const http::Response response = http::get(request);
    Download result = downloadOutcome(response);
    if (result.ok()) result.body = response.body;
    return result;
}

DataRefreshService::Download DataRefreshService::fetchAndValidate(const Asset& asset, ListKind kind,
                                                                  const QUrl& manifestUrl, const CancelToken& cancel) {
    Download result;
    // Every failure drops exceededLimit and the staged file, so a failed Download never carries a
    // file, and the file's destructor removes any partial data.
    auto fail = [&](Failure failure) {
        result.failure = std::move(failure);
        result.exceededLimit = false;
        result.file.reset();
        return result;
    };
    const auto url = assetURL(asset, manifestUrl);
    if (!url) return fail(Failure{RefreshError{RefreshError::Kind::BadAssetPath, asset.path, 0, 0}, {}});
    // A length beyond the fixed limit is never fetched.
    if (asset.bytes > kAssetByteLimit)
        return fail(Failure{RefreshError{RefreshError::Kind::ByteCountMismatch, {}, asset.bytes, 0}, {}});

    // The bytes go to a staged file of the data folder as they arrive, hashed on
    // the way; the download stops as soon as it grows beyond the announced length.
    auto file = std::make_shared<files::StagedFile>(applicationSupportDirectory());
    if (!file->isOpen()) return fail(Failure{std::nullopt, file->errorString()});
    QCryptographicHash hash(QCryptographicHash::Sha256);
    http::Request request;
    request.url = *url;
    request.timeoutMs = requestTimeoutMs();
    request.deadlineMs = assetDeadlineMs();
    // The announced length is the byte cap, with a negative value clamped to 0; a longer body ends
    // as TooLarge, and the check below turns it into ByteCountMismatch.
    request.maxBytes = std::max<qint64>(asset.bytes, 0);
    request.cancel = cancel;
    // Each chunk is hashed and written as it arrives, and the write result goes back to http::get.
    // The hash and the file are captured by reference and outlive the call, because http::get
    // returns before they go out of scope.
    request.sink = [&](const char* data, qint64 size) {
        hash.addData(QByteArrayView(data, size));
        return file->write(data, size);
    };
    const http::Response response = http::get(request);
    result = downloadOutcome(response);
    // A text error equal to request.sinkError is reported with the staged file's own error, which
    // says why storing failed.
    if (!result.exceededLimit && result.failure && !result.failure->refreshError &&
        response.error == request.sinkError)
        result.failure->text = QStringLiteral("Cannot store the download: %1").arg(file->errorString());

    // An overrun or a completed body of another length becomes a mismatch: announced 1000 and
    // received 998 reads "expected 1000 bytes, received 998".
    if (result.exceededLimit || (!result.failure && response.receivedBytes != asset.bytes)) {
        return fail(Failure{RefreshError{RefreshError::Kind::ByteCountMismatch, {}, asset.bytes, response.receivedBytes},
                            {}});
    }
    if (result.failure) return fail(*result.failure);
    // The digest is compared as text with the lowercase hex result.
    if (QString::fromLatin1(hash.result().toHex()) != asset.sha256)
        return fail(Failure{RefreshError{RefreshError::Kind::HashMismatch, {}, 0, 0}, {}});
    // The file is read back and decoded whole, so a list that does not decode is never placed.
    const auto bytes = file->readAll(kAssetByteLimit);
    if (!bytes) return fail(Failure{std::nullopt, QStringLiteral("Cannot read the download back")});
    // An empty error text is taken as a successful decode.
    const QString decodeError = kind == ListKind::Skills ? catalog::decodeSkills(*bytes).error()
                                                         : catalog::decodeTrendingEntries(*bytes).error();
    if (!decodeError.isEmpty()) return fail(Failure{std::nullopt, decodeError});
    // On success the file is handed over unplaced; stage places it under the resource's name.
    result.file = std::move(file);
    return result;
}

namespace {

using Service = DataRefreshService;

// One run's state: the stored and working records, T0, the manifest and the
// new digests.
class RefreshRun {
public:
    RefreshRun(Service::RefreshTrigger trigger, bool force, CancelToken cancel)
        : m_trigger(trigger), m_force(force), m_cancel(std::move(cancel)) {}

    Service::RefreshResult run() {
        // Nothing to refresh from: not a failure worth a line, a signal or a write.
        if (Settings::current().catalogServer.isEmpty()) return Service::RefreshResult::Skipped;
        // Ensures the folder exists before the record is read from it.
        Service::applicationSupportDirectory();
        m_stored = Service::loadMetadata();
        m_working = m_stored;
        // This one reading of the clock stamps every time of the run, and the throttle measures
        // ages from it.
        m_t0 = Clock::nowSeconds();

        if (!throttleSkipped() && throttled()) return Service::RefreshResult::Skipped;
        // The panel attempt is stamped and saved before any network use, so a failing or slow run
        // still throttles the next panel open for 60 seconds.
        if (m_trigger == Service::RefreshTrigger::PanelOpen) m_working.lastPanelOpenAttemptAt = m_t0;
        Service::saveMetadata(m_working);

        // Manifest.
        const auto manifestUrl = Service::manifestURL();
        if (!manifestUrl) return runFailure(Service::manifestURLProblem());
        const Service::Download fetched = Service::download(*manifestUrl, Service::kManifestByteLimit, m_cancel);
        if (fetched.exceededLimit)
            return runFailure(QStringLiteral("The manifest is larger than %1 bytes").arg(Service::kManifestByteLimit));
        if (fetched.failure) return runFailure(fetched.failure->description());
        const auto manifest = Service::decodeManifest(fetched.body);
        if (!manifest) return runFailure(manifest.error());
        m_manifestUrl = *manifestUrl;

        // These stamps are set only once a manifest decodes; earlier failures save the record
        // without them.
        m_working.lastCheckedAt = m_t0;
        m_working.lastManifestCheckAt = m_t0;
        m_working.lastLibraryGeneratedAt = manifest->generatedAt;
        // The flag records whether the manifest offers an xTrending asset, which
        // isRemoteXTrendingDisabled reads back.
        m_working.remoteXTrendingEnabled = manifest->xTrending.has_value();
        // The new digests start as the stored ones and change only when stage places a file.
        m_newSkills = m_stored.activeSkillsHash;
        m_newTrending = m_stored.activeTrendingHash;
        m_newX = m_stored.activeXTrendingHash;
        bool changed = false;

        // Catalog list.
        if (auto failure = stage(manifest->skills, Service::Resource::Skills, m_stored.activeSkillsHash,
                                 Service::ListKind::Skills, m_newSkills, changed)) {
            // Recording the digests before failing keeps any file placed earlier in this run
            // matched to its digest.
            recordDigests();
            return runFailure(*failure);
        }
        // Trending feed (left as it is when the manifest has none).
        if (manifest->trending) {
            if (auto failure = stage(*manifest->trending, Service::Resource::Trending, m_stored.activeTrendingHash,
                                     Service::ListKind::TrendingEntries, m_newTrending, changed)) {
                recordDigests();
                return runFailure(*failure);
            }
        }
        // X list: its failure never fails the run.
        bool xUpdated = false;
        if (manifest->xTrending) {
            bool replaced = false;
            if (auto failure = stage(*manifest->xTrending, Service::Resource::XTrending, m_stored.activeXTrendingHash,
                                     Service::ListKind::Skills, m_newX, replaced))
                printLine(QStringLiteral("[DataRefreshService] xTrending refresh failed: ") +
                          remote::withoutCredentials(*failure));
            xUpdated = replaced;
        } else if (readable(Service::Resource::XTrending) || m_stored.activeXTrendingHash) {
            Service::removeCachedData(Service::Resource::XTrending);
            m_newX.reset();
            xUpdated = true;
        }

        const bool updated = changed || xUpdated;
        recordDigests();
        // A fresh clock reading, taken only when something was placed or removed.
        if (updated) m_working.lastSuccessfulRefreshAt = Clock::nowSeconds();
        Service::saveMetadata(m_working);
        return updated ? Service::RefreshResult::Updated : Service::RefreshResult::Unchanged;
    }

private:
    // The first-run check: a data folder without a usable catalog (or trending
    // feed, when the application ships one) refreshes whatever the stamps say.
    bool throttleSkipped() const {
        // A forced run skips the throttle.
        if (m_force) return true;
        const Service::BootstrapState s = Service::bootstrapState(m_stored);
        // The throttle is skipped without a recorded skills digest or a readable skills file, and,
        // when the built-in manifest has trending, without a readable trending file or its digest.
        return !s.hasActiveSkillsHash || !s.hasCachedSkills ||
               (s.builtInManifestHasTrending && (!s.hasCachedTrending || !s.hasActiveTrendingHash));
    }

    bool throttled() const {
        const bool panel = m_trigger == Service::RefreshTrigger::PanelOpen;
        // A panel open uses its own stamp with a 60-second limit, other triggers use the manifest
        // check with 86400 seconds (one day), and both fall back to lastCheckedAt. For example, a
        // panel open 30 seconds after the last attempt is throttled, since 30 < 60.
        const std::optional<double> first = panel ? m_stored.lastPanelOpenAttemptAt : m_stored.lastManifestCheckAt;
        const std::optional<double> stamp = first ? first : m_stored.lastCheckedAt;
        if (!stamp) return false;
        const double limit = panel ? 60.0 : 86400.0;
        // A stamp in the future gives a negative age, which also throttles.
        return !(m_t0 - *stamp >= limit);
    }

    static bool readable(Service::Resource resource) { return dataFileReadable(resource); }

    // Keeps the file when it reads and its recorded digest is the entry's;
    // otherwise fetches, verifies and stores it. Gives the failure's description.
    std::optional<QString> stage(const Service::Asset& asset, Service::Resource resource,
                                 const std::optional<QString>& storedHash, Service::ListKind kind,
                                 std::optional<QString>& newHash, bool& changed) {
        // The download is skipped when the recorded digest equals the manifest's and the file is
        // readable.
        if (storedHash && *storedHash == asset.sha256 && readable(resource)) return std::nullopt;
        const Service::Download fetched = Service::fetchAndValidate(asset, kind, m_manifestUrl, m_cancel);
        if (fetched.failure) return fetched.failure->description();
        const QString name = Service::fileName(resource);
        // On a placement failure the staged file is dropped and the old data file stays.
        if (const auto error = fetched.file->placeAt(dataFilePath(name)))
            return QStringLiteral("Cannot write %1: %2").arg(name, *error);
        // The digest is taken only after placement, so it always describes the file on disk.
        newHash = asset.sha256;
        changed = true;
        return std::nullopt;
    }

    void recordDigests() {
        m_working.activeSkillsHash = m_newSkills;
        m_working.activeTrendingHash = m_newTrending;
        m_working.activeXTrendingHash = m_newX;
    }

    Service::RefreshResult runFailure(const QString& rawDescription) {
        // Addresses named in an error (the server's own included) never carry credentials.
        const QString description = remote::withoutCredentials(rawDescription);
        printLine(QStringLiteral("[DataRefreshService] Refresh failed: ") + description);
        usage::sendNow(QStringLiteral("error.refresh_failed"), {{QStringLiteral("error"), description}});
        Service::saveMetadata(m_working);
        return Service::RefreshResult::Skipped;
    }

    Service::RefreshTrigger m_trigger;
    bool m_force;
    CancelToken m_cancel;
    Service::Metadata m_stored;
    Service::Metadata m_working;
    double m_t0 = 0;
    QUrl m_manifestUrl;
    std::optional<QString> m_newSkills, m_newTrending, m_newX;
};

}  // namespace

DataRefreshService::RefreshResult DataRefreshService::runRefresh(RefreshTrigger trigger, bool force,
                                                                 const CancelToken& cancel) {
    // An escaping exception is printed and reported as Skipped; that path sends no usage event and
    // saves no further metadata.
    try {
        return RefreshRun(trigger, force, cancel).run();
    } catch (const std::exception& e) {
        printLine(QStringLiteral("[DataRefreshService] Refresh failed: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        printLine(QStringLiteral("[DataRefreshService] Refresh failed: unexpected error"));
    }
    return RefreshResult::Skipped;
}

}  // namespace velmora
