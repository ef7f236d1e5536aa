#pragma once

// The update layer: reads a JSON release feed (the "release feed" setting),
// compares its version with the running one and reports whether a newer release
// exists. It never downloads or runs anything; the user-initiated check shows
// the outcome with a link to the release page.
//
// Release feed (UTF-8 JSON object, at most 256 KiB):
//   {"version": "1.4.0", "url": "https://example.org/releases/1.4.0", "notes": "..."}
// "version" is required (dotted numbers, an optional leading "v"; anything after
// the numbers, such as "-beta", is ignored); "url" is the release page and is
// kept only when it is an http or https address; "notes" is optional.
//
// With no feed configured the updater may not check: canCheckForUpdates() is
// false and the user-initiated check says so.

#include "Expected.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora {

struct ReleaseInfo {
    QString version;
    QUrl releaseUrl;  // empty when the feed gave no usable page address
    QString notes;
    bool operator==(const ReleaseInfo&) const = default;
};

class Updater : public QObject {
    Q_OBJECT

public:
    // What the user-initiated check ends with.
    struct UserCheckOutcome {
        enum class Kind { UpdateAvailable, UpToDate, Failed, NotConfigured };
        Kind kind = Kind::NotConfigured;
        ReleaseInfo release;  // UpdateAvailable
        QString error;        // Failed
    };
    using UserDriver = std::function<void(const UserCheckOutcome&)>;

    Updater(QString feedAddress, QString currentVersion, QObject* parent = nullptr);

    static Expected<ReleaseInfo> decodeFeed(const QByteArray& bytes);
    // Compares dotted version texts: negative, zero or positive; none when either
    // does not start with a number.
    static std::optional<int> compareVersions(const QString& a, const QString& b);

    // Whether a check may run now: a usable feed is configured and no check is
    // under way.
    virtual bool canCheckForUpdates() const;
    // Whether a check is under way.
    virtual bool sessionInProgress() const;
    // The silent request: the outcome arrives as didFindValidUpdate or
    // didNotFindUpdate. Ignored while a check is under way.
    virtual void checkForUpdateInformation();
    // The user-initiated check: the outcome also goes to the user driver.
    virtual void checkForUpdates();

    // Replaces how the user-initiated check shows its outcome (the default
    // shows a small dialog).
    void setUserDriver(UserDriver driver);

    QUrl feedUrl() const { return m_feed; }

Q_SIGNALS:
    void didFindValidUpdate(const velmora::ReleaseInfo& release);
    // `error` is empty when the feed was read and nothing newer is offered.
    void didNotFindUpdate(const QString& error);

private:
    void startCheck();
    void finishCheck(const Expected<ReleaseInfo>& outcome);

    QUrl m_feed;
    QString m_currentVersion;
    bool m_checking = false;
    bool m_userWaiting = false;
    UserDriver m_userDriver;
};

// The default user driver: a small non-modal dialog with a link to the release
// page (opened in the browser only for http and https addresses).
void showUpdateCheckOutcome(const Updater::UserCheckOutcome& outcome);

}  // namespace velmora
