#include "DetailPaneView.h"

#include "ContentView.h"
#include "DetailTexts.h"
#include "DetailWidgets.h"
#include "FlowLayout.h"
#include "Formatting.h"
#include "Icons.h"
#include "PanelControls.h"
#include "ReadmeWebView.h"
#include "SkillActionsView.h"
#include "SkillListView.h"
#include "Style.h"
#include "RowParts.h"
#include "XViews.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

const QEvent::Type kRefreshEvent = QEvent::Type(QEvent::registerEventType());

// The Close button's frame, and how far it reaches into the pane's padding.
constexpr int kCloseFrame = 24;
constexpr int kCloseOverhang = 10;

// The body text style of the description bullets and the tweet text.
QFont detailDescriptionFont() { return Style::font(TextStyle::Body); }

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

QColor originColor(const QString& origin) { return OriginCapsule::originTint(origin).resolve(); }

QWidget* bareWidget(QWidget* parent, const QString& objectName) {
    auto* w = new QWidget(parent);
    w->setObjectName(objectName);
    return w;
}

// A label of the statistics row: a symbol and a text, callout style, secondary.
QWidget* statisticLabel(const QString& symbol, const QString& text, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("statistic"));
    w->setProperty("symbolName", symbol);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QFont font = Style::font(TextStyle::Callout);
    const QColor color = Style::foreground(Foreground::Secondary);
    auto* icon = new QLabel(w);
    icon->setPixmap(cachedSymbolPixmap(symbol, QFontMetrics(font).height() - 2, color));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* label = plainTextLabel(text, font, color, w);
    label->setObjectName(QStringLiteral("statisticText"));
    layout->addWidget(label, 0, Qt::AlignVCenter);
    return w;
}

// The tweet card's background: a rounded rectangle filled and outlined with the
// quaternary style.
class TweetCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor quaternary = Style::foreground(Foreground::Quaternary);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(withAlpha(quaternary, 0.35));
        p.setPen(QPen(withAlpha(quaternary, 0.7), 1));
        p.drawRoundedRect(r, 10, 10);
    }
};

// The focus ring over the pane, drawn while its scroll area has the keyboard;
// it takes no clicks.
class FocusRingOverlay : public QWidget {
public:
    explicit FocusRingOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("detailFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Style::drawFocusRing(painter, rect());
    }
};

// A label whose text can be selected with the mouse and that grows vertically to
// hold all of its text.
QLabel* selectableText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = plainTextLabel(text, font, color, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Selected with the mouse, copied through the pane: the keyboard stays in
    // the search field.
    label->setFocusPolicy(Qt::NoFocus);
    label->setCursor(Qt::IBeamCursor);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);  // as word wrap set it
    label->setSizePolicy(policy);
    return label;
}

// Widgets added to a shown layout would appear only on a later turn of the
// event loop, after a layout pass that leaves them out: the column would
// shrink for a moment and clip the scroll position. Shown at once, they count
// in the next pass. Each child shown inside a shown container lays out all the
// layouts above it again (word-wrapped labels included), so they are shown
// while the container is hidden, which costs one pass when it shows again.
void showNewChildren(QWidget* container) {
    QList<QWidget*> fresh;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) fresh.append(w);
    }
    if (fresh.isEmpty()) return;
    const bool shown = !container->isHidden();
    if (shown) container->hide();
    for (QWidget* w : fresh) w->show();
    if (shown) container->show();
}

}  // namespace

