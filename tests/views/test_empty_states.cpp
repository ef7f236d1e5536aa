// The empty and error views: message, symbol and hint for every source and
// base-list case, the hint's code parts in the monospaced font, and the error
// text shown literally in red's company.

#include "EmptyStateViews.h"

#include "LineLimitedText.h"
#include "RowParts.h"
#include "Style.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

using namespace velmora;
using namespace velmora::views;
using velmora::views::testing::child;

namespace {

// Each row builds a fresh view at 400 by 300 and finds its message, symbol and hint children by
// object name, so each row's result stands apart from the previous rows.
TEST(EmptyStatesTest, EveryVariant) {
    const struct {
        Source source;
        bool baseEmpty;
        const char* message;
        const char* symbol;
        // Backquotes mark the parts of a hint that must appear in the monospaced font; the loop
        // below strips them for the plain-text check and splits on them for the font check.
        const char* hint;  // null: no hint
    } cases[] = {
        {Source::Available, false, "No matches", "magnifyingglass", nullptr},
        {Source::Trending, false, "No matches", "magnifyingglass", nullptr},
        {Source::Twitter, false, "No matches", "magnifyingglass", nullptr},
        {Source::Installed, false, "No matches", "tray", nullptr},
        {Source::Installed, true, "No skills installed", "tray",
         "Install a skill via `git clone \u2026 ~/.claude/skills/\u2026`"},
        {Source::Available, true, "No skills indexed yet", "magnifyingglass",
         "Run `npm run scrape` in `index/`, then rebuild."},
        {Source::Trending, true, "No trending skills indexed yet", "magnifyingglass",
         "Run `npm run scrape:trending` in `index/`, then rebuild."},
        {Source::Twitter, true, "No X-trending skills indexed yet", "magnifyingglass",
         "Run `npm run collect:x-skill-tweets`, then merge tweet metadata."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EmptyStateView view(c.source, c.baseEmpty);
        view.resize(400, 300);
        view.show();
        auto* message = child<LineLimitedText>(&view, "message");
        EXPECT_EQ(message->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(message->font(), Style::font(TextStyle::Callout));
        EXPECT_EQ(message->tint(), Tint::foreground(Foreground::Secondary));
        auto* symbol = child<SymbolView>(&view, "symbol");
        EXPECT_EQ(symbol->symbolName(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(symbol->tint(), Tint::foreground(Foreground::Secondary));
        auto* hint = child<QLabel>(&view, "hint");
        // The hint label must exist exactly when the row has a hint; being an ASSERT, a mismatch
        // ends the whole test, so the remaining rows go unchecked.
        ASSERT_EQ(hint != nullptr, c.hint != nullptr);
        if (!hint) continue;
        // The raw hint comes from the static hint(source), since the label's own text is rich text
        // rather than the backquoted form.
        EXPECT_EQ(EmptyStateView::hint(c.source), QString::fromUtf8(c.hint));
        EXPECT_EQ(hint->font(), Style::font(TextStyle::Caption));
        EXPECT_EQ(hint->palette().color(QPalette::WindowText), Style::foreground(Foreground::Tertiary));
        // The shown text is the hint without its backquotes; the quoted parts
        // are in the monospaced family, the rest is not.
        QTextDocument doc;
        // Loading the label's text into a document exposes its plain text and the character format
        // of each fragment.
        doc.setHtml(hint->text());
        QString plain = QString::fromUtf8(c.hint);
        plain.remove(QLatin1Char('`'));
        EXPECT_EQ(doc.toPlainText(), plain);
        // Splitting on backquotes puts the code parts at odd indices: "Run `npm run scrape` in
        // `index/`, then rebuild." gives five pieces, with indices 1 and 3 being code.
        const QStringList parts = QString::fromUtf8(c.hint).split(QLatin1Char('`'));
        const QString mono = Style::monospacedFont(10).family();
        int codeFragments = 0;
        // Only the first block's fragments are walked, as every hint is a single line.
        for (QTextBlock::iterator it = doc.begin().begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const bool code = fragment.charFormat().fontFamilies().toStringList().contains(mono);
            codeFragments += code;
            // A fragment equal to a piece must be monospaced exactly when that piece's index is
            // odd; a fragment matching no piece must not be monospaced.
            const qsizetype index = parts.indexOf(fragment.text());
            if (index >= 0) { EXPECT_EQ(code, index % 2 == 1) << fragment.text().toStdString(); }
            else EXPECT_FALSE(code) << fragment.text().toStdString();
        }
        // Five pieces give 5 / 2 = 2 code parts, so exactly two monospaced fragments are required.
        EXPECT_EQ(codeFragments, parts.size() / 2);
    }
}

TEST(EmptyStatesTest, ErrorView) {
    // The text mixes HTML tags, an ampersand and ANSI colour escapes; the visible line must keep
    // the tags literal and drop only the escape sequences.
    ErrorStateView view(QStringLiteral("<b>broken</b> & \x1b[31mbad\x1b[0m"));
    view.resize(400, 300);
    view.show();
    auto* symbol = child<SymbolView>(&view, "symbol");
    EXPECT_EQ(symbol->symbolName(), QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(symbol->tint(), Tint::systemColor(SystemColor::Red));
    auto* text = child<LineLimitedText>(&view, "errorText");
    EXPECT_EQ(text->visibleLines(), QStringList{QStringLiteral("<b>broken</b> & bad")});
    EXPECT_EQ(text->font(), Style::font(TextStyle::Callout));
    // The tooltip holds the text escaped as HTML, so the tag shows up as entities.
    EXPECT_TRUE(text->toolTip().contains(QStringLiteral("&lt;b&gt;broken")));
    // Centred between the view's edges with padding on both sides.
    const QRect inView(text->mapTo(&view, QPoint(0, 0)), text->size());
    // QRect::right is inclusive, so equal margins mean left == 400 - right - 1: for example, a
    // left of 20 and a width of 360 give a right of 379, and 400 - 379 - 1 = 20.
    EXPECT_EQ(inView.left(), 400 - inView.right() - 1);
    EXPECT_GT(inView.left(), 0);

    QString huge;
    // With 100000 lines, the view must cap the visible lines at kMaximumLines and keep its height
    // hint below 400.
    for (int i = 0; i < 100000; ++i) huge += QStringLiteral("line %1\n").arg(i);
    ErrorStateView big(huge);
    big.resize(400, 300);
    auto* bigText = child<LineLimitedText>(&big, "errorText");
    EXPECT_EQ(bigText->visibleLines().size(), ErrorStateView::kMaximumLines);
    EXPECT_LT(big.sizeHint().height(), 400);
}

}  // namespace
