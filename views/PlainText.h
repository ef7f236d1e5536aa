#pragma once

// Outside text (catalog entries, X posts, SKILL.md, git output, error texts) is
// always shown as plain text: labels never interpret it as rich text, tooltips
// carry it escaped, and button and menu texts double its '&' so that it never
// becomes a mnemonic.

#include <QString>

class QLabel;
class QWidget;

namespace velmora::views {

// A label that shows `text` literally (Qt::PlainText, no links).
QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);
// Makes an existing label plain and sets its text.
void setPlainText(QLabel* label, const QString& text);

// A tooltip text that shows `text` literally (escaped rich text, line breaks
// kept); empty text gives an empty tooltip (none).
QString escapedToolTip(const QString& text);
void setPlainToolTip(QWidget* widget, const QString& text);

// Text for a button or menu item that shows `text` literally: every '&' doubled.
QString buttonSafeText(const QString& text);

}  // namespace velmora::views
