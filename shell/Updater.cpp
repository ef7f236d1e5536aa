/*
 * Fetches a JSON release feed on the blocking pool, decodes it and compares its version with the
 * running one. It then reports through two signals and, for user-initiated checks, a driver
 * callback. m_checking allows one fetch at a time: a silent request during one is dropped, while a
 * user request sets m_userWaiting so the fetch already under way answers the user too. finishCheck
 * clears both flags.
 */
#include "Updater.h"

#include "Async.h"
#include "HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace velmora {

namespace {

// Size and time limits given to each feed request: 256 KiB and 15 s.
constexpr qint64 kMaxFeedBytes = 256 * 1024;
constexpr int kFeedTimeoutMs = 15000;

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // Needs a valid URL with a host and an http or https scheme. A file: address or a bare path
    // yields false.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

std::optional<QList<int>> versionNumbers(const QString& text) {
    // Takes leading spaces, one optional v, then the dotted digits only. "v1.4.0-beta" gives [1,
    // 4, 0]; "beta" gives none.
    static const QRegularExpression pattern(QStringLiteral("^\\s*[vV]?(\\d+(?:\\.\\d+)*)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    QList<int> numbers;
    for (const QString& part : match.captured(1).split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = part.toInt(&ok);
        // toInt fails on a part beyond int, so "99999999999.1" yields none.
        if (!ok) return std::nullopt;  // too large
        numbers.append(n);
    }
    return numbers;
}

}  // namespace

Updater::Updater(QString feedAddress, QString currentVersion, QObject* parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_userDriver(&showUpdateCheckOutcome) {
    // An unusable address leaves m_feed empty, which makes every silent check a no-op and every
    // user check report NotConfigured.
    const QUrl feed(feedAddress.trimmed(), QUrl::StrictMode);
    if (isWebAddress(feed)) m_feed = feed;
}

Expected<ReleaseInfo> Updater::decodeFeed(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) return Expected<ReleaseInfo>::failure(QStringLiteral("The release feed is not JSON: ") + error.errorString());
    if (!document.isObject()) return Expected<ReleaseInfo>::failure(QStringLiteral("The release feed is not a JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    // The version must parse here, so in finishCheck only the running version can fail to compare.
    if (!version.isString() || !versionNumbers(version.toString()))
        return Expected<ReleaseInfo>::failure(QStringLiteral("The release feed has no usable \"version\""));
    ReleaseInfo release;
    release.version = version.toString().trimmed();
    const QUrl page(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    // Any other address is dropped, leaving releaseUrl empty.
    if (isWebAddress(page)) release.releaseUrl = page;
    release.notes = object.value(QStringLiteral("notes")).toString();
    return release;
}

std::optional<int> Updater::compareVersions(const QString& a, const QString& b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    if (!left || !right) return std::nullopt;
    // Missing trailing parts count as 0, so "1.4" equals "1.4.0". "1.10" against "1.9" compares 10
    // with 9 and returns 1.
    const qsizetype n = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < n; ++i) {
        const int x = i < left->size() ? left->at(i) : 0;
        const int y = i < right->size() ? right->at(i) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool Updater::canCheckForUpdates() const { return !m_feed.isEmpty() && !m_checking; }

bool Updater::sessionInProgress() const { return m_checking; }

void Updater::setUserDriver(UserDriver driver) { m_userDriver = std::move(driver); }

void Updater::checkForUpdateInformation() {
    if (m_feed.isEmpty() || m_checking) return;
    startCheck();
}

void Updater::checkForUpdates() {
    if (m_feed.isEmpty()) {
        if (m_userDriver) m_userDriver(UserCheckOutcome{UserCheckOutcome::Kind::NotConfigured, {}, {}});
        return;
    }
    m_userWaiting = true;
    // A silent check already running is not restarted: its finishCheck sees m_userWaiting and
    // answers the user.
    if (!m_checking) startCheck();
}

void Updater::startCheck() {
    m_checking = true;
    // The lambda gets its own copy of the address and does not read the member.
    const QUrl feed = m_feed;
    auto future = async::runBlocking([feed]() -> Expected<ReleaseInfo> {
        http::Request request;
        request.url = feed;
        request.timeoutMs = kFeedTimeoutMs;
        request.maxBytes = kMaxFeedBytes;
        const http::Response response = http::get(request);
        if (!response.completed()) return Expected<ReleaseInfo>::failure(response.error);
        if (!response.isSuccess())
            return Expected<ReleaseInfo>::failure(QStringLiteral("The release feed answered with status %1").arg(response.status));
        return decodeFeed(response.body);
    });
    // With this as the context, the outcome is handed to finishCheck.
    async::onResult(future, this, [this](const Expected<ReleaseInfo>& outcome) { finishCheck(outcome); });
}

void Updater::finishCheck(const Expected<ReleaseInfo>& outcome) {
    // Cleared before any signal goes out, so slots see that a new check may start.
    m_checking = false;
    UserCheckOutcome user;
    if (!outcome) {
        user = {UserCheckOutcome::Kind::Failed, {}, outcome.error()};
        Q_EMIT didNotFindUpdate(outcome.error());
    } else {
        const auto order = compareVersions(m_currentVersion, outcome.value().version);
        // Only a strictly newer feed version counts. Running 1.4.0 against a feed offering 1.3
        // gives 1, which is UpToDate.
        if (order && *order < 0) {
            user = {UserCheckOutcome::Kind::UpdateAvailable, outcome.value(), {}};
            Q_EMIT didFindValidUpdate(outcome.value());
        } else if (order) {
            user = {UserCheckOutcome::Kind::UpToDate, {}, {}};
            Q_EMIT didNotFindUpdate(QString());
        } else {
            const QString error = QStringLiteral("The running version \"%1\" cannot be compared").arg(m_currentVersion);
            user = {UserCheckOutcome::Kind::Failed, {}, error};
            Q_EMIT didNotFindUpdate(error);
        }
    }
    if (m_userWaiting) {
        // Cleared before calling the driver, so each user request gets exactly one answer.
        m_userWaiting = false;
        if (m_userDriver) m_userDriver(user);
    }
}

}  // namespace velmora
