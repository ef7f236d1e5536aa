/*
 * Builds the rows of the result list and keeps them across list updates. The SkillRow constructor
 * makes the child texts (name, creator, description, tweet block) and collects the figures it will
 * paint. geometryFor computes every rectangle for a given width and caches the result until the
 * width changes or a layout request clears it. resizeEvent places the children from that geometry,
 * and paintEvent draws the figures from it. SkillRowCache::rows walks each new list, reuses rows
 * whose inputs still match, builds the rest, and hides and deletes later every old row that was
 * not taken again.
 */
#include "SkillRow.h"

#include "Formatting.h"
#include "PlainText.h"
#include "RowParts.h"
#include "Style.h"
#include "XViews.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velmora::views {

namespace {

constexpr int kPaddingH = 12;
constexpr int kPaddingV = 10;
constexpr int kStackSpacing = 3;
constexpr int kLineSpacing = 6;
constexpr int kSpacerMinimum = 4;
constexpr int kTweetBottomPadding = 2;
// Beside a long name the creator keeps a readable part of itself.
constexpr int kCreatorKeeps = 80;

// Uses the height for the given width when the widget supports it; otherwise uses its size hint's
// height.
int preferredHeight(const QWidget* widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

}  // namespace

QString SkillRow::creatorHelpText(const QString& handle) { return QStringLiteral("Show all skills by @") + handle; }

std::optional<QString> SkillRow::attributionText(const Skill& skill, Source source) {
    // Attribution applies only when there is no handle and the list is Available. QString::remove
    // drops every "via " in the text, not just a leading one.
    if (!skill.authorHandle().isEmpty() || source != Source::Available) return std::nullopt;
    std::optional<QString> text = skill.discoverAttributionText();
    if (!text) return std::nullopt;
    return text->remove(QStringLiteral("via "));
}

SkillRow::SkillRow(const SkillRowInputs& inputs, SelectAction onSelect, CreatorAction onCreatorTap, QWidget* parent,
                   const QDateTime& now)
    : QWidget(parent), m_inputs(inputs), m_onSelect(std::move(onSelect)), m_onCreatorTap(std::move(onCreatorTap)) {
    setObjectName(QStringLiteral("skillRow"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The accessible name is cut to kToolTipCharacters characters, like the creator's help text
    // below.
    setAccessibleName(m_inputs.skill.name().left(kToolTipCharacters));
    const Skill& skill = m_inputs.skill;
    const QFont caption = Style::font(TextStyle::Caption);

    // Only X rows get the tweet block and the age and likes figures. The age is empty when
    // relativeTweetPostedAt gives nothing, and missing likes count as 0.
    if (m_inputs.source == Source::Twitter) {
        m_tweet = new TwitterSkillContextView(skill, this);
        m_tweet->setObjectName(QStringLiteral("tweet"));
        m_figures.append({Figure::Kind::TweetAge, QString(),
                          relativeTweetPostedAt(skill.tweetPostedAt(), now).value_or(QString()), caption,
                          Tint::foreground(Foreground::Tertiary), {}});
        m_figures.append({Figure::Kind::Likes, QStringLiteral("heart"), compactCount(skill.tweetLikes().value_or(0)),
                          caption, Tint::foreground(Foreground::Tertiary), {}});
    }

    m_name = new LineLimitedText(skill.name(), this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setFont(Style::font(TextStyle::Headline));
    m_name->setTint(Tint::foreground(Foreground::Primary));
    m_name->setAction([this] { m_onSelect(); });

    const QString& handle = skill.authorHandle();
    std::optional<QString> creatorText;
    // A handle is shown with an "@" prefix; without one the attribution is used. When both are
    // missing, m_creator stays null and geometryFor leaves out the creator's slot.
    if (!handle.isEmpty()) creatorText = QLatin1Char('@') + handle;
    else creatorText = attributionText(skill, m_inputs.source);
    if (creatorText) {
        m_creator = new LineLimitedText(*creatorText, this);
        m_creator->setObjectName(QStringLiteral("creator"));
        m_creator->setFont(caption);
        m_creator->setTint(Tint::foreground(Foreground::Tertiary));
        // Only a real handle makes the creator a button with help text; attribution text stays
        // inert.
        if (!handle.isEmpty()) {
            m_creator->setAction([this, handle] { m_onCreatorTap(handle); });
            m_creator->setAccessibleName(creatorHelpText(handle).left(kToolTipCharacters));
            setPlainToolTip(m_creator, creatorHelpText(handle).left(kToolTipCharacters));
        }
    }

    // Exactly one trailing figure is added per source, except an installed skill without an
    // origin, which gets none.
    switch (m_inputs.source) {
    case Source::Available:
    case Source::Twitter:
        m_figures.append({Figure::Kind::Stars, QStringLiteral("star.fill"), compactCount(skill.stars()), caption,
                          Tint::foreground(Foreground::Secondary), {}});
        break;
    case Source::Trending:
        m_figures.append({Figure::Kind::Installs, QStringLiteral("star.fill"),
                          compactCount(skill.installs().value_or(0)), caption,
                          Tint::foreground(Foreground::Secondary), {}});
        break;
    case Source::Installed:
        if (const std::optional<QString> origin = skill.origin()) {
            m_figures.append({Figure::Kind::Origin, QString(), *origin, Style::systemFont(10, QFont::Medium),
                              OriginCapsule::originTint(*origin), {}});
            // The capsule size is measured here once and reused by every geometryFor call.
            m_originSize = originCapsuleSize(*origin);
        }
        break;
    }

    m_description = new LineLimitedText(skill.description(), this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setFont(Style::systemFont(10));
    m_description->setTint(Tint::foreground(Foreground::Secondary, 0.7));
    m_description->setMaximumLines(2);
    m_description->setFillsWidth(true);
    m_description->setAction([this] { m_onSelect(); });
}

SkillRow::~SkillRow() = default;

const SkillRow::Geometry& SkillRow::geometryFor(int width) const {
    // The cache is keyed only by width. A default Geometry has width -1, so after a reset the next
    // call always recomputes.
    if (m_geometry.width == width) return m_geometry;
    Geometry g;
    g.width = width;
    // Figures are copied afresh from m_figures so rects placed for an earlier width never carry
    // over.
    g.figures = m_figures;
    const int inner = std::max(0, width - 2 * kPaddingH);
    const int left = kPaddingH;
    int y = kPaddingV;
    const int captionHeight = QFontMetrics(Style::font(TextStyle::Caption)).height();
    auto figureOf = [&g](Figure::Kind kind) -> Figure* {
        for (Figure& f : g.figures)
            if (f.kind == kind) return &f;
        return nullptr;
    };

    // Worked example at width 400 with widths 30 and 60: inner is 376, and the tweet gets 376 −
    // 112 = 264. The age then starts at x 292 and the likes at 328, ending at 388, which is the
    // inner right edge.
    if (m_tweet) {
        // Tweet (flexible), spacer, age column, likes column; top-aligned.
        const int ageWidth = m_inputs.tweetPostedAgeWidth;
        const int likesWidth = m_inputs.trailingMetricWidth;
        const int tweetWidth =
            std::max(0, inner - (kLineSpacing + kSpacerMinimum + kLineSpacing + ageWidth + kLineSpacing + likesWidth));
        const int tweetHeight = preferredHeight(m_tweet, tweetWidth);
        g.tweet = QRect(left, y, tweetWidth, tweetHeight);
        const int ageX = left + tweetWidth + kLineSpacing + kSpacerMinimum + kLineSpacing;
        if (Figure* age = figureOf(Figure::Kind::TweetAge)) age->rect = QRect(ageX, y, ageWidth, captionHeight);
        if (Figure* likes = figureOf(Figure::Kind::Likes))
            likes->rect = QRect(ageX + ageWidth + kLineSpacing, y, likesWidth, captionHeight);
        // The next line starts below the taller of the tweet (plus its bottom gap) and a caption
        // line.
        y += std::max(tweetHeight + kTweetBottomPadding, captionHeight) + kStackSpacing;
    }

    // Name, creator, spacer (at least 4), trailing figure; centred vertically.
    Figure* trailing = nullptr;
    // The first of Stars, Installs and Origin that exists becomes the trailing figure; the
    // constructor adds at most one of them.
    for (Figure::Kind kind : {Figure::Kind::Stars, Figure::Kind::Installs, Figure::Kind::Origin})
        if (!trailing) trailing = figureOf(kind);
    QSize trailingSize;
    if (trailing) {
        trailingSize = trailing->kind == Figure::Kind::Origin ? m_originSize
                                                              : QSize(m_inputs.trailingMetricWidth, captionHeight);
    }
    // The count includes the name and the spacer, so items − 1 gaps of kLineSpacing separate them.
    const int items = 2 + (m_creator ? 1 : 0) + (trailing ? 1 : 0);
    const int available =
        std::max(0, inner - (items - 1) * kLineSpacing - kSpacerMinimum - (trailing ? trailingSize.width() : 0));
    const int naturalName = m_name->sizeHint().width();
    const int naturalCreator = m_creator ? m_creator->sizeHint().width() : 0;
    int nameWidth = naturalName;
    int creatorWidth = naturalCreator;
    // When name and creator do not fit, the creator keeps what the name leaves, but at least
    // min(natural, 80), and never more than available. Example: available 294, name 280, creator
    // 120 gives creator 80 and name 214.
    if (naturalName + naturalCreator > available) {
        creatorWidth = std::min({naturalCreator, std::max(available - naturalName, std::min(naturalCreator, kCreatorKeeps)),
                                 available});
        nameWidth = std::max(0, available - creatorWidth);
    }
    const int nameHeight = m_name->sizeHint().height();
    const int creatorHeight = m_creator ? m_creator->sizeHint().height() : 0;
    const int lineHeight = std::max({nameHeight, creatorHeight, trailingSize.height()});
    // Each item is centred vertically in the tallest item's line height.
    g.name = QRect(left, y + (lineHeight - nameHeight) / 2, nameWidth, nameHeight);
    if (m_creator)
        g.creator = QRect(left + nameWidth + kLineSpacing, y + (lineHeight - creatorHeight) / 2, creatorWidth, creatorHeight);
    if (trailing) {
        // The trailing figure is right-aligned to the inner edge.
        trailing->rect = QRect(QPoint(left + inner - trailingSize.width(), y + (lineHeight - trailingSize.height()) / 2),
                               trailingSize);
    }
    y += lineHeight + kStackSpacing;

    // The description always spans the full inner width; its height for that width, plus the
    // bottom padding, completes the row height.
    const int descriptionHeight = m_description->heightForWidth(inner);
    g.description = QRect(left, y, inner, descriptionHeight);
    y += descriptionHeight + kPaddingV;
    g.height = y;
    m_geometry = std::move(g);
    return m_geometry;
}

QList<SkillRow::Figure> SkillRow::figures() const { return geometryFor(width()).figures; }

std::optional<SkillRow::Figure> SkillRow::figure(Figure::Kind kind) const {
    for (const Figure& f : geometryFor(width()).figures)
        if (f.kind == kind) return f;
    return std::nullopt;
}

// 400 is a nominal width used only for the hint's height.
QSize SkillRow::sizeHint() const { return QSize(400, heightForWidth(400)); }

QSize SkillRow::minimumSizeHint() const { return QSize(0, heightForWidth(400)); }

int SkillRow::heightForWidth(int width) const { return geometryFor(width).height; }

void SkillRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the children are placed here; figures keep their rects inside the cached geometry and
    // are painted.
    const Geometry& g = geometryFor(width());
    if (m_tweet) m_tweet->setGeometry(g.tweet);
    m_name->setGeometry(g.name);
    if (m_creator) m_creator->setGeometry(g.creator);
    m_description->setGeometry(g.description);
}

void SkillRow::setSelected(bool selected) {
    // Returns early when the state is unchanged; otherwise only a repaint follows, with no layout
    // change.
    if (selected == m_inputs.selected) return;
    m_inputs.selected = selected;
    update();
}

void SkillRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_inputs.selected) {
        // The selected background is the accent colour at 0.18 opacity over the whole row.
        painter.fillRect(rect(), Tint::systemColor(SystemColor::Accent, 0.18).resolve());
    }
    for (const Figure& f : geometryFor(width()).figures) {
        const QColor color = f.tint.resolve();
        switch (f.kind) {
        case Figure::Kind::Stars:
        case Figure::Kind::Installs:
        case Figure::Kind::Likes: paintFigure(painter, f.rect, f.symbolName, f.text, f.font, color); break;
        case Figure::Kind::TweetAge:
            painter.setFont(f.font);
            painter.setPen(color);
            // The age has no symbol, so it is drawn as right-aligned text directly.
            painter.drawText(f.rect, Qt::AlignRight | Qt::AlignVCenter, f.text);
            break;
        case Figure::Kind::Origin: paintOriginCapsule(painter, f.rect, f.text); break;
        }
    }
}

// The whole rectangle takes clicks, so that they never fall through to what lies
// behind the row; only the buttons act. Clicks on the tweet block (its texts
// pass them on) select.
void SkillRow::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const Geometry& g = geometryFor(width());
    // The clickable tweet area includes the gap below the tweet.
    const QRect tweetArea = g.tweet.adjusted(0, 0, 0, kTweetBottomPadding);
    // Only a left-button press inside that area arms a selection, and only on X rows.
    m_pressedInTweet = m_tweet && event->button() == Qt::LeftButton && tweetArea.contains(event->position().toPoint());
}

void SkillRow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!m_pressedInTweet) return;
    m_pressedInTweet = false;
    const QRect tweetArea = geometryFor(width()).tweet.adjusted(0, 0, 0, kTweetBottomPadding);
    // Selection needs both the press and the release inside the tweet area.
    if (!tweetArea.contains(event->position().toPoint())) return;
    // A local copy is called, so the callable outlives any change to the row's members made while
    // it runs.
    const auto action = m_onSelect;
    action();
}

