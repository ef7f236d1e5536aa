// Gallery states of the README web view: a short README (with a task list).
// The README inside the detail pane (long, lists, tables) is pictured with the
// pane.

#include "Gallery.h"

#include "ReadmeWebView.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace velmora::views;

namespace {

const char* const kShortReadme = R"MD(# Frontend design

Builds **distinctive** interfaces with a clear visual direction. See [the guide](https://example.com/guide).

## Usage

- Pick a palette
- Write `tokens.css`

## Checklist

- [x] Contrast checked
- [ ] Motion reviewed

```bash
npm install && npm run build
```

> Keep it simple.

| Option | Meaning |
|---|---|
| `--dark` | dark theme |
)MD";

// A scroll area holding the web view sized to its reported height, as the
// detail pane holds it.
QWidget* paneWith(const QString& markdown) {
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* view = new ReadmeWebView(content);
    view->setObjectName(QStringLiteral("readme"));
    view->setFixedHeight(int(view->contentHeight()));
    QObject::connect(view, &ReadmeWebView::contentHeightChanged, view,
                     [view](qreal h) { view->setFixedHeight(int(std::ceil(h))); });
    view->setMarkdown(markdown);
    layout->addWidget(view);
    layout->addStretch();
    area->setWidget(content);
    return area;
}

bool pageReported(QWidget* root) {
    auto* view = root->findChild<ReadmeWebView*>(QStringLiteral("readme"));
    return view && view->contentHeight() != ReadmeWebView::kStartHeight;
}

const GalleryRegistration readmeShort(QStringLiteral("readme-short"), QSize(380, 420),
                                      [] { return paneWith(QString::fromUtf8(kShortReadme)); }, pageReported);

}  // namespace
