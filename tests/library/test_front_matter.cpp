/*
 * Checks the YAML front-matter reader. resolvePlain types one untagged plain scalar. extractYaml
 * cuts out the text between the opening dashes and the closing dashes. parse reads a fenced text
 * into a QVariantMap, or returns nothing when it refuses the text. loadDocument does the same for
 * YAML without fences. The tables compare the type id before the value, so a number of the wrong
 * kind fails even where QVariant would call the values equal. The rejection cases cover syntax,
 * documents that are not mappings, bad aliases and merges, and the limits from maxDepth and
 * maxDirectiveLines.
 */
#include "FrontMatter.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

// Used in failure messages to show the type name next to the text. An invalid QVariant has no
// typeName, hence the fallback.
QString describe(const QVariant& v) {
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"), v.toString());
}

// Gives a QVariant holding a QDateTime, the same type resolvePlain returns for timestamps.
QVariant utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

}  // namespace

TEST(FrontMatterTyping, PlainScalarsFollowYaml11ImplicitTypes) {
    // A null is a QVariant holding nullptr, whose type id is Nullptr, not an invalid QVariant.
    const QVariant null = QVariant::fromValue(nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* scalar;
        QVariant expected;
    };
    const Case cases[] = {
        // null
        {"", null}, {"~", null}, {"null", null}, {"Null", null}, {"NULL", null}, {"nULL", "nULL"},
        // bool: three spellings of six words, nothing else
        {"true", true}, {"True", true}, {"TRUE", true}, {"yes", true}, {"Yes", true}, {"YES", true},
        {"on", true}, {"On", true}, {"ON", true}, {"false", false}, {"False", false}, {"FALSE", false},
        {"no", false}, {"No", false}, {"NO", false}, {"off", false}, {"Off", false}, {"OFF", false},
        {"y", "y"}, {"n", "n"}, {"tRUE", "tRUE"},
        // int in every base, signs and underscores
        {"0", qlonglong(0)}, {"-17", qlonglong(-17)}, {"+12", qlonglong(12)}, {"1_000", qlonglong(1000)},
        {"0b1010", qlonglong(10)}, {"-0b11", qlonglong(-3)}, {"017", qlonglong(15)}, {"0o17", "0o17"},
        {"0x1F", qlonglong(31)}, {"0xff_ff", qlonglong(65535)}, {"190:20:30", qlonglong(685230)},
        {"-1:30", qlonglong(-90)}, {"9223372036854775807", qlonglong(9223372036854775807LL)},
        {"-9223372036854775808", QVariant(qlonglong(std::numeric_limits<qint64>::min()))},
        {"99999999999999999999", 1e20}, {"08", "08"}, {"0x", "0x"}, {"0b2", "0b2"}, {"1:60", "1:60"},
        // float
        {"1.5", 1.5}, {"-2.5e+3", -2500.0}, {"1.", 1.0}, {".5", 0.5}, {"1_000.5", 1000.5},
        {"190:20:30.15", 685230.15}, {".inf", inf}, {"-.Inf", -inf}, {"+.INF", inf},
        {"1e5", "1e5"}, {".", "."}, {"1.2.3", "1.2.3"}, {"-.nan", "-.nan"},
        // timestamp
        {"2024-01-01", utc("2024-01-01T00:00:00Z")},
        {"2001-12-14t21:59:43.10-05:00", utc("2001-12-15T02:59:43.100Z")},
        {"2001-12-14 21:59:43.10 -5", utc("2001-12-15T02:59:43.100Z")},
        {"2001-12-15 2:59:43.10", utc("2001-12-15T02:59:43.100Z")},
        {"2001-12-15T02:59:43Z", utc("2001-12-15T02:59:43Z")},
        {"2024-1-1", "2024-1-1"}, {"2024-02-30", "2024-02-30"}, {"2024-01-01 25:00:00", "2024-01-01 25:00:00"},
        // merge and value stay text outside a mapping key
        {"<<", "<<"}, {"=", "="},
        // text
        {"hello", "hello"}, {"12abc", "12abc"}, {"1 2", "1 2"},
    };
    for (const Case& c : cases) {
        const QString scalar = QString::fromUtf8(c.scalar);
        const QVariant actual = frontmatter::resolvePlain(scalar);
        // 340: Plain scalars resolve by YAML 1.1 rules, traced case by case. 017 is octal, giving
        // 15, while 0o17 stays text, and 08 is text because 8 is not an octal digit. 190:20:30 is
        // base 60: 190*3600 + 20*60 + 30 = 685230, and -1:30 is -(60+30) = -90. 1:60 stays text
        // because a base-60 part after the first must be below 60. 99999999999999999999 overflows
        // qint64, so it becomes the double 1e20. 1e5 stays text because a float needs a dot. -.nan
        // stays text because nan takes no sign.
        const QVariant& expected = c.expected;
        // The type is checked first because QVariant may compare numbers of different types by
        // value, for example a qlonglong 1000 against 1000.0.
        ASSERT_EQ(actual.typeId(), expected.typeId()) << c.scalar << " -> " << describe(actual).toStdString();
        EXPECT_EQ(actual, expected) << c.scalar << " -> " << describe(actual).toStdString();
    }
    // NaN never equals itself, so it is checked with isnan, and the .nan spelling is checked by
    // type alone.
    EXPECT_TRUE(std::isnan(frontmatter::resolvePlain(QStringLiteral(".NaN")).toDouble()));
    EXPECT_EQ(frontmatter::resolvePlain(QStringLiteral(".nan")).typeId(), QMetaType::Double);
}

