#pragma once

// The X (tweet) pieces of the popover: the square X logo and the context line of
// a skill from the X list (author and tweet text).

#include "Skill.h"

#include <QString>
#include <QWidget>

namespace velmora::views {

class LineLimitedText;

// The X mark in a rounded square, `size` by `size` points, drawn from the icon
// set in the style's colours. Hidden from accessibility; takes no space when the
// mark is missing.
class XTwitterLogoView : public QWidget {
    Q_OBJECT

public:
    explicit XTwitterLogoView(int size, QWidget* parent = nullptr);
    int logoSize() const { return m_size; }
    // False when the icon set has no X mark (the view then takes no space).
    static bool hasImage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

// The author line and up to two lines of the tweet text of a skill from the X
// list; one accessible element labelled "Tweet by <author>[: <text>]".
class TwitterSkillContextView : public QWidget {
    Q_OBJECT

public:
    explicit TwitterSkillContextView(const Skill& skill = Skill(), QWidget* parent = nullptr);

    void setSkill(const Skill& skill);
    const Skill& skill() const { return m_skill; }

    // "@" and the author handle when it is not empty; else the author name when
    // not empty; else "X".
    static QString authorLabel(const Skill& skill);
    // "Tweet by " and the author label, then ": " and the tweet text when it is
    // not empty.
    static QString accessibilityLabel(const Skill& skill);

    LineLimitedText* authorText() const { return m_author; }
    LineLimitedText* tweetText() const { return m_tweet; }

private:
    Skill m_skill;
    LineLimitedText* m_author = nullptr;
    LineLimitedText* m_tweet = nullptr;
};

}  // namespace velmora::views
