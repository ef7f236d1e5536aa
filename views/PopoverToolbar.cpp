/*
 * Builds the panel's toolbar and search field and keeps both in step with a shared ContentView.
 * Each view's constructor creates its widgets, connects them to the state's change signals and
 * calls refresh() once, so the first frame already matches the state. User actions write straight
 * back to the state: the sort menu, Exit, the tabs and the line edit, while Update only posts a
 * notification. SearchFieldView mirrors keyboard focus in both directions: the event filter
 * reports the field's focus to the state, and applyFocus() gives focus to the field when the state
 * asks for it.
 */
#include "PopoverToolbar.h"

#include "ContentView.h"
#include "Icons.h"
#include "Notifications.h"
#include "PanelControls.h"
#include "Settings.h"
#include "Text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>

namespace velmora::views {

namespace {

// Shared look for the toolbar's small chips: a 9-point system font and 7/4 padding, with the
// caller choosing symbol, colour, fill, corner radius and symbol size.
ChipButton::Look smallLook(const QString& symbol, Foreground foreground, bool filled, qreal radius, int symbolSize) {
    ChipButton::Look look;
    look.symbol = symbol;
    look.symbolSize = symbolSize;
    look.font = Style::systemFont(9);
    look.foreground = foreground;
    look.filled = filled;
    look.cornerRadius = radius;
    look.padding = QMargins(7, 4, 7, 4);
    return look;
}

}  // namespace

// ---------------------------------------------------------------------------
// Toolbar

QString ToolbarView::sortTitle(SortKey key) {
    switch (key) {
    case SortKey::Trending: return QStringLiteral("Trending");
    case SortKey::Stars: return QStringLiteral("Stars");
    case SortKey::LastUpdated: return QStringLiteral("Recently Updated");
    case SortKey::FirstSeen: return QStringLiteral("Recently Added");
    case SortKey::Name: return QStringLiteral("Name");
    }
    // Reached only for a value outside the listed keys; an empty title results.
    return {};
}

QString ToolbarView::sortSymbol(SortKey key) {
    switch (key) {
    case SortKey::Trending: return QStringLiteral("triangle");
    case SortKey::Stars: return QStringLiteral("star");
    case SortKey::LastUpdated: return QStringLiteral("clock.arrow.circlepath");
    case SortKey::FirstSeen: return QStringLiteral("sparkles");
    case SortKey::Name: return QStringLiteral("textformat");
    }
    // Same fallback as sortTitle: an unlisted key gets no symbol.
    return {};
}

QString ToolbarView::tabSymbol(Source source) {
    // Installed gets "person"; every other source, including Trending and Twitter, gets "globe".
    return source == Source::Installed ? QStringLiteral("person") : QStringLiteral("globe");
}

ToolbarView::ToolbarView(ContentView* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 14, 10, 6);
    row->setSpacing(8);

