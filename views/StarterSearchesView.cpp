/*
 * Builds the Discover start page inside a scroll area whose scroll bars are hidden. For each
 * starter group it adds a titled section with two equal, top-aligned columns of buttons, and each
 * button asks the ContentView to run the starter search with its title. Next comes a Trending
 * section with two buttons that call the ContentView's two trending-list actions. Last is the
 * share row, which is a child of the content widget but sits in no layout. An empty, fixed-height
 * slot holds its place in the stack, and an event filter on that slot moves the row to the slot's
 * geometry, 12 higher, whenever the slot moves, resizes or shows.
 */
#include "StarterSearchesView.h"

#include "ContentView.h"
#include "PanelControls.h"
#include "PlainText.h"
#include "Settings.h"
#include "ShareButton.h"
#include "UsageSignals.h"

#include <QEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

// Plain text format shows a title exactly as given, even if it contains markup characters.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Style::systemFont(10, QFont::DemiBold));
    setForeground(label, Foreground::Tertiary);
    label->setObjectName(QStringLiteral("sectionTitle"));
    return label;
}

// Each column gets its own widget with stretch 1, so both columns of a row share the width
// equally. This holds even when the right column has no buttons: a group of two searches still
// leaves the left column only half the width.
QVBoxLayout* column(QWidget* parent, QHBoxLayout* row) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("starterColumn"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->setAlignment(Qt::AlignTop);
    row->addWidget(holder, 1, Qt::AlignTop);
    return layout;
}

// Two equal columns, aligned to the top, 8 apart.
QHBoxLayout* twoColumnRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignTop);
    return row;
}

// Keeps the share row over its slot in the stack, 12 points higher.
class ShareRowPlacer : public QObject {
public:
    // Parented to the slot, so the placer is deleted along with it.
    ShareRowPlacer(QWidget* slot, QWidget* row) : QObject(slot), m_slot(slot), m_row(row) {}

protected:
    // Returning false lets the slot still handle these events. The slot and the row are both
    // children of the content widget, so their geometries share coordinates: a slot at (18, 300,
    // 400×30) puts the row at (18, 288, 400×30).
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_row->setGeometry(m_slot->geometry().translated(0, -12));
        return false;
    }

private:
    QWidget* m_slot;
    QWidget* m_row;
};

}  // namespace

StarterSearchesView::StarterSearchesView(ContentView* state, QWidget* parent)
    : StarterSearchesView(state, ContentView::starterSearchGroups(), parent) {}

