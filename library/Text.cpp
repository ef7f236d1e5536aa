#include "Text.h"

#include <QCollator>
#include <QLocale>

namespace velmora::text {

bool isBlank(QStringView s) {
    for (QChar c : s) {
        if (!c.isSpace()) return false;
    }
    return true;
}

QString trimmed(const QString& s) {
    // QString::trimmed() removes exactly the characters for which QChar::isSpace()
    // holds, which is the Unicode white-space set including line ends.
    return s.trimmed();
}

bool isAscii(QStringView s) {
    for (QChar c : s) {
        if (c.unicode() >= 0x80) return false;
    }
    return true;
}

QString canonical(const QString& s) {
    if (isAscii(s)) return s;
    return s.normalized(QString::NormalizationForm_C);
}

bool canonicalEquals(const QString& a, const QString& b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return canonical(a) == canonical(b);
}

static int compareCodePoints(QStringView a, QStringView b) {
    // UTF-16 code unit order differs from code point order only when surrogates
    // meet code units above them (U+E000..U+FFFF), so walk by code point.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = a[i].unicode(), cb = b[j].unicode();
        if (QChar::isHighSurrogate(ca) && i + 1 < a.size() && QChar::isLowSurrogate(a[i + 1].unicode())) {
            ca = QChar::surrogateToUcs4(a[i], a[i + 1]);
            ++i;
        }
        if (QChar::isHighSurrogate(cb) && j + 1 < b.size() && QChar::isLowSurrogate(b[j + 1].unicode())) {
            cb = QChar::surrogateToUcs4(b[j], b[j + 1]);
            ++j;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int codePointCompare(const QString& a, const QString& b) {
    if (isAscii(a) && isAscii(b)) {
        int c = QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return compareCodePoints(canonical(a), canonical(b));
}

QString lowered(const QString& s) {
    // QString::toLower() applies the Unicode default case mapping and does not
    // depend on the locale.
    return s.toLower();
}

int localeCompare(const QString& a, const QString& b) {
    // One collator per thread, made anew when the default locale changes.
    thread_local QLocale locale;
    thread_local QCollator collator{locale};
    if (QLocale() != locale) {
        locale = QLocale();
        collator = QCollator(locale);
    }
    int c = collator.compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace velmora::text
