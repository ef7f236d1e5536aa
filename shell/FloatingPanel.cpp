#include "FloatingPanel.h"

#include "PanelPlacement.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace velmora {

namespace {
QPainterPath roundedPath(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, panel::kCornerRadius, panel::kCornerRadius);
    return path;
}
}  // namespace

FloatingPanel::FloatingPanel(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Velmora"));
    setObjectName(QStringLiteral("FloatingPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(int(panel::kWidth), int(panel::kHeight));
    if (content) setContent(content);
}

void FloatingPanel::setContent(QWidget* content) {
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (!content) return;
    content->setParent(this);
    layout()->addWidget(content);
    setFocusProxy(content);
}

void FloatingPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) Q_EMIT deactivated();
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Shapes the window (also without a compositor) and clips the content to the
    // rounded rectangle.
    setMask(QRegion(roundedPath(QRectF(rect())).toFillPolygon().toPolygon()));
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(QRectF(rect())), palette().window());
}

}  // namespace velmora