DetailPaneView::DetailPaneView(ContentView* view, ReadmeWebView* readmeView, QWidget* parent)
    : QWidget(parent), m_view(view), m_readmeView(readmeView) {
    setObjectName(QStringLiteral("detailPane"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    // Placeholder: the sidebar symbol and "Select a skill", centred.
    m_placeholder = bareWidget(this, QStringLiteral("detailPlaceholder"));
    {
        auto* layout = new QVBoxLayout(m_placeholder);
        layout->setSpacing(8);
        layout->addStretch(1);
        auto* symbol = new QLabel(m_placeholder);
        symbol->setObjectName(QStringLiteral("detailPlaceholderSymbol"));
        symbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(symbol, 0, Qt::AlignHCenter);
        QLabel* text = plainTextLabel(QStringLiteral("Select a skill"), Style::font(TextStyle::Callout),
                                      Style::foreground(Foreground::Tertiary), m_placeholder);
        text->setObjectName(QStringLiteral("detailPlaceholderText"));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }
    m_stack->addWidget(m_placeholder);

    // The column inside a vertical scroll area with its indicators shown.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Reached by Tab to scroll with keys; a click in the pane leaves the
    // keyboard in the search field.
    m_scroll->setFocusPolicy(Qt::TabFocus);
    // The result list's slim indicator, laid over the right padding so that
    // the column (and the Close button) keep their place.
    m_scrollIndicator = new OverlayScrollIndicator(m_scroll);
    m_column = bareWidget(m_scroll, QStringLiteral("detailColumn"));
    m_column->setAutoFillBackground(false);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(20, 20, 20, 20);
    m_columnLayout->setSpacing(16);

    m_header = bareWidget(m_column, QStringLiteral("detailHeader"));
    // The Close button is made once: the header's rows change under it.
    auto* close = new RoundIconButton(QStringLiteral("arrow.left.to.line.compact"), 14, kCloseFrame, m_column);
    close->setObjectName(QStringLiteral("detailClose"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    m_close = close;
    connect(close, &QAbstractButton::clicked, m_view, [view = m_view] { view->setShowDetail(false); });
    m_tags = bareWidget(m_column, QStringLiteral("detailTags"));
    {
        auto* flow = new FlowLayout(m_tags);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
    }
    m_stats = bareWidget(m_column, QStringLiteral("detailStats"));
    m_caption = bareWidget(m_column, QStringLiteral("detailCaptionLine"));
    m_actions = new SkillActionsView(view, m_column);
    m_tweetCard = new TweetCard(m_column);
    m_tweetCard->setObjectName(QStringLiteral("detailTweetCard"));
    m_divider = new Divider(Qt::Horizontal, m_column);
    m_divider->setObjectName(QStringLiteral("detailDivider"));
    m_bullets = bareWidget(m_column, QStringLiteral("detailBullets"));
    {
        auto* bullets = new QVBoxLayout(m_bullets);
        bullets->setContentsMargins(0, 0, 0, 0);
        bullets->setSpacing(9);
    }
    m_readmeDivider = new Divider(Qt::Horizontal, m_column);
    m_readmeDivider->setObjectName(QStringLiteral("detailReadmeDivider"));
    m_spinner = new ActivitySpinner(m_column);
    m_spinner->setObjectName(QStringLiteral("detailReadmeSpinner"));
    m_readmeTitle = plainTextLabel(QStringLiteral("README"), Style::systemFont(10, QFont::DemiBold),
                                   Style::foreground(Foreground::Tertiary), m_column);
    m_readmeTitle->setObjectName(QStringLiteral("detailReadmeTitle"));

    for (QWidget* w : {m_header, m_tags, m_stats, m_caption, static_cast<QWidget*>(m_actions), m_tweetCard, m_divider,
                       m_bullets, m_readmeDivider})
        m_columnLayout->addWidget(w);
    m_columnLayout->addWidget(m_spinner, 0, Qt::AlignLeft);
    m_columnLayout->addWidget(m_readmeTitle, 0, Qt::AlignLeft);
    // The README section is as tall as the whole page; the web view inside it
    // covers only the part in sight (placeReadmeView).
    m_readmeSection = bareWidget(m_column, QStringLiteral("detailReadmeSection"));
    m_readmeSection->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_readmeSection->hide();
    m_columnLayout->addWidget(m_readmeSection);
    m_readmeSection->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &DetailPaneView::placeReadmeView);
    if (m_readmeView) {
        m_readmeView->setParent(m_readmeSection);
        m_readmeView->show();
        // The page reports its height; the section takes it.
        connect(m_readmeView, &ReadmeWebView::contentHeightChanged, m_view,
                [this](qreal height) { m_view->setReadmeHeight(height); });
        connect(m_readmeView, &ReadmeWebView::pageStateChanged, this, [this] { markDirty(Readme); });
        connect(m_readmeView, &ReadmeWebView::pressed, this, [this] { clearSelectionsBut(m_readmeView); });
    }
    // Space below the column when it is shorter than the pane.
    m_columnLayout->addStretch(1);
    m_header->installEventFilter(this);
    m_scroll->setWidget(m_column);
    m_stack->addWidget(m_scroll);
    m_focusRing = new FocusRingOverlay(this);
    m_scroll->installEventFilter(this);

    auto dirty = [this](unsigned what) { return [this, what] { markDirty(what); }; };
    connect(m_view, &ContentView::selectedSkillChanged, this, dirty(All));
    connect(m_view, &ContentView::sourceChanged, this, dirty(All));
    connect(m_view, &ContentView::displayedReadmeChanged, this, dirty(Readme));
    connect(m_view, &ContentView::isLoadingReadmeChanged, this, dirty(Readme));
    connect(m_view, &ContentView::readmeHeightChanged, this, dirty(ReadmeHeight));
    connect(m_view, &ContentView::claudeInstallStateChanged, this, dirty(Actions));
    connect(m_view, &ContentView::codexInstallStateChanged, this, dirty(Actions));
    connect(m_view, &ContentView::crossInstallStateChanged, this, dirty(Actions));
    connect(m_view, &ContentView::deleteErrorChanged, this, dirty(Actions));
    connect(m_view->store(), &SkillsStore::installedSkillInstallationsChanged, this, dirty(Actions));
    connect(&Style::instance(), &Style::changed, this, [this] {
        // The colours are taken when a section is built: all are built anew.
        m_sectionKeys = {};
        m_restyleBullets = true;
        markDirty(All);
    });

    refreshNow();
}

DetailPaneView::~DetailPaneView() {
    // The web view belongs to the panel, not to the pane.
    if (m_readmeView && m_readmeView->parent() == m_readmeSection) {
        m_readmeView->hide();
        m_readmeView->setParent(nullptr);
    }
}

void DetailPaneView::markDirty(unsigned what) {
    m_dirty |= what;
    if (m_refreshPosted) return;
    m_refreshPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kRefreshEvent), Qt::HighEventPriority);
}

bool DetailPaneView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched != m_readmeView) {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && (label->textInteractionFlags() & Qt::TextSelectableByMouse)) clearSelectionsBut(label);
    }
    const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    if (watched == m_header && moved) placeCloseButton();
    if (watched == m_scroll) {
        if (moved) m_focusRing->setGeometry(m_scroll->geometry());
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_focusRing->setGeometry(m_scroll->geometry());
            m_focusRing->setVisible(m_scroll->hasFocus());
            m_focusRing->raise();
        }
    }
    if ((watched == m_readmeSection && moved) || (watched == m_scroll->viewport() && event->type() == QEvent::Resize))
        placeReadmeView();
    return QWidget::eventFilter(watched, event);
}

