/*
 * Builds the centred placeholders shown in place of a list: EmptyStateView when there is nothing
 * to show and ErrorStateView for an error text. Each is a vertical stack between two stretches,
 * holding a large symbol and a message. The empty view chooses its message by whether the base
 * list itself is empty, which gives one message per source, or whether only the search left
 * nothing. Only for an empty base list does it add a hint whose backquoted parts are set in the
 * monospaced font. The error view limits its text to kMaximumLines centred lines and keeps the
 * text in its tooltip.
 */
#include "EmptyStateViews.h"

#include "LineLimitedText.h"
#include "RowParts.h"
#include "Style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

// Large title symbols are drawn at the large title's size.
constexpr int kSymbolSize = 26;
// The platform's default padding beside the error text.
constexpr int kDefaultPadding = 16;

// Only the top stretch is added here; each caller adds the bottom one after its widgets, so the
// content sits vertically centred.
QVBoxLayout* centredStack(QWidget* widget) {
    auto* stack = new QVBoxLayout(widget);
    stack->setSpacing(8);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addStretch(1);
    return stack;
}

}  // namespace

QString EmptyStateView::message(Source source, bool baseListEmpty) {
    // A non-empty base list means the search filtered everything out, whatever the source.
    if (!baseListEmpty) return QStringLiteral("No matches");
    switch (source) {
    case Source::Installed: return QStringLiteral("No skills installed");
    case Source::Available: return QStringLiteral("No skills indexed yet");
    case Source::Trending: return QStringLiteral("No trending skills indexed yet");
    case Source::Twitter: return QStringLiteral("No X-trending skills indexed yet");
    }
    // This is reached only for a value outside the four cases, and gives an empty string.
    return {};
}

QString EmptyStateView::hint(Source source) {
    switch (source) {
    case Source::Installed: return QStringLiteral("Install a skill via `git clone \u2026 ~/.claude/skills/\u2026`");
    case Source::Available: return QStringLiteral("Run `npm run scrape` in `index/`, then rebuild.");
    case Source::Trending: return QStringLiteral("Run `npm run scrape:trending` in `index/`, then rebuild.");
    case Source::Twitter: return QStringLiteral("Run `npm run collect:x-skill-tweets`, then merge tweet metadata.");
    }
    return {};
}

QString EmptyStateView::hintRichText(Source source) {
    // Splitting on backquotes puts the quoted parts at odd indices. "Run `npm run scrape` in
    // `index/`, then rebuild." gives five parts, and parts 1 and 3 are set in the monospaced font.
    const QStringList parts = hint(source).split(QLatin1Char('`'));
    // The family name is escaped because it goes inside a style attribute.
    const QString family = Style::monospacedFont(10).family().toHtmlEscaped();
    QString html;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Every part is escaped, so characters such as < or & in a hint show literally.
        const QString escaped = parts.at(i).toHtmlEscaped();
        // Odd parts lie between backquotes.
        if (i % 2 == 1) html += QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(family, escaped);
        else html += escaped;
    }
    return html;
}

QString EmptyStateView::symbolName(Source source) {
    return source == Source::Installed ? QStringLiteral("tray") : QStringLiteral("magnifyingglass");
}

EmptyStateView::EmptyStateView(Source source, bool baseListEmpty, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyState"));
    QVBoxLayout* stack = centredStack(this);
    auto* symbol = new SymbolView(symbolName(source), kSymbolSize, Tint::foreground(Foreground::Secondary), this);
    symbol->setObjectName(QStringLiteral("symbol"));
    stack->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* text = new LineLimitedText(message(source, baseListEmpty), this);
    text->setObjectName(QStringLiteral("message"));
    text->setFont(Style::font(TextStyle::Callout));
    text->setTint(Tint::foreground(Foreground::Secondary));
    stack->addWidget(text, 0, Qt::AlignHCenter);

    // The hint and its palette connection exist only when the base list is empty; otherwise m_hint
    // stays null.
    if (baseListEmpty) {
        m_hint = new QLabel(this);
        m_hint->setObjectName(QStringLiteral("hint"));
        m_hint->setTextFormat(Qt::RichText);
        // The rich text is for display only: no selection and no link opening.
        m_hint->setTextInteractionFlags(Qt::NoTextInteraction);
        m_hint->setOpenExternalLinks(false);
        m_hint->setAlignment(Qt::AlignHCenter);
        m_hint->setWordWrap(true);
        m_hint->setFont(Style::font(TextStyle::Caption));
        m_hint->setText(hintRichText(source));
        // The accessible name is the plain hint with its backquotes, not the HTML.
        m_hint->setAccessibleName(hint(source));
        stack->addWidget(m_hint);
        // The colour is applied now and again on each Style change, so the hint follows the
        // current theme.
        applyPalette();
        connect(&Style::instance(), &Style::changed, this, &EmptyStateView::applyPalette);
    }
    stack->addStretch(1);
}

void EmptyStateView::applyPalette() {
    // Without a hint there is nothing to recolour.
    if (!m_hint) return;
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::WindowText, Style::foreground(Foreground::Tertiary));
    m_hint->setPalette(palette);
}

ErrorStateView::ErrorStateView(const QString& errorText, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("errorState"));
    QVBoxLayout* stack = centredStack(this);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), kSymbolSize,
                                  Tint::systemColor(SystemColor::Red), this);
    symbol->setObjectName(QStringLiteral("symbol"));
    stack->addWidget(symbol, 0, Qt::AlignHCenter);

    // The shown text goes through withoutControlCharacters, while the tooltip is built from the
    // raw text by statusToolTip.
    auto* text = new LineLimitedText(withoutControlCharacters(errorText), this);
    text->setObjectName(QStringLiteral("errorText"));
    text->setFont(Style::font(TextStyle::Callout));
    text->setTint(Tint::foreground(Foreground::Primary));
    text->setMaximumLines(kMaximumLines);
    text->setFillsWidth(true);
    text->setTextAlignment(Qt::AlignHCenter);
    text->setToolTip(statusToolTip(errorText));
    // The accessible name uses only the first kToolTipCharacters characters.
    text->setAccessibleName(withoutControlCharacters(errorText.left(kToolTipCharacters)));
    // The stack has no margins, so this wrapper supplies the side padding around the error text.
    auto* padded = new QWidget(this);
    auto* row = new QVBoxLayout(padded);
    row->setContentsMargins(kDefaultPadding, 0, kDefaultPadding, 0);
    row->addWidget(text);
    stack->addWidget(padded);
    stack->addStretch(1);
}

}  // namespace velmora::views
