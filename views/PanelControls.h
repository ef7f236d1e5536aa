#pragma once

// Small painted controls of the panel's chrome, drawn from the style table at
// paint time so that they follow the light and dark palettes:
//  - ChipButton: an optional symbol and an optional title, padded, on a clear
//    background or the primary colour at 10 % opacity, with rounded corners
//    (a capsule by default). The toolbar's Exit, Update and tab buttons and the
//    panel's small clear buttons are ChipButtons.
//  - StarterButton: the start page's label (symbol in a 14-point column, title,
//    flexible space, chevron), filling the width it is given.
//  - Divider: a one-point separator line.
//  - setForeground(): gives a label a foreground level that is re-applied when
//    the palette switches (restyle()).

#include "Style.h"

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>

namespace velmora::views {

class ChipButton : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QString symbol;                     // none when empty
        int symbolSize = 9;
        QFont font;                         // the title's font
        Foreground foreground = Foreground::Primary;
        bool filled = false;                // primary colour at 10 % behind the label
        qreal cornerRadius = -1;            // negative: a capsule
        QMargins padding{7, 4, 7, 4};
        int spacing = 4;                    // between symbol and title
        QSize frame;                        // when valid: the label centred in this fixed size
    };

    explicit ChipButton(QWidget* parent = nullptr);
    void setLook(const Look& look);
    const Look& look() const { return m_look; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};

class StarterButton : public QAbstractButton {
    Q_OBJECT

public:
    StarterButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};

class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Colours `widget`'s text with the foreground level now and on restyle().
void setForeground(QWidget* widget, Foreground level);
// Re-applies the foreground levels of `root` and its descendants.
void restyle(QWidget* root);

}  // namespace velmora::views