// The text must start with "---" at its first character. The result runs from just after those
// three dashes to just before the line feed ahead of the first later line that starts with "---",
// so "----" also closes. Under CRLF the closing \r stays in the result. A close at the very end of
// the text is enough.
TEST(FrontMatterFence, BlockRunsFromOpeningDashesToFirstLineStartingWithDashes) {
    struct Case {
        const char* text;
        std::optional<QString> yaml;
    };
    const Case cases[] = {
        {"---\nname: a\n---\nbody", QStringLiteral("\nname: a")},
        {"--- \nname: a\n----\n", QStringLiteral(" \nname: a")},  // rest of the opening line; four dashes close
        {"---\r\nname: a\r\n---\r\n", QStringLiteral("\r\nname: a\r")},
        {"---\nname: a\n---", QStringLiteral("\nname: a")},
        {"\n---\nname: a\n---\n", std::nullopt},  // something before the opening dashes
        {" ---\nname: a\n---\n", std::nullopt},
        {"---\nname: a\n", std::nullopt},  // no closing line
        {"--\nname: a\n---\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(frontmatter::extractYaml(QString::fromUtf8(c.text)), c.yaml) << c.text;
}

// Quoted scalars stay text. Literal and folded blocks keep a single final line feed. !!str forces
// text, and !!int reads a quoted "12" as an integer. An !!int value that is not an integer falls
// back to text instead of rejecting the file. The non-specific ! makes 12 text. An empty value is
// null, and with a repeated key the last value wins.
TEST(FrontMatterDocument, QuotedBlockAndTaggedScalarsAndCollections) {
    const auto map = frontmatter::parse(QStringLiteral(
        "---\n"
        "single: '123'\n"
        "double: \"true\"\n"
        "literal: |\n  two\n  lines\n"
        "folded: >\n  one\n  line\n"
        "tagged_str: !!str 123\n"
        "tagged_int: !!int \"12\"\n"
        "tagged_bad_int: !!int twelve\n"
        "nonspecific: ! 12\n"
        "list: [a, 1, ~]\n"
        "nested: {k: yes}\n"
        "empty:\n"
        "dup: first\n"
        "dup: second\n"
        "---\n"));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value("single"), QVariant(QStringLiteral("123")));
    EXPECT_EQ(map->value("double"), QVariant(QStringLiteral("true")));
    EXPECT_EQ(map->value("literal"), QVariant(QStringLiteral("two\nlines\n")));
    EXPECT_EQ(map->value("folded"), QVariant(QStringLiteral("one line\n")));
    EXPECT_EQ(map->value("tagged_str"), QVariant(QStringLiteral("123")));
    EXPECT_EQ(map->value("tagged_int"), QVariant(qlonglong(12)));
    EXPECT_EQ(map->value("tagged_bad_int"), QVariant(QStringLiteral("twelve")));
    EXPECT_EQ(map->value("nonspecific"), QVariant(QStringLiteral("12")));
    EXPECT_EQ(map->value("list"),
              QVariant(QVariantList{QStringLiteral("a"), qlonglong(1), QVariant::fromValue(nullptr)}));
    EXPECT_EQ(map->value("nested"), QVariant(QVariantMap{{QStringLiteral("k"), true}}));
    ASSERT_TRUE(map->contains("empty"));
    EXPECT_EQ(map->value("empty").typeId(), QMetaType::Nullptr);
    EXPECT_EQ(map->value("dup"), QVariant(QStringLiteral("second")));
}

// A key written in the mapping beats a merged one. In a list of merges the earlier map wins, so b
// is 2 from base rather than 20, and the explicit c: 3 beats other's 30.
TEST(FrontMatterDocument, MergeKeysAndAliases) {
    const auto map = frontmatter::parse(QStringLiteral(
        "---\n"
        "base: &base {a: 1, b: 2}\n"
        "other: &other {b: 20, c: 30}\n"
        "one:\n  <<: *base\n  a: 10\n"
        "many:\n  c: 3\n  <<: [*base, *other]\n"
        "quoted:\n  '<<': *base\n"
        "alias_name: &n hello\n"
        "copy: *n\n"
        "---\n"));
    ASSERT_TRUE(map);
    const QVariantMap one = map->value("one").toMap();
    EXPECT_EQ(one, (QVariantMap{{"a", qlonglong(10)}, {"b", qlonglong(2)}}));  // explicit keys win
    const QVariantMap many = map->value("many").toMap();
    EXPECT_EQ(many, (QVariantMap{{"a", qlonglong(1)}, {"b", qlonglong(2)}, {"c", qlonglong(3)}}));  // earlier wins
    EXPECT_TRUE(map->value("quoted").toMap().contains("<<"));  // a quoted << is an ordinary key
    EXPECT_EQ(map->value("copy"), QVariant(QStringLiteral("hello")));
}

// The list key and the map key are dropped, while 123 is kept under the text key "123". Size 2
// shows nothing else was kept.
TEST(FrontMatterDocument, KeysThatAreNotTextAreLeftOutWithoutLosingTheRest) {
    const auto map = frontmatter::parse(QStringLiteral(
        "---\n"
        "? [a, b]\n: list key\n"
        "{x: 1}: map key\n"
        "123: number key\n"
        "name: kept\n"
        "---\n"));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value("name"), QVariant(QStringLiteral("kept")));
    EXPECT_EQ(map->value("123"), QVariant(QStringLiteral("number key")));
    EXPECT_EQ(map->size(), 2);
}

