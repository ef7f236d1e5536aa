#pragma once

// Interim forms of the views that the root composes, until their own widgets
// are in place: rows, empty and error views, dashboard, install prompt, detail
// content and the delete card. Each takes what the real one takes.

#include "ContentView.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace velmora::views {
class ReadmeWebView;
}

namespace velmora::views::standin {

class DetailContentView : public QWidget {
public:
    DetailContentView(ContentView* state, ReadmeWebView* readme, QWidget* parent = nullptr);
    void refresh();

private:
    ContentView* m_state;
    QLabel* m_title;
    ReadmeWebView* m_readme;
};

class DetailPlaceholderView : public QWidget {
public:
    explicit DetailPlaceholderView(QWidget* parent = nullptr);
};

class DeleteCardView : public QWidget {
public:
    DeleteCardView(ContentView* state, QWidget* parent = nullptr);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ContentView* m_state;
    QLabel* m_title;
};

}  // namespace velmora::views::standin
