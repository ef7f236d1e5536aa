// The .git/config remote reader and credential stripping. Invariants: no user
// name, password or token survives, neither of the addresses written into a
// configuration around the fuzzer's text, nor in any "scheme://" address of
// what the reader returns; the displayed address has no query or fragment.
// git's own syntax is read from the same bytes, and every remote it gives is
// taken apart as the installed test does, with the same invariants.

#include "FuzzSupport.h"
#include "GitConfig.h"
#include "InstalledSkillsScanner.h"
#include "RemoteAddress.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>

namespace {

using namespace velmora;

const QString kUser = QStringLiteral("fuzzuser");
const QString kPassword = QStringLiteral("fuzzpassword");
const QString kToken = QStringLiteral("fuzztoken");

// Host and path characters that keep the short form "user@host:path" an
// address (git reads a host with "/" or ":" in it as a local path).
QString hostText(FuzzedDataProvider& input) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789.-_";
    QString host = QStringLiteral("github.com");
    const size_t extra = input.ConsumeIntegralInRange<size_t>(0, 12);
    for (size_t i = 0; i < extra; ++i) host.prepend(QLatin1Char(alphabet[input.ConsumeIntegralInRange<size_t>(0, 38)]));
    return host;
}

// The fuzzer's own text, without the secrets, so that any trace of them in a
// result comes from the address.
QString someText(FuzzedDataProvider& input, size_t maxLength) {
    QString text = QString::fromUtf8(input.ConsumeRandomLengthString(maxLength));
    while (text.contains(kUser) || text.contains(kPassword) || text.contains(kToken))
        text.remove(kUser).remove(kPassword).remove(kToken);
    return text;
}

// Each "scheme://" address's authority (up to the first "/", "?", "#" or white
// space) carries no user part.
void checkAuthorities(const QString& text) {
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1String("://"), at)) >= 0) {
        at += 3;
        qsizetype end = at;
        while (end < text.size() && !QStringLiteral("/?#").contains(text[end]) && !text[end].isSpace()) ++end;
        VELMORA_FUZZ_CHECK(!text.mid(at, end - at).contains(QLatin1Char('@')), text);
    }
}

void checkNoSecret(const QString& text) {
    VELMORA_FUZZ_CHECK(!text.contains(kPassword) && !text.contains(kToken), text);
    VELMORA_FUZZ_CHECK(!text.contains(kUser + QLatin1Char('@')) && !text.contains(kUser + QLatin1Char(':')), text);
}

void checkDisplayedAddress(const QString& address) {
    checkNoSecret(address);
    checkAuthorities(address);
    VELMORA_FUZZ_CHECK(!address.contains(QLatin1Char('?')) && !address.contains(QLatin1Char('#')), address);
}

// Each remote git's syntax reads, taken apart: no user part, query or fragment.
void checkGitSyntax(const QByteArray& config) {
    const std::optional<QStringList> urls = gitconfig::parseRemoteUrls(config, gitconfig::Syntax::Git);
    if (!urls) return;
    for (const QString& url : *urls) {
        if (const std::optional<remote::Address> address = remote::splitAddress(url)) {
            const QString text = address->text();
            VELMORA_FUZZ_CHECK(!address->authority.contains(QLatin1Char('@')), text);
            VELMORA_FUZZ_CHECK(!text.contains(QLatin1Char('?')) && !text.contains(QLatin1Char('#')), text);
        }
        checkDisplayedAddress(InstalledSkillsScanner::addressFromRemote(url));
    }
}

QString resolveFromConfig(const QByteArray& config) {
    static const QString folder = fuzz::privateEnvironment() + QStringLiteral("/skill");
    static const bool made = QDir().mkpath(folder + QStringLiteral("/.git"));
    (void)made;
    QFile file(folder + QStringLiteral("/.git/config"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(config);
    file.close();
    return InstalledSkillsScanner::resolveGithubUrl(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateEnvironment();
    FuzzedDataProvider input(data, size);

    // An address with credentials in one of its forms, inside the fuzzer's text.
    const QString before = someText(input, 64);
    const QString scheme = someText(input, 16);
    const QString host = hostText(input);
    const QString path = someText(input, 64);
    const QString after = someText(input, 64);
    QString address;
    const QString name = someText(input, 16);  // a query parameter's or a fragment's text
    const int form = input.ConsumeIntegralInRange<int>(0, 8);
    switch (form) {
    case 0: address = scheme + QStringLiteral("://") + kUser + QLatin1Char(':') + kPassword + QLatin1Char('@') + host + QLatin1Char('/') + path; break;
    case 1: address = scheme + QStringLiteral("://") + kUser + QLatin1Char('@') + host + QLatin1Char('/') + path; break;
    case 2: address = kUser + QLatin1Char(':') + kPassword + QLatin1Char('@') + host + QLatin1Char(':') + path; break;
    case 3: address = kUser + QLatin1Char('@') + host + QLatin1Char(':') + path; break;
    case 4: address = scheme + QStringLiteral("://") + host + QStringLiteral("/x?access_token=") + kToken; break;
    // Any parameter name, encoded or not, and the fragment.
    case 5: address = scheme + QStringLiteral("://") + host + QLatin1Char('/') + path + QLatin1Char('?') + name + QLatin1Char('=') + kToken; break;
    case 6: address = scheme + QStringLiteral("://") + host + QLatin1Char('/') + path + QLatin1Char('#') + name + kToken; break;
    // A user part whose "@" is percent-encoded: the password reads as the port.
    case 7: address = scheme + QStringLiteral("://") + kUser + QLatin1Char(':') + kPassword + QStringLiteral("%40") + host + QLatin1Char('/') + path; break;
    default: address = kUser + QLatin1Char(':') + kPassword + QStringLiteral("%40") + host + QLatin1Char(':') + path; break;
    }
    // The short form is an address only as a word of its own. The stripping
    // of free text (git's messages) knows the first five forms.
    if (form <= 4) {
        const QString line = before + QLatin1Char(' ') + address + QLatin1Char(' ') + after;
        checkNoSecret(remote::withoutCredentials(line));
    }

    const QByteArray structured = (QStringLiteral("[remote \"origin\"]\n\turl = ") + address + QLatin1Char('\n')).toUtf8();
    checkDisplayedAddress(resolveFromConfig(structured));
    checkDisplayedAddress(InstalledSkillsScanner::addressFromRemote(address));
    checkGitSyntax(structured);

    // The rest of the input as a whole configuration file.
    const QByteArray raw = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());
    const QString fromRaw = resolveFromConfig(raw);
    checkAuthorities(fromRaw);
    VELMORA_FUZZ_CHECK(!fromRaw.contains(QLatin1Char('?')) && !fromRaw.contains(QLatin1Char('#')), fromRaw);
    checkGitSyntax(raw);
    return 0;
}
