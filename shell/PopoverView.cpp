#include "PopoverView.h"

#include "ContentView.h"
#include "Diagnostics.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace velmora {

namespace {

// A minimal view of ContentView: the search field is bound to `query`, the list
// shows the names in `cachedResults`. ContentView itself debounces the query,
// recomputes the results and reloads the catalog lists; this view tells it when
// it comes on and leaves the screen and which window is the panel's.
class InterimPopoverView : public QWidget {
public:
    InterimPopoverView() {
        setObjectName(QStringLiteral("ContentView"));
        m_state = new ContentView(this);
        m_state->setKeyMonitorBlocker(
            []() { return QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr; });

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("searchField"));
        m_field->setPlaceholderText(QStringLiteral("Search skills"));
        m_field->setClearButtonEnabled(true);
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("resultList"));
        layout->addWidget(m_field);
        layout->addWidget(m_list);
        setFocusProxy(m_field);

        connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (text != m_state->query()) m_state->setQuery(text);
        });
        connect(m_state, &ContentView::queryChanged, this, [this]() {
            if (m_field->text() != m_state->query()) m_field->setText(m_state->query());
        });
        connect(m_state, &ContentView::searchFocusedChanged, this, [this]() {
            if (m_state->searchFocused()) m_field->setFocus(Qt::OtherFocusReason);
        });
        connect(m_state, &ContentView::cachedResultsChanged, this, [this]() { showResults(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        m_state->setPanelWindow(window()->windowHandle());
        m_state->viewDidAppear();
    }

    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        m_state->viewDidDisappear();
    }

private:
    void showResults() {
        const QList<Skill>& results = m_state->cachedResults();
        m_list->clear();
        for (const Skill& skill : results) m_list->addItem(skill.name());
        if (m_state->query().trimmed().isEmpty()) return;
        diagnostics::trace(QStringLiteral("[ContentView] Results for \"%1\": %2%3")
                               .arg(m_state->query())
                               .arg(results.size())
                               .arg(results.isEmpty() ? QString()
                                                      : QStringLiteral(" (first: %1)").arg(results.first().name())));
    }

    ContentView* m_state = nullptr;
    QLineEdit* m_field = nullptr;
    QListWidget* m_list = nullptr;
};

}  // namespace

QWidget* createPopoverView() { return new InterimPopoverView; }

}  // namespace velmora
