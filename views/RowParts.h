#pragma once

// Small painted parts shared by the rows and the dashboard: a tinted symbol, a
// figure (symbol + count in a fixed-width column) and the origin capsule of an
// installed skill.

#include "LineLimitedText.h"

#include <QWidget>

#include <functional>

class QPainter;

namespace velmora::views {

// A borderless button over its whole rectangle: pressing and releasing inside
// runs the action. Children that take no clicks themselves (texts, symbols)
// pass theirs on to it. Nothing of the button is touched after the action runs,
// so the action may rebuild the view that holds it.
class PlainButtonArea : public QWidget {
    Q_OBJECT

public:
    explicit PlainButtonArea(std::function<void()> action, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_action;
    bool m_pressed = false;
};

// The symbol's tinted pixmap, kept in the application's pixmap cache.
QPixmap cachedSymbolPixmap(const QString& symbolName, int pixelSize, const QColor& tint);

// A figure painted in `rect`: the symbol (the font's ascent square), 4 points,
// then the text, centred vertically, from the rectangle's leading edge.
void paintFigure(QPainter& painter, const QRect& rect, const QString& symbolName, const QString& text,
                 const QFont& font, const QColor& color);

// The origin capsule's size for a text, and the capsule painted in `rect`.
QSize originCapsuleSize(const QString& origin);
void paintOriginCapsule(QPainter& painter, const QRect& rect, const QString& origin);

// A symbol of the icon table, `pixelSize` square, tinted when painted.
class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbolName, int pixelSize, const Tint& tint, QWidget* parent = nullptr);
    const QString& symbolName() const { return m_symbolName; }
    void setSymbolName(const QString& name);
    void setTint(const Tint& tint);
    const Tint& tint() const { return m_tint; }
    QSize sizeHint() const override { return QSize(m_pixelSize, m_pixelSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
    int m_pixelSize;
    Tint m_tint;
};

// A symbol and a count side by side (spacing 4), centred vertically, in a
// column of fixed width with leading alignment. The count is child "count".
class FigureView : public QWidget {
    Q_OBJECT

public:
    FigureView(const QString& symbolName, const QString& count, const QFont& font, const Tint& tint, int width,
               QWidget* parent = nullptr);
    QString text() const { return m_count->text(); }
    const QString& symbolName() const { return m_symbol->symbolName(); }
    LineLimitedText* countText() const { return m_count; }

private:
    SymbolView* m_symbol;
    LineLimitedText* m_count;
};

// Origin text of an installed skill on a capsule filled with the origin colour
// at 18 % opacity, the text in the origin colour (caption 2, medium), padded 6
// left and right and 2 above and below.
class OriginCapsule : public QWidget {
    Q_OBJECT

public:
    explicit OriginCapsule(const QString& origin, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    // "Claude" blue, "Codex" green, "Agents" purple, anything else secondary.
    static Tint originTint(const QString& origin);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

}  // namespace velmora::views