bool SkillRow::event(QEvent* event) {
    // Fonts and the palette of the texts may change their sizes.
    if (event->type() == QEvent::LayoutRequest) {
        // Clearing the cache forces a remeasure, and updateGeometry tells the parent that the
        // height for width may have changed.
        m_geometry = Geometry();
        updateGeometry();
    }
    return QWidget::event(event);
}

SkillRowCache::SkillRowCache(SelectAction onSelect, CreatorAction onCreatorTap, int tweetPostedAgeWidth,
                             int trailingMetricWidth)
    : m_onSelect(std::move(onSelect)), m_onCreatorTap(std::move(onCreatorTap)),
      m_tweetPostedAgeWidth(tweetPostedAgeWidth), m_trailingMetricWidth(trailingMetricWidth) {}

// Destroying the cache schedules deletion of every row it still tracks.
SkillRowCache::~SkillRowCache() { clear(); }

void SkillRowCache::clear() {
    for (const QPointer<SkillRow>& row : std::as_const(m_rows))
        if (row) row->deleteLater();
    m_rows.clear();
}

QList<SkillRow*> SkillRowCache::rows(const QList<Skill>& skills, Source source,
                                     const std::optional<QString>& selectedId, QWidget* parent) {
    // kept becomes the new map, so rows not reused are exactly those left in m_rows.
    QHash<QString, QPointer<SkillRow>> kept;
    kept.reserve(skills.size());
    QList<SkillRow*> result;
    result.reserve(skills.size());
    // One clock reading is shared by all rows built in this call.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < skills.size(); ++i) {
        const Skill& skill = skills.at(i);
        // Ids are expected once per list; a repeated id gets a row of its own.
        QString key = skill.id();
        // A repeated id gets its own key: the id, a NUL character and the list index. Such a row
        // is therefore reused only at the same position.
        if (kept.contains(key)) key += QChar(0) + QString::number(i);
        // Selection compares the real id, so every duplicate of the selected id is selected.
        const bool selected = selectedId && *selectedId == skill.id();

        // take removes the row from the old map whether or not it is reused.
        SkillRow* row = m_rows.take(key).data();
        if (row) {
            const SkillRowInputs& in = row->inputs();
            // Reuse needs the same source, the same column widths, and a record that shares data
            // with or equals the new one. Selection is not part of the check.
            const bool same = in.source == source && in.tweetPostedAgeWidth == m_tweetPostedAgeWidth &&
                              in.trailingMetricWidth == m_trailingMetricWidth &&
                              (in.skill.sharesDataWith(skill) || in.skill == skill);
            if (!same) {
                // Hiding first removes the row from view at once, while deletion waits for the
                // event loop.
                row->hide();
                row->deleteLater();
                row = nullptr;
            }
        }
        if (!row) {
            SkillRowInputs inputs{skill, selected, source, m_tweetPostedAgeWidth, m_trailingMetricWidth};
            const SelectAction onSelect = m_onSelect;
            // The select action captures this record by value and passes it to the cache's action.
            row = new SkillRow(inputs, [onSelect, skill] { onSelect(skill); }, m_onCreatorTap, parent, now);
            ++m_built;
        } else {
            row->setSelected(selected);
            // A reused row is moved to the new parent when it differs.
            if (row->parentWidget() != parent) row->setParent(parent);
        }
        kept.insert(key, row);
        result.append(row);
    }
    // Old rows whose ids did not come back are hidden and deleted later.
    for (const QPointer<SkillRow>& row : std::as_const(m_rows)) {
        if (!row) continue;
        row->hide();
        row->deleteLater();
    }
    m_rows = std::move(kept);
    return result;
}

}  // namespace velmora::views