TEST(FrontMatterDocument, RejectedDocuments) {
    QString deep = QStringLiteral("a: ");
    // Five levels beyond maxDepth() of nested flow sequences, so the nesting limit alone causes
    // the refusal.
    for (int i = 0; i < frontmatter::maxDepth() + 5; ++i) deep += QLatin1Char('[');
    for (int i = 0; i < frontmatter::maxDepth() + 5; ++i) deep += QLatin1Char(']');

    // Each level refers to the previous one nine times: 9^9 nodes when expanded.
    QString laughs = QStringLiteral("l0: &l0 [x, x, x, x, x, x, x, x, x]\n");
    for (int i = 1; i <= 9; ++i) {
        laughs += QStringLiteral("l%1: &l%1 [").arg(i);
        // Nine aliases to the level below, with ", " after every one but the last.
        for (int j = 0; j < 9; ++j) laughs += QStringLiteral("*l%1%2").arg(i - 1).arg(j < 8 ? ", " : "");
        laughs += QStringLiteral("]\n");
    }

    // Directives need a document start after them, which only line breaks
    // other than a line feed let through the fence.
    QString directives;
    // The index runs from 0 to maxDirectiveLines() inclusive, one line past the limit. Each %TAG
    // handle is distinct, so only the count can cause the refusal.
    for (int i = 0; i <= frontmatter::maxDirectiveLines(); ++i) directives += QStringLiteral("%TAG !t%1! tag:x,2000:\r").arg(i);
    directives += QStringLiteral("--- \rname: a\r");

    const QString documents[] = {
        QStringLiteral("name: [unclosed\n"),        // syntax error
        QStringLiteral(""),                         // empty
        QStringLiteral("# only a comment\n"),       // no document
        QStringLiteral("just a scalar\n"),          // not a mapping
        QStringLiteral("- a\n- b\n"),               // a list
        QStringLiteral("a: *missing\n"),            // undefined alias
        QStringLiteral("a: &x [*x]\n"),             // alias to itself
        QStringLiteral("a: {<<: 5}\n"),             // merge of a scalar
        QStringLiteral("a: {<<: [{b: 1}, 2]}\n"),   // merge of a list holding a scalar
        deep,
        laughs,
        directives,                                 // too many directive lines
    };
    // Each body is wrapped in fences so it goes through parse exactly as a real file would.
    for (const QString& yaml : documents)
        EXPECT_FALSE(frontmatter::parse(QStringLiteral("---\n") + yaml + QStringLiteral("\n---\n")))
            << yaml.left(80).toStdString();

    // loadDocument takes YAML without fences. A second document after a --- line is refused, while
    // a ... end marker is allowed.
    EXPECT_FALSE(frontmatter::loadDocument(QStringLiteral("a: 1\n---\nb: 2\n")));  // two documents
    EXPECT_TRUE(frontmatter::loadDocument(QStringLiteral("a: 1\n...\n")));

    // Nesting within the limit and a modest alias fan-out still load.
    QString nested = QStringLiteral("a: ");
    for (int i = 0; i < 100; ++i) nested += QLatin1Char('[');
    for (int i = 0; i < 100; ++i) nested += QLatin1Char(']');
    EXPECT_TRUE(frontmatter::loadDocument(nested));
    EXPECT_TRUE(frontmatter::loadDocument(QStringLiteral("a: &a [1, 2]\nb: [*a, *a, *a]\n")));
    // Two directive lines, separated by \r, followed by a document start still load.
    EXPECT_TRUE(frontmatter::parse(QStringLiteral("---\n%YAML 1.1\r%TAG !t! tag:x,2000:\r--- \rname: a\n---\n")));
}
