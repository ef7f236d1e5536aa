/*
 * Paints a share button with a symbol and title, can animate a brighter three-character band along
 * a plain title, and sends every press to one application-wide ShareSession. A press clears any
 * pending close and runs the owner's callback. The session then replaces its previous picker menu
 * with a new one under the button and restarts its single-shot close timer, and the close is
 * announced only when that timer fires. The band's timer exists only for plain buttons with motion
 * allowed, and show and hide events start and stop it.
 */
#include "ShareButton.h"

#include "Icons.h"
#include "Notifications.h"
#include "PlainText.h"
#include "Settings.h"
#include "Style.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace velmora::views {

namespace {

// Gap in pixels between the symbol and the title. Both sizeHint() and paintEvent() use it, so the
// painted content matches the hinted width.
constexpr int kIconTitleSpacing = 3;
// Bordered buttons get this padding on each side and a fixed height of kBorderedHeight, whatever
// the font.
constexpr int kBorderedPaddingX = 8;
constexpr int kBorderedHeight = 21;

}  // namespace

// ---- button -------------------------------------------------------------------

ShareButton::ShareButton(const ShareButtonConfig& config, QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::ArrowCursor);
    // The button never takes keyboard focus, by click or by tab.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ShareButton::share);
    // A style change only needs a repaint, because every colour is read from Style at paint time.
    connect(&Style::instance(), &Style::changed, this, qOverload<>(&QWidget::update));
    // setConfig() runs last, after the connections above exist, and the shine timer it may create
    // becomes a child of the finished button.
    setConfig(config);
}

ShareButton::~ShareButton() = default;

void ShareButton::setConfig(const ShareButtonConfig& config) {
    m_config = config;
    // Our own text, still never a mnemonic.
    setText(buttonSafeText(config.title));
    configureShine();
    // An empty tooltip clears the previous one when the new config has no help.
    setToolTip(config.help ? escapedToolTip(*config.help) : QString());
    setAccessibleName(config.title);
    // The title or the style may change the size, so the layout is asked to query sizeHint()
    // again.
    updateGeometry();
    update();
}

QFont ShareButton::titleFont() const { return Style::systemFont(11); }

QString ShareButton::displayedTitle() const {
    // Plain titles get a leading space, and paintEvent() relies on it by mapping drawn character i
    // to title character i - 1.
    return m_config.style == ShareButtonConfig::Style::Plain ? QStringLiteral(" ") + m_config.title : m_config.title;
}

// The cycle is five ticks longer than the title, so the band slides fully off the end and pauses
// before it starts again. For a 5-character title the index runs 0..9: index 0 brightens only
// character 0, index 6 only character 4, and indexes 7..9 brighten nothing.
int ShareButton::nextShineIndex(int index, int length) { return (index + 1) % std::max(1, length + 5); }

QList<int> ShareButton::brightCharacters(int index, int length) {
    QList<int> bright;
    // The band is the current index and the two characters before it, with positions outside the
    // title dropped, so it enters and leaves one character at a time.
    for (int position : {index - 2, index - 1, index})
        if (position >= 0 && position < length) bright << position;
    return bright;
}

QList<int> ShareButton::brightCharacters() const {
    // No shine title means a bordered button or a stopped shine, so nothing is bright.
    if (m_shineTitle.isEmpty()) return {};
    return brightCharacters(m_shineIndex, int(m_shineTitle.size()));
}

bool ShareButton::shineRunning() const { return m_shineTimer && m_shineTimer->isActive(); }

void ShareButton::configureShine() {
    // Bordered style or reduce motion removes the timer and resets the band, so a later switch
    // back to plain starts again from the first character.
    if (m_config.style != ShareButtonConfig::Style::Plain || Settings::current().reduceMotion) {
        stopShine();
        return;
    }
    // The band runs over the raw title, not the displayed one with its leading space.
    m_shineTitle = m_config.title;
    if (!m_shineTimer) {
        // A child of the button: it never outlives it.
        m_shineTimer = new QTimer(this);
        m_shineTimer->setInterval(kShineIntervalMs);
        connect(m_shineTimer, &QTimer::timeout, this, &ShareButton::advanceShine);
    }
    // The timer runs only while the button is on screen (see showEvent()).
    if (isVisible() && !m_shineTimer->isActive()) m_shineTimer->start();
    update();
}

void ShareButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // Shown again (itself, the start page or the panel): the highlight starts
    // over from the first character, as it did when the button first showed.
    if (m_shineTimer && !m_shineTimer->isActive()) {
        m_shineIndex = 0;
        m_shineTimer->start();
        update();
    }
}

void ShareButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // Hidden with anything above it too: nothing shows the highlight, so its
    // timer wakes nobody.
    if (m_shineTimer) m_shineTimer->stop();
}

void ShareButton::stopShine() {
    if (m_shineTimer) {
        m_shineTimer->stop();
        // The timer is released with deleteLater and the pointer cleared; shineRunning() and
        // showEvent() use the null pointer to tell that no timer exists.
        m_shineTimer->deleteLater();
        m_shineTimer = nullptr;
    }
    m_shineTitle.clear();
    m_shineIndex = 0;
    update();
}

void ShareButton::advanceShine() {
    // The stored title's length sets the cycle, so the band matches the title it was set up for.
    m_shineIndex = nextShineIndex(m_shineIndex, int(m_shineTitle.size()));
    update();
}

QSize ShareButton::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    // The symbol is a square two pixels smaller than the font's line height. For a 60-pixel title
    // and a 14-pixel line: icon 12, content 75, bordered hint 91 x 21.
    const int icon = metrics.height() - 2;
    const int textWidth = metrics.horizontalAdvance(displayedTitle());
    const int content = icon + kIconTitleSpacing + textWidth;
    if (m_config.style == ShareButtonConfig::Style::Bordered)
        return {content + 2 * kBorderedPaddingX, kBorderedHeight};
    // Plain buttons get one pixel on each side (paintEvent() starts at x = 1) and two pixels above
    // and below.
    return {content + 2, metrics.height() + 4};
}

bool ShareButton::event(QEvent* event) {
    // Font and palette changes only need a repaint, because the title font comes from Style and
    // not from the widget font.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    return QAbstractButton::event(event);
}

void ShareButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bordered = m_config.style == ShareButtonConfig::Style::Bordered;
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int iconSize = metrics.height() - 2;
    const QRect area = rect();

    QColor textColour, iconColour;
    if (bordered) {
        const bool dark = Style::isDark();
        QColor face = dark ? QColor(0x65, 0x65, 0x68) : QColor(0xFF, 0xFF, 0xFF);
        // When pressed, the dark face is lightened by 25 percent and the light face turns a fixed
        // light grey.
        if (isDown()) face = dark ? face.lighter(125) : QColor(0xE6, 0xE6, 0xE6);
        QColor edge = Style::foreground(Foreground::Primary);
        edge.setAlphaF(dark ? 0.12 : 0.18);
        QPainterPath path;
        // The path is inset by half a pixel so the 1-pixel edge falls on whole pixels instead of
        // blurring across two.
        path.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(path, face);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(path);
        textColour = Style::foreground(Foreground::Primary);
        iconColour = textColour;
    } else {
        textColour = Style::foreground(Foreground::Tertiary);
        iconColour = textColour;
        if (isDown()) {
            textColour = Style::foreground(Foreground::Secondary);
            iconColour = textColour;
        }
    }
    // A disabled button halves whatever alpha its colours already have.
    if (!isEnabled()) {
        textColour.setAlphaF(textColour.alphaF() * 0.5);
        iconColour.setAlphaF(iconColour.alphaF() * 0.5);
    }

    const QString title = displayedTitle();
    const int contentWidth = iconSize + kIconTitleSpacing + metrics.horizontalAdvance(title);
    // Bordered content is centred horizontally. Plain content sits one pixel from the leading
    // edge, matching sizeHint().
    int x = bordered ? (area.width() - contentWidth) / 2 : 1;
    const int iconY = (area.height() - iconSize) / 2;
    painter.drawPixmap(x, iconY, symbolPixmap(m_config.systemImage, iconSize, iconColour));
    x += iconSize + kIconTitleSpacing;

    painter.setFont(font);
    // The top of a vertically centred line box plus the ascent gives the baseline.
    const int baseline = (area.height() - metrics.height()) / 2 + metrics.ascent();
    if (bordered) {
        painter.setPen(textColour);
        painter.drawText(x, baseline, title);
        return;
    }
    // Plain: tertiary title with the highlight's characters in secondary. The
    // title starts after the leading space.
    const QList<int> bright = brightCharacters();
    const QColor brightColour = Style::foreground(Foreground::Secondary);
    for (int i = 0; i < title.size(); ++i) {
        // Drawn index 0 is the leading space, so it maps to -1 and is never bright.
        const int titleIndex = i - 1;
        painter.setPen(bright.contains(titleIndex) ? brightColour : textColour);
        const QString character = title.mid(i, 1);
        painter.drawText(x, baseline, character);
        // Each step advances by the difference of two prefix widths, not by the single character's
        // width, so kerning between neighbours is kept and the characters sit where the whole
        // title would put them.
        x += metrics.horizontalAdvance(title.left(i + 1)) - metrics.horizontalAdvance(title.left(i));
    }
}