    m_sortButton = new ChipButton(this);
    m_sortButton->setObjectName(QStringLiteral("sortMenu"));
    // Starts with no symbol; the refresh() at the end of the constructor sets the current key's
    // symbol.
    ChipButton::Look sortLook = smallLook({}, Foreground::Secondary, false, 0, 9);
    sortLook.padding = QMargins(2, 4, 2, 4);
    m_sortButton->setLook(sortLook);
    // The menu is rebuilt on every click, so the check mark always reflects the sort key at that
    // moment; WA_DeleteOnClose frees it after each use.
    connect(m_sortButton, &QAbstractButton::clicked, this, [this]() {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("sortMenuItems"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (SortKey key : allSortKeys()) {
            QAction* action = menu->addAction(symbolIcon(sortSymbol(key), 14, Style::foreground(Foreground::Primary)),
                                              sortTitle(key));
            action->setCheckable(true);
            action->setChecked(key == m_state->sortKey());
            connect(action, &QAction::triggered, this, [this, key]() { chooseSortKey(key); });
        }
        // Opens under the button, aligned with its left edge.
        menu->popup(m_sortButton->mapToGlobal(QPoint(0, m_sortButton->height())));
    });
    row->addWidget(m_sortButton);

    m_exitButton = new ChipButton(this);
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->setText(QStringLiteral("Exit"));
    m_exitButton->setLook(smallLook(QStringLiteral("arrow.left"), Foreground::Secondary, true, -1, 9));
    m_exitButton->setToolTip(QStringLiteral("Back"));
    connect(m_exitButton, &QAbstractButton::clicked, this, [this]() {
        // The reset, the detail visibility change and the focus request are all made while this
        // one UpdateScope is held.
        ContentView::UpdateScope scope(*m_state);
        m_state->resetToDefaultOpenState();
        m_state->postDetailVisibility(false);
        m_state->setSearchFocused(true);
    });
    row->addWidget(m_exitButton);

    row->addStretch(1);

    m_updateButton = new ChipButton(this);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setText(QStringLiteral("Update"));
    m_updateButton->setLook(smallLook({}, Foreground::Primary, false, 0, 9));
    m_updateButton->setToolTip(QStringLiteral("Install Update"));
    connect(m_updateButton, &QAbstractButton::clicked, this,
            []() { NotificationCenter::defaultCenter().post(notifications::checkForUpdates); });
    row->addWidget(m_updateButton);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(2);
    tabs->setContentsMargins(0, 0, 0, 0);
    // m_tabs is filled in toolbarSources() order, and refresh() relies on this by pairing
    // m_tabs[i] with toolbarSources()[i].
    for (Source source : ContentView::toolbarSources()) {
        auto* tab = new ChipButton(this);
        tab->setObjectName(QStringLiteral("tab") + toText(source));
        tab->setAccessibleName(toText(source));
        connect(tab, &QAbstractButton::clicked, this, [this, source]() { m_state->setSource(source); });
        tabs->addWidget(tab);
        m_tabs.append(tab);
    }
    row->addLayout(tabs);

    // Only these four signals change what refresh() shows; query changes do not reach the toolbar.
    for (auto signal : {&ContentView::cachedResultsChanged, &ContentView::sourceChanged, &ContentView::sortKeyChanged,
                        &ContentView::updateAvailableChanged}) {
        connect(m_state, signal, this, &ToolbarView::refresh);
    }
    refresh();
}

void ToolbarView::chooseSortKey(SortKey key) { m_state->setSortKey(key); }

void ToolbarView::refresh() {
    const SortKey key = m_state->sortKey();
    ChipButton::Look sortLook = m_sortButton->look();
    // setLook is called only when the symbol actually changes, so a refresh with the same key
    // leaves the button as it is.
    if (sortLook.symbol != sortSymbol(key)) {
        sortLook.symbol = sortSymbol(key);
        m_sortButton->setLook(sortLook);
    }
    m_sortButton->setToolTip(QStringLiteral("Sort: ") + sortTitle(key));
    // The sort button hides while there are no cached results, for example before the first load.
    m_sortButton->setVisible(!m_state->cachedResults().isEmpty());
    const Source source = m_state->source();
    // Exit shows only on the Trending and Twitter lists; on Installed and Available it stays
    // hidden.
    m_exitButton->setVisible(source == Source::Trending || source == Source::Twitter);
    m_updateButton->setVisible(m_state->updateAvailable());
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        const bool current = ContentView::toolbarSources()[i] == source;
        const ChipButton::Look look = smallLook(tabSymbol(ContentView::toolbarSources()[i]),
                                                current ? Foreground::Primary : Foreground::Tertiary, current, 6, 11);
        // Only these three fields are compared, because smallLook's other inputs (radius 6, size
        // 11, font, padding) are the same on every call.
        if (m_tabs[i]->look().filled != look.filled || m_tabs[i]->look().symbol != look.symbol ||
            m_tabs[i]->look().foreground != look.foreground)
            m_tabs[i]->setLook(look);
        m_tabs[i]->setChecked(current);
    }
}

