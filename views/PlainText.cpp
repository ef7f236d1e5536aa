#include "PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace velmora::views {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    setPlainText(label, text);
    return label;
}

void setPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setOpenExternalLinks(false);
    label->setText(text);
}

QString escapedToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    // convertFromPlainText escapes the markup characters and wraps the result
    // in a paragraph, so the tooltip is always read as (harmless) rich text.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget* widget, const QString& text) { widget->setToolTip(escapedToolTip(text)); }

QString buttonSafeText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

}  // namespace velmora::views