void ShareButton::share() {
    // Clearing the pending close before the callback keeps one close per series of presses. The
    // new period starts in open(), and the earlier period is never announced.
    ShareSession& session = ShareSession::instance();
    session.cancelClose();
    if (m_config.onShareStarted) m_config.onShareStarted();
    session.open(m_config.item, this);
}

// ---- session -------------------------------------------------------------------

ShareSession::ShareSession() {
    m_closeTimer = new QTimer(this);
    // Single-shot: each period ends in one closePeriodEnded() unless it is restarted or cancelled.
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_closeTimer, &QTimer::timeout, this, &ShareSession::closePeriodEnded);
}

ShareSession& ShareSession::instance() {
    // The static initialiser creates the session once, on the first call. Parenting it to qApp
    // makes the application object delete it.
    static ShareSession* session = [] {
        auto* s = new ShareSession;
        // Lives as long as the application object.
        s->setParent(qApp);
        return s;
    }();
    return *session;
}

// The picker counts as open for the whole period, even after the user has dismissed the menu.
bool ShareSession::isOpen() const { return m_closeTimer->isActive(); }

void ShareSession::cancelClose() { m_closeTimer->stop(); }

QUrl ShareSession::emailAddress(const QString& text) {
    // toPercentEncoding leaves only unreserved characters as they are, so spaces, ampersands and
    // equals signs in the text cannot end the body value.
    return QUrl::fromEncoded(QByteArrayLiteral("mailto:?body=") + QUrl::toPercentEncoding(text), QUrl::StrictMode);
}

QUrl ShareSession::postOnXAddress(const QString& text) {
    return QUrl::fromEncoded(QByteArrayLiteral("https://x.com/intent/tweet?text=") + QUrl::toPercentEncoding(text),
                             QUrl::StrictMode);
}

void ShareSession::open(const QString& text, QWidget* anchor) {
    // This is announced on every press, even when a picker is already showing.
    NotificationCenter::defaultCenter().post(notifications::sharePickerDidOpen);
    if (anchor && anchor->window()) anchor->window()->activateWindow();

    // The previous press's menu is released first, so the session tracks only one picker.
    dropPicker();
    // The menu has no parent, so it is not destroyed with the anchor button; only dropPicker()
    // deletes it.
    auto* menu = new QMenu;
    // Closing the menu keeps the object, so picker() stays valid until the period ends.
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    // The menu is the context of each entry's connection, so the captured copies of the text are
    // released with it.
    connect(menu->addAction(QStringLiteral("Copy")), &QAction::triggered, menu,
            [text] { QGuiApplication::clipboard()->setText(text); });
    connect(menu->addAction(QStringLiteral("Email…")), &QAction::triggered, menu,
            [text] { openBuiltAddress(emailAddress(text)); });
    connect(menu->addAction(QStringLiteral("Post on X…")), &QAction::triggered, menu,
            [text] { openWebAddress(postOnXAddress(text)); });
    m_picker = menu;
    // The menu opens at the anchor's bottom-left corner in screen coordinates. With no anchor the
    // menu is built but not shown, and the period still starts.
    if (anchor) menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));

    scheduleClose();
}

void ShareSession::scheduleClose() {
    // Stopping first makes a repeated call restart the full period instead of keeping the old
    // deadline.
    m_closeTimer->stop();
    m_closeTimer->start(m_closePeriodMs);
}

void ShareSession::dropPicker() {
    if (!m_picker) return;
    QMenu* menu = m_picker;
    // The pointer is cleared before deletion, so picker() returns null from here on, even while a
    // visible menu waits to close.
    m_picker = nullptr;
    // A menu still open stays until the user closes it.
    if (menu->isVisible())
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    else
        menu->deleteLater();
}

void ShareSession::closePeriodEnded() {
    // The menu is released before the close is announced, so listeners see no picker.
    dropPicker();
    NotificationCenter::defaultCenter().post(notifications::sharePickerDidClose);
}

}  // namespace velmora::views