// ---------------------------------------------------------------------------
// Search field

QString SearchFieldView::placeholder(Source source, const QString& trendingDirectoryName) {
    switch (source) {
    case Source::Installed: return QStringLiteral("Search your device...");
    case Source::Available: return QStringLiteral("Search for skills on Github...");
    case Source::Trending:
        // The directory name comes from the current Settings and is lowercased: a name of "Hub"
        // gives a prompt ending "on hub...".
        return QStringLiteral("Seach trending skills on ") + text::lowered(trendingDirectoryName) +
               QStringLiteral("...");
    case Source::Twitter: return QStringLiteral("Search skills trending on X...");
    }
    // Fallback for a source outside the switch: no placeholder.
    return {};
}

SearchFieldView::SearchFieldView(ContentView* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("searchField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 10, 12);
    row->setSpacing(6);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchText"));
    m_field->setFrame(false);
    m_field->setFont(Style::systemFont(12));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    // The filter below turns the field's own focus changes into searchFocused updates.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);

    m_clear = new ChipButton(this);
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    ChipButton::Look look;
    look.symbol = QStringLiteral("xmark.circle.fill");
    look.symbolSize = 10;
    look.foreground = Foreground::Tertiary;
    look.frame = QSize(25, 20);
    m_clear->setLook(look);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    connect(m_clear, &QAbstractButton::clicked, this, &SearchFieldView::clearSearch);
    row->addWidget(m_clear);
    // Focusing this widget hands focus to the line edit.
    setFocusProxy(m_field);

    // textEdited fires only for user edits, not for setText, so refresh() writing the query back
    // into the field cannot loop back here.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text != m_state->query()) m_state->setQuery(text);
    });
    connect(m_state, &ContentView::queryChanged, this, &SearchFieldView::refresh);
    connect(m_state, &ContentView::sourceChanged, this, &SearchFieldView::refresh);
    connect(m_state, &ContentView::searchFocusedChanged, this, &SearchFieldView::applyFocus);
    refresh();
}

void SearchFieldView::refresh() {
    // Setting the text only when it differs keeps the cursor and undo history intact while the
    // user types, since the field already holds the value it just sent.
    if (m_field->text() != m_state->query()) m_field->setText(m_state->query());
    const QString prompt = placeholder(m_state->source(), Settings::current().trendingDirectoryName);
    if (m_field->placeholderText() != prompt) m_field->setPlaceholderText(prompt);
    // Colours are taken from Style on every refresh, not once at construction.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, Style::foreground(Foreground::Primary));
    palette.setColor(QPalette::PlaceholderText, Style::foreground(Foreground::Tertiary));
    m_field->setPalette(palette);
    // The clear button exists only while there is something to clear.
    m_clear->setVisible(!m_state->query().isEmpty());
}

void SearchFieldView::clearSearch() {
    // All five changes are made under one UpdateScope; the debounced query is cleared directly
    // along with the typed query before refreshResults(true) runs.
    ContentView::UpdateScope scope(*m_state);
    m_state->setSelectedCreatorHandle(std::nullopt);
    m_state->setQuery(QString());
    m_state->setDebouncedQuery(QString());
    m_state->refreshResults(true);
    m_state->setSearchFocused(true);
}

void SearchFieldView::applyFocus() {
    // Focus only flows one way here: a false searchFocused never takes focus away from the field.
    if (m_state->searchFocused() && !m_field->hasFocus()) m_field->setFocus(Qt::OtherFocusReason);
}

bool SearchFieldView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field) {
        // Each guard writes the flag only when it differs, so a focus change that the state itself
        // requested does not set the same value again.
        if (event->type() == QEvent::FocusIn && !m_state->searchFocused()) m_state->setSearchFocused(true);
        if (event->type() == QEvent::FocusOut && m_state->searchFocused()) m_state->setSearchFocused(false);
    }
    // The event still goes on to the field, so its normal focus handling is unchanged.
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora::views
