// Gallery states of the detail pane: a catalog skill with its README, a long
// README scrolled to its end, a README with a long numbered list and a wide
// table, its menu over a selection, the pane reached with Tab, with the README
// loading, without a README, an X skill with its tweet
// card, an installed skill, nothing selected, and the delete card over the
// pane.

#include "Gallery.h"

#include "ContentView.h"
#include "DataFolder.h"
#include "DeleteConfirmationOverlay.h"
#include "DetailPaneView.h"
#include "ReadmeWebView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWidget>

using namespace velmora;
using namespace velmora::views;

namespace {

constexpr int kPaneWidth = 429;  // 750 - 320 - the divider
constexpr int kPaneHeight = 700;

const char* kReadme = R"(# PDF Tools

Read, fill and merge **PDF forms** from the agent, offline.

## Install

```sh
git clone https://github.com/alice/pdf-tools ~/.claude/skills/pdf-tools
```

## Usage

- Ask for a form by name; the skill fills the fields it knows.
- Use `merge` to join files, `split` to cut them.
- See [the docs](https://example.org/pdf-tools) for options.

> Scanned pages need the OCR skill.
)";

// The popover state of the pictures: a store over an empty catalog in a folder
// of its own, so that nothing of the user's is read.
ContentView* makeView(QObject* owner) {
    static QTemporaryDir root;
    static const bool prepared = [] {
        const QString builtin = root.path() + QStringLiteral("/builtin");
        QDir().mkpath(builtin);
        for (const char* file : {"/skills.json", "/trending.json", "/x-trending.json"}) {
            QFile f(builtin + QString::fromLatin1(file));
            if (f.open(QIODevice::WriteOnly)) f.write("[]");
        }
        qputenv("HOME", (root.path() + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
        qputenv("VELMORA_RAW_HOST", "http://127.0.0.1:9");
        builtin::setOverrideDirectoryForTesting(builtin);
        return true;
    }();
    Q_UNUSED(prepared);
    auto* view = new ContentView(owner);
    // Once the lists are loaded, the popover's reactions to state changes
    // (source rules, the selection kept in the results) stay out of the picture.
    SkillsStore* store = view->store();
    QDeadlineTimer deadline(galleryWaitMs());
    while (!(store->availableSearchIndex() && store->trendingSearchIndex() && store->twitterSearchIndex()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    view->setSuppressSessionChangeHandlers(true);
    return view;
}

Skill catalogSkill() {
    Skill s;
    s.setId(QStringLiteral("alice/pdf-tools"));
    s.setName(QStringLiteral("PDF Tools"));
    s.setDescription(QStringLiteral("Read and fill PDF forms without leaving the agent. Merges and splits files. "
                                    "Works offline"));
    s.setGithubUrl(QStringLiteral("https://github.com/alice/pdf-tools"));
    s.setAuthorHandle(QStringLiteral("alice"));
    s.setTags({QStringLiteral("pdf"), QStringLiteral("forms"), QStringLiteral("documents"),
               QStringLiteral("office"), QStringLiteral("automation"), QStringLiteral("offline")});
    s.setStars(12345);
    s.setLastUpdated(QStringLiteral("2025-03-04T10:00:00Z"));
    s.setInstallCmd(QStringLiteral("git clone https://github.com/alice/pdf-tools ~/.claude/skills/pdf-tools"));
    return s;
}

Skill xSkill() {
    Skill s = catalogSkill();
    s.setId(QStringLiteral("bob/slides"));
    s.setName(QStringLiteral("Slides from notes"));
    s.setDescription(QStringLiteral("Turns markdown notes into slide decks. Keeps your theme"));
    s.setTags({QStringLiteral("slides")});
    s.setTweetUrl(QStringLiteral("https://x.com/bob/status/1"));
    s.setTweetAuthorHandle(QStringLiteral("bob_builds"));
    s.setTweetLikes(1250);
    s.setTweetViews(48200);
    s.setTweetText(QStringLiteral("Made a skill that turns my meeting notes into a slide deck in one go. "
                                  "It keeps the company theme too, which I did not expect to work this well."));
    return s;
}

Skill installedSkill() {
    Skill s = catalogSkill();
    s.setId(QStringLiteral("codex:pdf-tools"));
    s.setOrigin(QStringLiteral("Codex"));
    s.setInstallCmd(QStringLiteral("/home/user/.codex/skills/pdf-tools"));
    return s;
}

struct Picture {
    QWidget* root;
    ContentView* view;
    ReadmeWebView* readme;
};

// The picture's root: it lends its README view to the pane, which lets go of
// it, so the root deletes it (and its web page) itself, as the panel does.
class PaneRoot : public QWidget {
public:
    QPointer<ReadmeWebView> readme;
    ~PaneRoot() override { delete readme; }
};

Picture pane(Source source, const std::optional<Skill>& skill) {
    auto* root = new PaneRoot;
    root->setAutoFillBackground(true);
    ContentView* view = makeView(root);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* readme = new ReadmeWebView(root);
    root->readme = readme;
    layout->addWidget(new DetailPaneView(view, readme, root));
    view->setSource(source);
    view->setSelectedId(skill ? std::optional<QString>(skill->id()) : std::nullopt);
    view->setSelectedSkill(skill);
    return {root, view, readme};
}

bool readmeShown(QWidget* root) {
    auto* readme = root->findChild<ReadmeWebView*>();
    return readme && readme->loadedMarkdown() && !readme->loadedMarkdown()->isEmpty() &&
           readme->contentHeight() != ReadmeWebView::kStartHeight && readme->showsMarkdown(*readme->loadedMarkdown()) &&
           !readme->visibleRegion().isEmpty();
}

const GalleryRegistration withReadme(
    "detail-readme", QSize(kPaneWidth, kPaneHeight),
    [] {
        Picture p = pane(Source::Available, catalogSkill());
        p.view->setDisplayedReadme(QString::fromUtf8(kReadme));
        return p.root;
    },
    readmeShown);

// 35 sections in 20,000 characters, the most the loader keeps.
QString longReadme() {
    QString text = QStringLiteral("# Long README\n\n");
    for (int i = 1; i <= 35; ++i) {
        text += QStringLiteral("## Section %1 of 35\n\n").arg(i);
        while (text.size() < i * 565) text += QStringLiteral("Words that fill a paragraph of section %1. ").arg(i);
        text += QStringLiteral("\n\n");
    }
    return text + QStringLiteral("The last line of the README.\n");
}

const GalleryRegistration longReadmeAtItsEnd(
    "detail-readme-long-end", QSize(kPaneWidth, kPaneHeight),
    [] {
        Picture p = pane(Source::Available, catalogSkill());
        p.view->setDisplayedReadme(longReadme());
        return p.root;
    },
    [](QWidget* root) {
        auto* scroll = root->findChild<QScrollArea*>(QStringLiteral("detailScroll"));
        auto* readme = root->findChild<ReadmeWebView*>();
        if (!readmeShown(root) || readme->contentHeight() < 8000) return false;
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        return readme->pageOffset() > 0;
    });

const char* kListsAndTables = R"(A [relative link](docs/setup.md) and a [web link](https://example.com).

1. Clone the repository
2. Install the tools
3. Copy the settings
4. Check the folder
5. Link the skill
6. Open the agent
7. Ask for a summary
8. Read the output
9. Fix the warnings
10. Run it again
11. Commit the result
12. Share it

| Option | Short | Type | Default | Scope | Since | Env | Example | Notes | Deprecated | Owner | Link |
|---|---|---|---|---|---|---|---|---|---|---|---|
| `--theme` | `-t` | string | light | user | 1.0 | THEME | `--theme dark` | follows the system | no | ui | docs |
| `--width` | `-w` | number | 750 | user | 1.2 | WIDTH | `--width 640` | in points | no | ui | docs |

- A bullet list
- keeps its indent
)";

const GalleryRegistration listsAndTables(
    "detail-readme-lists-tables", QSize(kPaneWidth, kPaneHeight),
    [] {
        Skill s = catalogSkill();
        s.setTags({});
        s.setDescription(QStringLiteral("Numbered steps and a wide table."));
        Picture p = pane(Source::Available, s);
        p.view->setDisplayedReadme(QString::fromUtf8(kListsAndTables));
        return p.root;
    },
    readmeShown);

// The README's menu over a selected paragraph, with the edge that every menu
// of the app has (it must read against the pane in dark too). The menu is a
// popup window in the app; here it is drawn inside the picture, where a right
// click on the selection opens it.
const GalleryRegistration contextMenu(
    "detail-readme-context-menu", QSize(kPaneWidth, kPaneHeight),
    [] {
        Picture p = pane(Source::Available, catalogSkill());
        p.view->setDisplayedReadme(QString::fromUtf8(kReadme));
        return p.root;
    },
    [](QWidget* root) {
        auto* readme = root->findChild<ReadmeWebView*>();
        if (!readmeShown(root)) return false;
        if (root->findChild<QMenu*>()) return true;
        if (!root->property("selecting").toBool()) {
            root->setProperty("selecting", true);
            readme->page()->runJavaScript(QStringLiteral(
                "(function () { const p = document.querySelector('#root p'); const r = document.createRange();"
                " r.selectNodeContents(p); const s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"
                " const b = p.getBoundingClientRect(); document.documentElement.dataset.menuAt = [b.left + 120, b.top + b.height - 4].join(); })()"));
            return false;
        }
        if (readme->selectedText().isEmpty()) return false;
        readme->page()->runJavaScript(QStringLiteral("document.documentElement.dataset.menuAt"),
                                      [root = QPointer<QWidget>(root), readme](const QVariant& value) {
                                          const QStringList at = value.toString().split(QLatin1Char(','));
                                          if (!root || at.size() != 2 || root->findChild<QMenu*>()) return;
                                          QMenu* menu = ReadmeWebView::makeContextMenu(readme->selectedText(), QUrl(), root);
                                          menu->setWindowFlags(Qt::Widget);
                                          menu->adjustSize();
                                          menu->move(readme->mapTo(root, QPoint(int(at[0].toDouble()), int(at[1].toDouble()))));
                                          menu->show();
                                      });
        return false;
    });

// The pane reached with Tab (to scroll it with keys): its focus ring.
const GalleryRegistration focusRing(
    "detail-focus-ring", QSize(kPaneWidth, 420),
    [] { return pane(Source::Available, catalogSkill()).root; },
    [](QWidget* root) {
        if (!root->isActiveWindow()) {
            root->activateWindow();
            return false;
        }
        auto* scroll = root->findChild<QScrollArea*>(QStringLiteral("detailScroll"));
        if (scroll->hasFocus()) return true;
        scroll->setFocus(Qt::TabFocusReason);
        return false;
    });

VELMORA_GALLERY_STATE(detailSpinner, "detail-readme-loading", kPaneWidth, 420) {
    Picture p = pane(Source::Available, catalogSkill());
    // An older text is held while the next one loads: the spinner wins.
    p.view->setDisplayedReadme(QString::fromUtf8(kReadme));
    p.view->setIsLoadingReadme(true);
    return p.root;
}

VELMORA_GALLERY_STATE(detailNoReadme, "detail-no-readme", kPaneWidth, 420) {
    Skill s = catalogSkill();
    s.setGithubUrl(QStringLiteral("file:///etc/passwd"));
    s.setLastUpdated(QStringLiteral("2025-03-04T10:00:00.250Z"));
    Picture p = pane(Source::Available, s);
    p.view->setCodexInstallState(SkillInstallState::failed(QStringLiteral("Skill already exists at target")));
    return p.root;
}

VELMORA_GALLERY_STATE(detailX, "detail-x", kPaneWidth, 520) {
    return pane(Source::Twitter, xSkill()).root;
}

VELMORA_GALLERY_STATE(detailTrending, "detail-trending", kPaneWidth, 420) {
    Skill s = catalogSkill();
    s.setInstalls(48210);
    s.setTrendingRank(3);
    s.setTrendingSource(QStringLiteral("Skills directory"));
    return pane(Source::Trending, s).root;
}

VELMORA_GALLERY_STATE(detailInstalled, "detail-installed", kPaneWidth, 420) {
    Picture p = pane(Source::Installed, installedSkill());
    p.view->setDeleteError(QStringLiteral("Delete blocked: unexpected skill path"));
    return p.root;
}

VELMORA_GALLERY_STATE(detailPlaceholder, "detail-placeholder", kPaneWidth, 420) {
    return pane(Source::Available, std::nullopt).root;
}

const GalleryRegistration deleteCard(
    "detail-delete-card", QSize(kPaneWidth, 520),
    [] {
        Picture p = pane(Source::Installed, installedSkill());
        new DeleteConfirmationOverlay(p.view, p.root);
        p.view->setSkillPendingDelete(installedSkill());
        return p.root;
    },
    // Once the card has faded in.
    [](QWidget* root) {
        auto* overlay = root->findChild<DeleteConfirmationOverlay*>();
        return overlay && overlay->isVisible() && !overlay->graphicsEffect();
    });

}  // namespace
