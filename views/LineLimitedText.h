#pragma once

// The text element of the popover's views: plain text (never interpreted as
// markup) in one font and one colour of the style table, limited to a number of
// lines with an ellipsis on the last one, optionally acting as a borderless
// button over its whole rectangle. Colours are resolved when painting, so the
// text follows a light/dark switch.
//
// Only as much text as the line limit can show is laid out, so a very long text
// (a megabyte of git output) costs no more than a screenful.

#include "Style.h"

#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::views {

// A colour of the style table at an opacity.
struct Tint {
    enum class Kind { Foreground, System, Fixed };
    Kind kind = Kind::Foreground;
    Foreground level = Foreground::Primary;
    SystemColor system = SystemColor::Blue;
    QColor fixed;
    qreal opacity = 1.0;

    static Tint foreground(Foreground level, qreal opacity = 1.0) {
        return {Kind::Foreground, level, SystemColor::Blue, {}, opacity};
    }
    static Tint systemColor(SystemColor color, qreal opacity = 1.0) {
        return {Kind::System, Foreground::Primary, color, {}, opacity};
    }
    static Tint fixedColor(const QColor& color) { return {Kind::Fixed, Foreground::Primary, SystemColor::Blue, color, 1.0}; }

    QColor resolve() const;
    bool operator==(const Tint&) const = default;
};

class LineLimitedText : public QWidget {
    Q_OBJECT

public:
    explicit LineLimitedText(const QString& text = QString(), QWidget* parent = nullptr);
    ~LineLimitedText() override;

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // The font is the widget's font (setFont); the colour:
    const Tint& tint() const { return m_tint; }
    void setTint(const Tint& tint);
    // 0: no limit.
    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);
    // True: takes all the width offered (expanding); false: its natural width.
    bool fillsWidth() const { return m_fillWidth; }
    void setFillsWidth(bool fill);
    // Alignment of the lines inside the widget (leading, trailing or centred).
    void setTextAlignment(Qt::Alignment alignment);
    // One-line texts that do not fit first shrink down to this fraction of the
    // font size before they are cut (1: never shrink).
    void setMinimumScaleFactor(qreal factor);

    // A button: pressing and releasing inside runs the action.
    bool isButton() const { return bool(m_action); }
    void setAction(std::function<void()> action);

    // What is painted: the lines shown for the current width (elided last line
    // included), for tests and accessibility.
    QStringList visibleLines() const;
    // The font size used after shrinking for the current width.
    qreal effectivePixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text shaped once: per paragraph (explicit line break), the break
    // opportunities with their x positions. Wrapping at any width is then
    // arithmetic; only painting shapes the shown lines again.
    struct Segment {
        int start = 0;     // first character of the word
        int wordEnd = 0;   // after the word, before its trailing spaces
        int end = 0;       // after the trailing spaces
        qreal x = 0;       // x of start
        qreal wordX = 0;   // x of wordEnd
    };
    struct Paragraph {
        QString text;
        QList<Segment> segments;
        // x of every character boundary, for texts of simple scripts (summed
        // advances); otherwise the shaped line, kept for positions inside long
        // words.
        QList<qreal> prefix;
        std::shared_ptr<QTextLayout> shaped;
        qreal xAt(int position) const;
    };
    struct Shaped {
        QFont font;
        QList<Paragraph> paragraphs;
        bool cut = false;  // paragraphs beyond the limit were left out
        int lineHeight = 0;
        int naturalWidth = 0;
    };
    struct LineRange {
        int paragraph = 0;
        int start = 0;
        int end = 0;
    };
    // What painting shows at one width.
    struct Layout {
        int width = -1;
        QFont font;
        QStringList lines;
        QList<int> lineWidths;
        int lineHeight = 0;
    };
    const Shaped& shaped() const;
    // The lines at `width`, at most the limit plus one (so overflow shows).
    QList<LineRange> wrap(int width) const;
    int lineCountFor(int width) const;
    const Layout& layoutFor(int width) const;
    // The text that the layout reads: line breaks kept for multi-line texts,
    // turned into spaces for one line; cut to what the limit can show.
    QString layoutText() const;
    void textChanged();

    QString m_text;
    Tint m_tint;
    int m_maximumLines = 1;
    bool m_fillWidth = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    qreal m_minimumScaleFactor = 1.0;
    std::function<void()> m_action;
    bool m_pressed = false;
    mutable std::optional<Shaped> m_shaped;
    mutable QList<QPair<int, int>> m_lineCounts;  // width, lines (last few)
    mutable std::optional<Layout> m_layout;
};

// Removes control characters (C0 and C1 but line feeds, tabs become spaces),
// terminal colour sequences and the bidirectional override and isolate marks
// from outside text shown in a status line.
QString withoutControlCharacters(const QString& text);

// An escaped tooltip of outside status text: control characters removed and,
// past kToolTipCharacters, cut with an ellipsis (a megabyte tooltip would stall
// the tooltip window).
inline constexpr qsizetype kToolTipCharacters = 2000;
QString statusToolTip(const QString& text);

}  // namespace velmora::views