void DetailPaneView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && copySelection()) return event->accept();
    QWidget::keyPressEvent(event);
}

QList<QLabel*> DetailPaneView::selectableTexts() const {
    QList<QLabel*> labels;
    for (QLabel* label : m_column->findChildren<QLabel*>())
        if (label->textInteractionFlags() & Qt::TextSelectableByMouse) labels.append(label);
    return labels;
}

void DetailPaneView::clearSelectionsBut(QObject* pressed) {
    if (m_readmeView && pressed != m_readmeView) m_readmeView->clearSelection();
    for (QLabel* label : selectableTexts())
        if (label != pressed && label->hasSelectedText()) label->setSelection(0, 0);
}

QString DetailPaneView::selectedText() const {
    if (m_stack->currentWidget() != m_scroll) return {};
    if (m_readmeView && m_readmeSection->isVisible() && !m_readmeWaitsForPaint) {
        const QString text = m_readmeView->selectedText();
        if (!text.isEmpty()) return text;
    }
    for (QLabel* label : selectableTexts())
        if (label->isVisible() && label->hasSelectedText()) return label->selectedText();
    return {};
}

bool DetailPaneView::copySelection() const {
    const QString text = selectedText();
    if (text.isEmpty()) return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

void DetailPaneView::placeReadmeView() {
    if (!m_readmeView || m_readmeView->parent() != m_readmeSection) return;
    if (m_readmeWaitsForPaint) {
        // Out of sight in the empty section, as wide as it will show. Its
        // height stays: a resize would only make the page before it draw
        // anew.
        if (m_readmeView->width() != m_readmeSection->width())
            m_readmeView->resize(m_readmeSection->width(), std::max(1, m_readmeView->height()));
        m_readmeView->setPageOffset(0);
        return;
    }
    // The part of the section in sight: the view covers it (or the whole
    // section when that is shorter than the pane), and the page moves by as
    // much as the view sits below the section's top.
    const int sectionHeight = m_readmeSection->height();
    const int viewHeight = std::clamp(m_scroll->viewport()->height(), 0, sectionHeight);
    const int sectionTop = m_readmeSection->mapTo(m_scroll->viewport(), QPoint(0, 0)).y();
    const int offset = std::clamp(-sectionTop, 0, sectionHeight - viewHeight);
    m_readmeView->setGeometry(0, offset, m_readmeSection->width(), viewHeight);
    m_readmeView->setPageOffset(offset);
}

void DetailPaneView::placeCloseButton() {
    if (!m_close) return;
    // At the header's right end, moved into the padding; vertically centred on
    // the name's first line (the header is aligned on the first baseline).
    auto* name = m_header->findChild<QLabel*>(QStringLiteral("detailName"));
    const int lineHeight = name ? QFontMetrics(name->font()).height() : kCloseFrame;
    const int top = m_header->y() + (name ? name->y() : 0) + (lineHeight - kCloseFrame) / 2;
    m_close->move(m_header->x() + m_header->width() + kCloseOverhang - kCloseFrame, top);
    m_close->raise();
}

bool DetailPaneView::event(QEvent* event) {
    if (event->type() == kRefreshEvent) {
        m_refreshPosted = false;
        refreshNow();
        return true;
    }
    return QWidget::event(event);
}

void DetailPaneView::refreshNow() {
    const unsigned dirty = m_dirty;
    m_dirty = 0;
    const std::optional<Skill>& skill = m_view->selectedSkill();
    if (!skill) {
        if (dirty & SkillSections) {
            auto* symbol = m_placeholder->findChild<QLabel*>(QStringLiteral("detailPlaceholderSymbol"));
            symbol->setPixmap(cachedSymbolPixmap(QStringLiteral("sidebar.right"), 26, Style::foreground(Foreground::Quaternary)));
            setTextColor(m_placeholder->findChild<QLabel*>(QStringLiteral("detailPlaceholderText")),
                         Style::foreground(Foreground::Tertiary));
        }
        m_stack->setCurrentWidget(m_placeholder);
        m_readmeSection->hide();
        m_shownId.reset();
        m_sectionKeys = {};
        return;
    }
    m_column->setUpdatesEnabled(false);
    if (dirty & SkillSections) {
        // Another skill starts at the top; the same one (a fresh copy of its
        // record after a refresh) keeps the reading position and rebuilds only
        // the sections whose inputs changed.
        const bool sameSkill = m_shownId == skill->id();
        if (!sameSkill) m_sectionKeys = {};
        rebuildSkillSections(*skill);
        if (!sameSkill) {
            m_shownId = skill->id();
            m_scroll->verticalScrollBar()->setValue(0);
        }
    }
    if (dirty & (SkillSections | Actions)) m_actions->refresh();
    if (dirty & (SkillSections | Readme)) rebuildReadme();
    if (dirty & (SkillSections | Readme | ReadmeHeight)) applyReadmeHeight();
    // A press in one selectable text clears the selection in the others.
    if (dirty & (SkillSections | Actions))
        for (QLabel* label : selectableTexts()) label->installEventFilter(this);
    m_column->setUpdatesEnabled(true);
    m_stack->setCurrentWidget(m_scroll);
}

void DetailPaneView::clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

void DetailPaneView::rebuildSkillSections(const Skill& skill) {
    const Source source = m_view->source();
    const QString sourceText = toText(source);
    std::optional<QString> subtitle;
    if (source == Source::Available) subtitle = skill.discoverAttributionText();
    if (!subtitle && !skill.authorHandle().isEmpty()) subtitle = QStringLiteral("by @") + skill.authorHandle();
    const QString authorLabel = TwitterSkillContextView::authorLabel(skill);
    const QString none = QStringLiteral("\u0001");  // stands for an absent value in the keys
    auto number = [&none](const std::optional<qint64>& n) { return n ? QString::number(*n) : none; };

    // Each section is rebuilt only when what it shows differs from what it
    // was built from.
    SectionKeys keys;
    keys.header = {skill.name(), skill.githubUrl(), subtitle.value_or(none)};
    keys.tags = skill.tags();
    keys.stats = {sourceText, QString::number(skill.stars()), skill.lastUpdated(), number(skill.installs()),
                  number(skill.trendingRank()), skill.trendingSource().value_or(none), number(skill.tweetLikes()),
                  number(skill.tweetViews()), skill.tweetUrl().value_or(none), authorLabel,
                  skill.origin().value_or(none)};
    keys.tweet = {sourceText, skill.tweetText().value_or(none), skill.tweetUrl().value_or(none), authorLabel};
    keys.bullets = {skill.description()};
    const SectionKeys built = m_sectionKeys;
    m_sectionKeys = keys;

    // 1. Header: name (a link only for an http(s) address) and subtitle; Close.
    if (!built.header || *built.header != keys.header) {
        rebuildHeader(skill, subtitle);
        showNewChildren(m_header);
    }
    // 2. Tags, in a flow layout.
    if (!built.tags || *built.tags != keys.tags) {
        rebuildTags(skill);
        showNewChildren(m_tags);
    }
    // 3. Statistics by source, and the caption line below them.
    if (!built.stats || *built.stats != keys.stats) {
        rebuildStats(skill, source);
        showNewChildren(m_stats);
        showNewChildren(m_caption);
    }
    // 5. Tweet card: X list only, with a tweet text.
    if (!built.tweet || *built.tweet != keys.tweet) {
        rebuildTweetCard(skill, source);
        showNewChildren(m_tweetCard);
    }
    // 7. Description bullets, selectable.
    if (!built.bullets || *built.bullets != keys.bullets) {
        rebuildBullets(skill);
        showNewChildren(m_bullets);
    }

    setTextColor(m_readmeTitle, Style::foreground(Foreground::Tertiary));
}

void DetailPaneView::rebuildHeader(const Skill& skill, const std::optional<QString>& subtitle) {
    delete m_header->layout();
    qDeleteAll(m_header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    {
        auto* row = new QHBoxLayout(m_header);
        // The Close button reaches 10 points into the pane's padding.
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(4);
        auto* name = new LinkText(skill.name(), skill.githubUrl(), m_header);
        name->setObjectName(QStringLiteral("detailName"));
        name->setFont(Style::systemFont(17, QFont::Bold));
        setTextColor(name, name->isLink() ? Style::color(SystemColor::Accent) : Style::foreground(Foreground::Primary));
        name->setWordWrap(true);
        titles->addWidget(name);
        if (subtitle) {
            QLabel* label = plainTextLabel(*subtitle, Style::font(TextStyle::Subheadline),
                                           Style::foreground(Foreground::Secondary), m_header);
            label->setObjectName(QStringLiteral("detailSubtitle"));
            label->setWordWrap(true);
            titles->addWidget(label);
        }
        row->addLayout(titles, 1);
        // Room for the Close button, which reaches 10 points into the pane's
        // padding and so is placed by hand (see placeCloseButton).
        row->addSpacing(kCloseFrame - kCloseOverhang);
        placeCloseButton();
    }
}

void DetailPaneView::rebuildTags(const Skill& skill) {
    clearLayout(m_tags->layout());
    const QStringList tags = skill.tags();
    for (const QString& tag : tags) {
        auto* chip = new CapsuleLabel(tag, Style::systemFont(9), Style::foreground(Foreground::Secondary),
                                      withAlpha(Style::foreground(Foreground::Quaternary), 0.5), 5, 2, m_tags);
        chip->setObjectName(QStringLiteral("detailTag"));
        m_tags->layout()->addWidget(chip);
    }
    m_tags->setVisible(!tags.isEmpty());
}

void DetailPaneView::rebuildStats(const Skill& skill, Source source) {
    delete m_stats->layout();
    qDeleteAll(m_stats->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete m_caption->layout();
    qDeleteAll(m_caption->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* stats = new QHBoxLayout(m_stats);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(16);
    auto* captionLayout = new QHBoxLayout(m_caption);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    QWidget* caption = nullptr;
    switch (source) {
    case Source::Available:
        stats->addWidget(statisticLabel(QStringLiteral("star"), compactCount(skill.stars()), m_stats));
        stats->addWidget(statisticLabel(QStringLiteral("clock"), detailDateText(skill.lastUpdated()), m_stats));
        break;
    case Source::Trending:
        stats->addWidget(statisticLabel(QStringLiteral("triangle.fill"), compactCount(skill.installs().value_or(0)),
                                        m_stats));
        if (skill.trendingRank())
            stats->addWidget(statisticLabel(QStringLiteral("number"),
                                            QStringLiteral("#") + QString::number(*skill.trendingRank()), m_stats));
        if (skill.trendingSource())
            caption = plainTextLabel(QStringLiteral("Trending on ") + *skill.trendingSource(),
                                     Style::font(TextStyle::Caption), Style::foreground(Foreground::Tertiary),
                                     m_caption);
        break;
    case Source::Twitter: {
        stats->addWidget(statisticLabel(QStringLiteral("heart.fill"), compactCount(skill.tweetLikes().value_or(0)),
                                        m_stats));
        if (skill.tweetViews())
            stats->addWidget(statisticLabel(QStringLiteral("eye"), compactCount(*skill.tweetViews()), m_stats));
        auto* line = new LinkText(QStringLiteral("Trending on X by ") + TwitterSkillContextView::authorLabel(skill),
                                  skill.tweetUrl().value_or(QString()), m_caption);
        line->setFont(Style::font(TextStyle::Caption));
        setTextColor(line, Style::foreground(line->isLink() ? Foreground::Secondary : Foreground::Tertiary));
        caption = line;
        break;
    }
    case Source::Installed:
        stats->setSpacing(8);
        if (skill.origin()) {
            const QColor color = originColor(*skill.origin());
            auto* badge = new CapsuleLabel(*skill.origin(), Style::systemFont(10, QFont::Medium), color,
                                           withAlpha(color, 0.18), 8, 3, m_stats);
            badge->setObjectName(QStringLiteral("detailOriginBadge"));
            stats->addWidget(badge);
        }
        break;
    }
    stats->addStretch(1);
    m_stats->setVisible(stats->count() > 1);
    if (caption) {
        caption->setObjectName(QStringLiteral("detailCaption"));
        static_cast<QLabel*>(caption)->setWordWrap(true);
        captionLayout->addWidget(caption);
    }
    m_caption->setVisible(caption != nullptr);
}

void DetailPaneView::rebuildTweetCard(const Skill& skill, Source source) {
    delete m_tweetCard->layout();
    qDeleteAll(m_tweetCard->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    const QString tweetText = skill.tweetText().value_or(QString());
    const bool showTweet = source == Source::Twitter && !tweetText.isEmpty();
    if (showTweet) {
        auto* card = new QVBoxLayout(m_tweetCard);
        card->setContentsMargins(12, 12, 12, 12);
        card->setSpacing(8);
        auto* authorRow = new QHBoxLayout;
        authorRow->setSpacing(5);
        auto* logo = new XTwitterLogoView(12, m_tweetCard);
        authorRow->addWidget(logo, 0, Qt::AlignVCenter);
        const QString author = TwitterSkillContextView::authorLabel(skill);
        auto* authorLabel = new LinkText(author, skill.tweetUrl().value_or(QString()), m_tweetCard);
        authorLabel->setObjectName(QStringLiteral("detailTweetAuthor"));
        authorLabel->setFont(Style::systemFont(13));
        setTextColor(authorLabel, Style::color(SystemColor::Blue));
        authorRow->addWidget(authorLabel, 1, Qt::AlignVCenter);
        card->addLayout(authorRow);
        QLabel* text = selectableText(tweetText, detailDescriptionFont(), Style::foreground(Foreground::Primary),
                                      m_tweetCard);
        text->setObjectName(QStringLiteral("detailTweetText"));
        card->addWidget(text);
        m_tweetCard->setAccessibleName(QStringLiteral("Tweet by ") + author + QStringLiteral(": ") + tweetText);
    }
    m_tweetCard->setVisible(showTweet);
}

void DetailPaneView::rebuildBullets(const Skill& skill) {
    // The rows stay and take the new sentences: a selectable label costs more
    // to make and to show than to give a new text. Rows are made anew only
    // when the palette changed (their colours are taken when they are made).
    auto* bullets = qobject_cast<QVBoxLayout*>(m_bullets->layout());
    auto removeLastRow = [bullets]() {
        QLayoutItem* item = bullets->takeAt(bullets->count() - 1);
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* cell = row->takeAt(0)) {
                delete cell->widget();
                delete cell;
            }
        }
        delete item;
    };
    if (m_restyleBullets) {
        while (bullets->count() > 0) removeLastRow();
        m_restyleBullets = false;
    }
    const QStringList sentences = descriptionBullets(skill.description());
    while (bullets->count() > sentences.size()) removeLastRow();
    const QFont bodyFont = detailDescriptionFont();
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        if (i < bullets->count()) {
            auto* text = qobject_cast<QLabel*>(bullets->itemAt(int(i))->layout()->itemAt(1)->widget());
            if (text->text() != sentences[i]) text->setText(sentences[i]);
            continue;
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        QLabel* dot = plainTextLabel(QStringLiteral("\u2022"), bodyFont, Style::foreground(Foreground::Secondary),
                                     m_bullets);
        row->addWidget(dot, 0, Qt::AlignTop);
        QLabel* text = selectableText(sentences[i], bodyFont, Style::foreground(Foreground::Primary), m_bullets);
        text->setObjectName(QStringLiteral("detailBullet"));
        row->addWidget(text, 1);
        bullets->addLayout(row);
    }
}

void DetailPaneView::rebuildReadme() {
    // While loading: the spinner (even over an older text); else the page when
    // the text is not empty; else nothing. A page that the view does not show
    // yet counts as loading: until then the view may still show another
    // README. One that cannot be drawn shows as a README that failed to load:
    // nothing (the view stays in the empty section, should it come after all).
    const bool loading = m_view->isLoadingReadme();
    const std::optional<QString>& readme = m_view->displayedReadme();
    const bool showPage = !loading && readme && !readme->isEmpty() && m_readmeView;
    if (showPage) m_readmeView->setMarkdown(*readme);
    m_readmeWaitsForPaint = showPage && !m_readmeView->showsMarkdown(*readme);
    const bool failed = m_readmeWaitsForPaint && m_readmeView->failedMarkdown(*readme);
    m_readmeDivider->setVisible(loading || (showPage && !failed));
    m_spinner->setVisible(loading || (m_readmeWaitsForPaint && !failed));
    m_readmeTitle->setVisible(showPage && !m_readmeWaitsForPaint);
    m_readmeSection->setVisible(showPage);
}

void DetailPaneView::applyReadmeHeight() {
    const int height = m_readmeWaitsForPaint ? 0 : qRound(m_view->readmeHeight());
    m_readmeSection->setFixedHeight(std::clamp(height, 0, QWIDGETSIZE_MAX));
    placeReadmeView();
}

}  // namespace velmora::views
