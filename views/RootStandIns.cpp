#include "RootStandIns.h"

#include "PanelControls.h"
#include "ReadmeWebView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::views::standin {

namespace {
// Text is set as plain text, so markup characters in a skill name show literally.
QLabel* plain(const QString& text, const QFont& font, Foreground fg, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setForeground(label, fg);
    return label;
}

}  // namespace

DetailContentView::DetailContentView(ContentView* state, ReadmeWebView* readme, QWidget* parent)
    : QWidget(parent), m_state(state), m_readme(readme) {
    setObjectName(QStringLiteral("detailContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    m_title = plain(QString(), Style::font(TextStyle::Title2), Foreground::Primary, this);
    layout->addWidget(m_title);
    readme->setParent(this);
    layout->addWidget(readme);
    layout->addStretch(1);
    // int() truncates, so a reported 412.7 fixes the view at 412 points.
    connect(readme, &ReadmeWebView::contentHeightChanged, this,
            [this](qreal height) { m_readme->setFixedHeight(int(height)); });
}

void DetailContentView::refresh() {
    m_title->setText(m_state->selectedSkill() ? m_state->selectedSkill()->name() : QString());
    // setMarkdown skips markdown that is already loaded, so refreshing with the same README keeps
    // its page.
    if (m_state->displayedReadme()) {
        m_readme->setMarkdown(*m_state->displayedReadme());
        m_readme->show();
    } else {
        m_readme->hide();
    }
}

DetailPlaceholderView::DetailPlaceholderView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("detailPlaceholder"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plain(QStringLiteral("Select a skill"), Style::font(TextStyle::Callout), Foreground::Secondary,
                            this),
                      0, Qt::AlignCenter);
}

DeleteCardView::DeleteCardView(ContentView* state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("deleteCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    m_title = plain(QString(), Style::systemFont(14, QFont::DemiBold), Foreground::Primary, this);
    layout->addWidget(m_title, 0, Qt::AlignCenter);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, [this]() { m_state->setSkillPendingDelete(std::nullopt); });
    layout->addWidget(cancel, 0, Qt::AlignCenter);
}

void DeleteCardView::refresh() {
    m_title->setText(m_state->skillPendingDelete() ? m_state->skillPendingDelete()->name() : QString());
}

void DeleteCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An alpha of 26 out of 255 darkens what lies beneath by about a tenth.
    p.fillRect(rect(), QColor(0, 0, 0, 26));
}

// A press anywhere on the card except its Cancel button dismisses it too.
void DeleteCardView::mousePressEvent(QMouseEvent*) { m_state->setSkillPendingDelete(std::nullopt); }

}  // namespace velmora::views::standin
