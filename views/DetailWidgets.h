#pragma once

// Small widgets of the detail pane and the delete card: a text that is a link
// only for an http(s) address, the round Close button, the small activity
// spinner, capsule labels (tag chips, the origin badge) and the bordered
// buttons of the action row and the card. Every text they show is plain text.

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QUrl>

#include <optional>

class QTimer;

namespace velmora::views {

// A plain-text label that opens its address when clicked, when it has one. The
// address must be http or https with a host (see linkAddress); otherwise the
// label is plain text, takes no clicks and has no pointing-hand cursor.
class LinkText : public QLabel {
    Q_OBJECT

public:
    LinkText(const QString& text, const QString& address, QWidget* parent = nullptr);

    bool isLink() const { return m_url.has_value(); }
    std::optional<QUrl> url() const { return m_url; }

Q_SIGNALS:
    void activated(const QUrl& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QUrl> m_url;
    bool m_pressed = false;
};

// Icon-only button drawn at `iconSize` in a square frame; only the inscribed
// circle takes clicks. Used as the pane's Close button.
class RoundIconButton : public QAbstractButton {
    Q_OBJECT

public:
    RoundIconButton(const QString& symbolName, int iconSize, int frameSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_iconSize;
    int m_frameSize;
};

// A small indeterminate progress spinner; it animates only while shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT

public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

// Text on a filled capsule; the text is elided when the capsule gets less width
// than it asks for.
class CapsuleLabel : public QWidget {
    Q_OBJECT

public:
    CapsuleLabel(const QString& text, const QFont& font, const QColor& textColor, const QColor& fill,
                 int paddingX, int paddingY, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QColor fillColor() const { return m_fill; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_textColor;
    QColor m_fill;
    int m_paddingX;
    int m_paddingY;
};

// A push button in the bordered style: a rounded, lightly filled shape with a
// symbol and a title. Small control size for the action row, large for the
// delete card. Destructive buttons draw their title and symbol in red;
// prominent ones are filled with their tint and draw white.
class BorderedButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Role { Normal, Destructive, Prominent };
    enum class ControlSize { Small, Large };

    BorderedButton(const QString& title, const QString& symbolName, Role role, ControlSize size,
                   QWidget* parent = nullptr);

    Role role() const { return m_role; }
    const QString& symbolName() const { return m_symbol; }
    void setTint(const QColor& tint) { m_tint = tint; update(); }
    // Lets the title take all the width the layout gives.
    void setFillsWidth(bool fills);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont titleFont() const;
    int iconSize() const;

    QString m_symbol;
    Role m_role;
    ControlSize m_size;
    QColor m_tint;
    bool m_hovered = false;
};

// A label for outside text: plain text, the given font and colour.
QLabel* plainTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
void setTextColor(QWidget* widget, const QColor& color);

}  // namespace velmora::views
