#pragma once

// One row of the result list: the skill's name, its creator, one trailing figure
// that depends on the list (stars, installs or the install origin) and two lines
// of description; on the X list also the tweet that made the skill trend, its
// age and its likes. The row only reports taps through its two actions and keeps
// no state of its own: it is a function of its inputs, built once per record and
// reused while they are unchanged (SkillRowCache).
//
// Buttons of the row: the name, the description and (X list) the tweet block run
// `onSelect`; the creator handle runs `onCreatorTap` with the handle unchanged.
// The figures, the age, the origin capsule and the empty parts take clicks but
// do nothing.
//
// A list shows up to 150 rows, so a row is light: the texts that act (name,
// creator, description) and the tweet block are child widgets ("name",
// "creator", "description", "tweet"); the figures are painted by the row
// itself (figures()), and the row places its children itself.

#include "LineLimitedText.h"
#include "PopoverTypes.h"
#include "Skill.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::views {

struct SkillRowInputs {
    Skill skill;
    bool selected = false;
    Source source = Source::Available;
    int tweetPostedAgeWidth = 30;
    int trailingMetricWidth = 60;
};

class SkillRow : public QWidget {
    Q_OBJECT

public:
    using SelectAction = std::function<void()>;
    using CreatorAction = std::function<void(const QString& handle)>;

    // A figure that the row paints.
    struct Figure {
        enum class Kind { Stars, Installs, Likes, TweetAge, Origin };
        Kind kind = Kind::Stars;
        QString symbolName;  // empty for the age and the origin
        QString text;
        QFont font;
        Tint tint;
        QRect rect;  // in row coordinates
    };

    // `now` is the clock of the tweet age (read when the row is built).
    SkillRow(const SkillRowInputs& inputs, SelectAction onSelect, CreatorAction onCreatorTap,
             QWidget* parent = nullptr, const QDateTime& now = QDateTime::currentDateTimeUtc());
    ~SkillRow() override;

    const SkillRowInputs& inputs() const { return m_inputs; }
    const Skill& skill() const { return m_inputs.skill; }
    bool isSelected() const { return m_inputs.selected; }
    // The row for the same inputs with another `selected`: only the background
    // changes.
    void setSelected(bool selected);

    // The figures, placed for the current width.
    QList<Figure> figures() const;
    std::optional<Figure> figure(Figure::Kind kind) const;

    // "Show all skills by @<handle>": the creator button's help text and
    // accessibility label.
    static QString creatorHelpText(const QString& handle);
    // What the creator element shows when it is not a button: the Discover
    // attribution without "via "; none on the other lists or without one.
    static std::optional<QString> attributionText(const Skill& skill, Source source);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry {
        int width = -1;
        QRect tweet, name, creator, description;
        QList<Figure> figures;
        int height = 0;
    };
    const Geometry& geometryFor(int width) const;

    SkillRowInputs m_inputs;
    SelectAction m_onSelect;
    CreatorAction m_onCreatorTap;
    QWidget* m_tweet = nullptr;
    LineLimitedText* m_name = nullptr;
    LineLimitedText* m_creator = nullptr;
    LineLimitedText* m_description = nullptr;
    QList<Figure> m_figures;  // texts, fonts and tints; placed by geometryFor
    QSize m_originSize;       // the origin capsule's size, measured once
    bool m_pressedInTweet = false;
    mutable Geometry m_geometry;
};

// Rows of a result list, kept by record id: a row is reused while its record
// (same data or equal), its list and its column widths are unchanged; a change
// of `selected` alone only repaints its background. Rows of records that left
// the list are deleted later (deleteLater), so an action of a row can rebuild the
// list safely.
class SkillRowCache {
public:
    using SelectAction = std::function<void(const Skill& skill)>;
    using CreatorAction = std::function<void(const QString& handle)>;

    SkillRowCache(SelectAction onSelect, CreatorAction onCreatorTap, int tweetPostedAgeWidth = 30,
                  int trailingMetricWidth = 60);
    ~SkillRowCache();
    SkillRowCache(const SkillRowCache&) = delete;
    SkillRowCache& operator=(const SkillRowCache&) = delete;

    // The rows of `skills` in order, parented to `parent`; the row whose id is
    // `selectedId` is selected.
    QList<SkillRow*> rows(const QList<Skill>& skills, Source source, const std::optional<QString>& selectedId,
                          QWidget* parent);
    // Deletes every row (for instance after a palette change).
    void clear();
    // How many rows were built since the cache was made.
    qint64 builtCount() const { return m_built; }

private:
    SelectAction m_onSelect;
    CreatorAction m_onCreatorTap;
    int m_tweetPostedAgeWidth;
    int m_trailingMetricWidth;
    QHash<QString, QPointer<SkillRow>> m_rows;
    qint64 m_built = 0;
};

}  // namespace velmora::views