// m_state is dereferenced during build (for the share text) and again on every button click, so it
// must be valid from construction for as long as the buttons exist.
StarterSearchesView::StarterSearchesView(ContentView* state, const QList<StarterSearchGroup>& groups, QWidget* parent)
    : QScrollArea(parent), m_state(state) {
    setObjectName(QStringLiteral("starterSearchesView"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // a click in it leaves the focus in the search field
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    build(groups);
}

std::pair<QList<StarterSearch>, QList<StarterSearch>> StarterSearchesView::columns(
    const QList<StarterSearch>& searches) {
    // mid returns fewer items when the list is short. Five searches give three on the left and two
    // on the right. Two searches give both on the left and an empty right. Eight searches give
    // three and three, and the last two are dropped.
    return {searches.mid(0, 3), searches.size() > 3 ? searches.mid(3, 3) : QList<StarterSearch>()};
}

// Read only once, when build creates the button, so a later settings change does not retitle it.
QString StarterSearchesView::trendingDirectoryName() { return Settings::current().trendingDirectoryName; }

void StarterSearchesView::build(const QList<StarterSearchGroup>& groups) {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("starterSearchesContent"));
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(26);
    stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    // Returns the holder, which becomes the parent of the buttons, and the still-empty row that
    // the columns are added to.
    auto section = [&](const QString& title, const QString& name) {
        auto* holder = new QWidget(content);
        holder->setObjectName(name);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(sectionTitle(title, holder));
        auto* row = twoColumnRow();
        layout->addLayout(row);
        stack->addWidget(holder);
        return std::make_pair(holder, row);
    };

    for (const StarterSearchGroup& group : groups) {
        auto [holder, row] = section(group.title, QStringLiteral("starterGroup"));
        holder->setProperty("groupTitle", group.title);
        const auto [left, right] = columns(group.searches);
        // Loops over pointers so the lists are not copied. Each pass adds one column, so every
        // group gets exactly two columns.
        for (const QList<StarterSearch>* searches : {&left, &right}) {
            QVBoxLayout* col = column(holder, row);
            for (const StarterSearch& search : *searches) {
                auto* button = new StarterButton(search.title, search.symbol, holder);
                button->setObjectName(QStringLiteral("starterSearchButton"));
                // The title is captured by value because `search` is gone by click time. Passing
                // `this` as the context drops the connection when the view is destroyed.
                const QString title = search.title;
                connect(button, &QAbstractButton::clicked, this,
                        [this, title]() { m_state->runStarterSearch(title); });
                col->addWidget(button);
            }
        }
    }

    // Trending: the X list first, then the directory's list.
    {
        auto [holder, row] = section(QStringLiteral("Trending"), QStringLiteral("trendingSection"));
        struct Entry {
            QString title;
            QString symbol;
            std::function<void()> action;
        };
        // Order here sets the column: the X list goes left and the directory's list goes right.
        const Entry entries[] = {
            {QStringLiteral("Twitter / X"), QStringLiteral("chart.line.uptrend.xyaxis"),
             [this]() { m_state->showTwitterSkills(); }},
            {trendingDirectoryName(), QStringLiteral("triangle"), [this]() { m_state->showTrendingSkills(); }},
        };
        for (const Entry& entry : entries) {
            QVBoxLayout* col = column(holder, row);
            auto* button = new StarterButton(entry.title, entry.symbol, holder);
            button->setObjectName(QStringLiteral("trendingButton"));
            // For example: "Show Twitter / X trending skills".
            setPlainToolTip(button, QStringLiteral("Show ") + entry.title + QStringLiteral(" trending skills"));
            connect(button, &QAbstractButton::clicked, this, entry.action);
            col->addWidget(button);
        }
    }

    // The share row, 9 points in from both sides, drawn 12 points above the
    // place that the stack keeps for it.
    {
        // The slot is the only part of the share row the stack knows about. The holder sits in no
        // layout, so only ShareRowPlacer positions it.
        auto* slot = new QWidget(content);
        slot->setObjectName(QStringLiteral("shareSlot"));
        auto* holder = new QWidget(content);
        holder->setObjectName(QStringLiteral("shareRow"));
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(9, 0, 9, 0);
        ShareButtonConfig config;
        config.title = QStringLiteral("Send to a friend");
        config.systemImage = QStringLiteral("square.and.arrow.up");
        // The share text is fetched once, when the view is built.
        config.item = m_state->friendShareText();
        config.style = ShareButtonConfig::Style::Plain;
        config.help = QStringLiteral("Share velmora");
        config.onShareStarted = []() {
            usage::sendNow(QStringLiteral("app.share_started"),
                           {{QStringLiteral("share_location"), QStringLiteral("discover_default")}});
        };
        auto* share = new ShareButton(config, holder);
        share->setObjectName(QStringLiteral("friendShareButton"));
        row->addWidget(share);
        row->addStretch(1);
        // The slot takes the row's preferred height, so the stack reserves exactly that height.
        // With a stack spacing of 26 and the 12-point lift, the row appears 14 below the Trending
        // section.
        slot->setFixedHeight(holder->sizeHint().height());
        stack->addWidget(slot);
        // Installed after the slot joins the stack, so the first Show or Resize event places the
        // row.
        slot->installEventFilter(new ShareRowPlacer(slot, holder));
    }

    // Called last, once the content is complete. The scroll area takes ownership of the content
    // widget.
    setWidget(content);
}

}  // namespace velmora::views
