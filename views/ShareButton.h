#pragma once

// The share button and the share picker.
//
// Pressing a share button tells its owner that sharing started, announces
// sharePickerDidOpen, and shows the share picker under the button: a menu with
// "Copy" (the clipboard), "Email…" (a mailto: address with the text as its body)
// and "Post on X…" (the X web compose address with the text as its text value).
// sharePickerDidClose follows 8 seconds after the last press; a press within the
// period starts it anew. The period belongs to the application's one share
// session, never to a button, so a button destroyed meanwhile (the start page
// goes on the first keystroke) still ends its period with exactly one close.
//
// Plain buttons draw a slow highlight along their title (a three-character band,
// one character every 0.18 seconds) unless reduce motion is set. Its timer runs
// only while the button is visible: hiding the button or anything that holds it
// (the start page, the panel) stops it, and showing it again starts the band
// over from the first character.

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QTimer;

namespace velmora::views {

struct ShareButtonConfig {
    enum class Style { Bordered, Plain };

    QString title;                        // also the accessible name
    QString systemImage;                  // symbol shown before the title
    QString item;                         // the text to share
    Style style = Style::Bordered;
    std::optional<QString> help;          // tooltip; none: no tooltip
    std::function<void()> onShareStarted;  // on each press, before the picker shows
};

class ShareButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kShineIntervalMs = 180;

    explicit ShareButton(const ShareButtonConfig& config, QWidget* parent = nullptr);
    ~ShareButton() override;

    // Brings the button up to date with its owner's values (the highlight keeps
    // its place; a running timer is not restarted).
    void setConfig(const ShareButtonConfig& config);
    const ShareButtonConfig& config() const { return m_config; }

    // The highlight: its place in the title, whether its timer runs (only while
    // the button is visible), and the characters of the title drawn bright now.
    int shineIndex() const { return m_shineIndex; }
    bool shineRunning() const;
    QList<int> brightCharacters() const;
    // The title as drawn: plain buttons draw one space before it.
    QString displayedTitle() const;
    // Advances the highlight by one tick (what the timer calls).
    void advanceShine();

    // The highlight's next place and its bright characters for a title of
    // `length` characters.
    static int nextShineIndex(int index, int length);
    static QList<int> brightCharacters(int index, int length);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void share();
    void configureShine();
    void stopShine();
    QFont titleFont() const;

    ShareButtonConfig m_config;
    QTimer* m_shineTimer = nullptr;
    int m_shineIndex = 0;
    QString m_shineTitle;
};

// The application's one share session: the picker and its close period.
class ShareSession : public QObject {
    Q_OBJECT

public:
    static constexpr int kClosePeriodMs = 8000;

    static ShareSession& instance();

    // Ends a pending close period without announcing it.
    void cancelClose();
    // Announces sharePickerDidOpen, activates the anchor's window, shows the
    // picker for `text` under `anchor` and starts the close period.
    void open(const QString& text, QWidget* anchor);

    // True while a close period runs.
    bool isOpen() const;
    // The picker last shown, until its period ends.
    QMenu* picker() const { return m_picker; }

    // The close period (tests shorten it).
    void setClosePeriod(int milliseconds) { m_closePeriodMs = milliseconds; }
    int closePeriod() const { return m_closePeriodMs; }

    // The addresses of the picker's entries; the text is percent-encoded as one
    // value.
    static QUrl emailAddress(const QString& text);
    static QUrl postOnXAddress(const QString& text);

private:
    ShareSession();
    void scheduleClose();
    void closePeriodEnded();
    void dropPicker();

    QTimer* m_closeTimer = nullptr;
    QPointer<QMenu> m_picker;
    int m_closePeriodMs = kClosePeriodMs;
};

}  // namespace velmora::views
