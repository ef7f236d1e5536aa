#pragma once

// The confirmation shown while an installed skill awaits deletion
// (ContentView::skillPendingDelete): a dimmed rounded backdrop over the whole
// panel, whose click cancels, and the card in its centre with the title, the
// message, Cancel (Esc) and the destructive Delete (Return or Enter).
//
// Made as a child of the root view, above the data-updated notice. It keeps its
// geometry equal to its parent's rectangle and shows and hides itself with the
// pending skill, fading over 0.15 seconds.

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QShortcut;

namespace velmora {
class ContentView;
}

namespace velmora::views {

class BorderedButton;

class DeleteConfirmationOverlay : public QWidget {
    Q_OBJECT

public:
    DeleteConfirmationOverlay(ContentView* view, QWidget* parent);

    // Corner radius of the backdrop (and of the overlay's clip).
    static constexpr int kBackdropRadius = 31;
    static constexpr int kCardWidth = 260;

    QWidget* card() const { return m_card; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    void restyle();
    void fadeTo(bool visible);
    void placeCard();

    ContentView* m_view;
    QWidget* m_card;
    QLabel* m_title;
    QLabel* m_message;
    BorderedButton* m_cancel;
    BorderedButton* m_delete;
    QList<QShortcut*> m_shortcuts;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    bool m_shown = false;
    bool m_backdropPressed = false;
};

}  // namespace velmora::views
