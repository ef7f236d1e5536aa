/*
 * Shows skills that come from X. XTwitterLogoView paints a rounded block in the primary text
 * colour with the X symbol cut out in the window colour, and it shrinks to nothing when that
 * symbol is unavailable. TwitterSkillContextView stacks an author row (logo and a one-line blue
 * label) above up to two lines of tweet text. setSkill refreshes both texts, hides the tweet text
 * when it is empty, and gives the whole view one combined accessible name.
 */
#include "XViews.h"

#include "Icons.h"
#include "LineLimitedText.h"
#include "Style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora::views {

namespace {

const QString kLogoSymbol = QStringLiteral("x.logo.fill");

// Turns an absent value into an empty string, so callers check for both absent and empty text with
// one isEmpty.
QString nonEmpty(const std::optional<QString>& text) { return text ? *text : QString(); }

}  // namespace

XTwitterLogoView::XTwitterLogoView(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    // Without the symbol the widget is 0×0 and takes no room in a layout.
    if (hasImage())
        setFixedSize(size, size);
    else
        setFixedSize(0, 0);
    // Mouse events pass through the logo to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

bool XTwitterLogoView::hasImage() { return hasSymbol(kLogoSymbol); }

void XTwitterLogoView::paintEvent(QPaintEvent*) {
    if (!hasImage() || m_size <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A block of the primary text colour with the mark cut out in the window
    // colour: black on white in light mode, the reverse in dark mode.
    QColor block = Style::foreground(Foreground::Primary);
    // Primary is the text colour at 85 % opacity; forcing it opaque keeps the block solid.
    block.setAlpha(255);
    const QRectF square(0, 0, m_size, m_size);
    QPainterPath path;
    // The corner radius is 22 % of the side: size 12 gives 2.64.
    path.addRoundedRect(square, m_size * 0.22, m_size * 0.22);
    painter.fillPath(path, block);
    // At size 12 the mark is round(7.44) = 7, and the offset is (12 − 7) / 2 = 2.5, which centres
    // it.
    const int mark = std::max(1, int(std::round(m_size * 0.62)));
    const QPixmap pixmap = symbolPixmap(kLogoSymbol, mark, Style::windowBackground());
    const qreal offset = (m_size - mark) / 2.0;
    painter.drawPixmap(QRectF(offset, offset, mark, mark), pixmap, QRectF(pixmap.rect()));
}

// Prefers the handle with '@', then the name, then "X". For example, handle "abc" gives "@abc".
QString TwitterSkillContextView::authorLabel(const Skill& skill) {
    const QString handle = nonEmpty(skill.tweetAuthorHandle());
    if (!handle.isEmpty()) return QLatin1Char('@') + handle;
    const QString name = nonEmpty(skill.tweetAuthorName());
    if (!name.isEmpty()) return name;
    return QStringLiteral("X");
}

// For example: "Tweet by @abc: hello"; without tweet text it is just "Tweet by @abc".
QString TwitterSkillContextView::accessibilityLabel(const Skill& skill) {
    QString label = QStringLiteral("Tweet by ") + authorLabel(skill);
    const QString text = nonEmpty(skill.tweetText());
    if (!text.isEmpty()) label += QStringLiteral(": ") + text;
    return label;
}

TwitterSkillContextView::TwitterSkillContextView(const Skill& skill, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* authorRow = new QHBoxLayout;
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->setSpacing(5);
    auto* logo = new XTwitterLogoView(12, this);
    authorRow->addWidget(logo, 0, Qt::AlignVCenter);
    // A hidden widget is skipped by the layout, so the 5-point spacing is not spent on an empty
    // logo.
    if (!XTwitterLogoView::hasImage()) logo->hide();
    m_author = new LineLimitedText(QString(), this);
    QFont headline = Style::font(TextStyle::Headline);
    headline.setWeight(QFont::Normal);
    m_author->setFont(headline);
    m_author->setTint(Tint::systemColor(SystemColor::Blue));
    m_author->setMaximumLines(1);
    authorRow->addWidget(m_author, 0, Qt::AlignVCenter);
    authorRow->addStretch(1);
    column->addLayout(authorRow);

    m_tweet = new LineLimitedText(QString(), this);
    m_tweet->setFont(Style::systemFont(10));
    m_tweet->setTint(Tint::foreground(Foreground::Primary));
    m_tweet->setMaximumLines(2);
    m_tweet->setFillsWidth(true);
    column->addWidget(m_tweet);

    // The constructor only builds the widgets; the texts come from setSkill, which also handles
    // every later update.
    setSkill(skill);
}

void TwitterSkillContextView::setSkill(const Skill& skill) {
    m_skill = skill;
    m_author->setText(authorLabel(skill));
    const QString text = nonEmpty(skill.tweetText());
    m_tweet->setText(text);
    // An empty tweet is hidden so the view does not reserve its line or the 2-point spacing.
    m_tweet->setVisible(!text.isEmpty());
    setAccessibleName(accessibilityLabel(skill));
    // The children's names are cleared so the view's single combined label stands for both.
    m_author->setAccessibleName(QString());
    m_tweet->setAccessibleName(QString());
}

}  // namespace velmora::views
