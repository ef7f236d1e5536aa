#pragma once

// The detail pane: the right-hand column of the panel, with everything shown
// about the one selected skill, or a placeholder while nothing is selected.
//
// The pane keeps no state of its own: it follows the ContentView values that it
// reads (selection, source, README text and loading flag, README height, the
// action states, the delete error, the installed list) and redraws after each
// update, once per turn of the event loop however many values changed. It
// rebuilds only the sections whose inputs changed, and keeps its scroll
// position while the same skill stays selected (a refresh hands it a fresh
// copy of the record); another skill starts at the top. Its scroll indicator
// is the result list's slim one, laid over the right padding.
//
// Layout, top to bottom, inside a vertical scroll area: the header (name, as a
// link only for an http(s) address; the subtitle; the Close button), the tags,
// the statistics of the current list with their caption or the origin badge,
// the action row, the tweet card (X list only), a divider, the description as
// selectable bullet sentences, then the README section: a spinner while the
// README loads (also over an older text), else the README page at
// ContentView::readmeHeight, else nothing.
//
// Clicks in the pane never take the keyboard from the search field: its texts
// and buttons take no focus, and the scroll area only takes it by Tab (for
// scrolling with keys), showing a focus ring while it has it. Selected text is
// copied through copySelection.
//
// A README section never shows another README's page: after a switch, the
// section keeps the loading look until the web view has drawn the new page.
//
// The README page is the one ReadmeWebView of the panel, which its owner builds
// before the panel is first shown: the pane takes it at construction, places it
// in its README section and never deletes it. The section is as tall as the
// page; the view covers only the part of it in sight, and the page moves in
// step with the pane's scroll, so the pane's one scroll bar and the wheel read
// a README of any length to its end.

#include "PopoverTypes.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QScrollBar;
class QStackedLayout;
class QVBoxLayout;

namespace velmora {
class ContentView;
class Skill;
}  // namespace velmora

namespace velmora::views {

class OverlayScrollIndicator;
class ReadmeWebView;
class SkillActionsView;

class DetailPaneView : public QWidget {
    Q_OBJECT

public:
    DetailPaneView(ContentView* view, ReadmeWebView* readmeView, QWidget* parent = nullptr);
    ~DetailPaneView() override;

    // Brings every section up to date at once (normally done on the next turn
    // of the event loop after a change).
    void refreshNow();

    // The text selected in the pane: in the README or in one of its
    // selectable texts (empty: none). A press in one of them clears the
    // selection in the others, so there is one at most.
    QString selectedText() const;
    // Puts the selected text on the clipboard as plain text; false when
    // nothing is selected.
    bool copySelection() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Ctrl+C while the pane's scroll area has the keyboard (reached by Tab).
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Dirty : unsigned { SkillSections = 1, Actions = 2, Readme = 4, ReadmeHeight = 8, All = 15 };
    void markDirty(unsigned what);
    void rebuildSkillSections(const Skill& skill);
    void rebuildHeader(const Skill& skill, const std::optional<QString>& subtitle);
    void rebuildTags(const Skill& skill);
    void rebuildStats(const Skill& skill, Source source);
    void rebuildTweetCard(const Skill& skill, Source source);
    void rebuildBullets(const Skill& skill);
    void rebuildReadme();
    void applyReadmeHeight();
    void placeReadmeView();
    void clearSelectionsBut(QObject* pressed);
    QList<QLabel*> selectableTexts() const;
    void clearLayout(QLayout* layout);
    void placeCloseButton();

    // What each section was built from; none when it is to be built anew.
    struct SectionKeys {
        std::optional<QStringList> header, tags, stats, tweet, bullets;
    };

    ContentView* m_view;
    // The id of the skill shown; none while the placeholder shows.
    std::optional<QString> m_shownId;
    SectionKeys m_sectionKeys;
    bool m_restyleBullets = false;
    QPointer<ReadmeWebView> m_readmeView;
    unsigned m_dirty = All;
    bool m_refreshPosted = false;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_placeholder = nullptr;
    QScrollArea* m_scroll = nullptr;
    QScrollBar* m_scrollIndicator = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;

    QWidget* m_header = nullptr;
    QPointer<QWidget> m_close;
    QWidget* m_tags = nullptr;
    QWidget* m_stats = nullptr;
    QWidget* m_caption = nullptr;
    SkillActionsView* m_actions = nullptr;
    QWidget* m_tweetCard = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_bullets = nullptr;
    QWidget* m_readmeDivider = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_readmeTitle = nullptr;
    QWidget* m_readmeSection = nullptr;
    // The focus ring over the pane while its scroll area has the keyboard.
    QWidget* m_focusRing = nullptr;
    // The README view has not drawn the README to show yet: the section shows
    // the loading look and keeps the view out of sight (not hidden, so that
    // it goes on drawing).
    bool m_readmeWaitsForPaint = false;
};

}  // namespace velmora::views
