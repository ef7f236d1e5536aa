// The detail pane and the delete card as real widgets on the offscreen
// platform, driven by a real ContentView (catalog files of the test, a
// temporary home): what each part shows for each list and record, which texts
// are links, the README section's states, the Close button's hit area, the
// action row, and the card's keys and clicks.

#include "ContentView.h"
#include "DataFolder.h"
#include "DeleteConfirmationOverlay.h"
#include "DetailPaneView.h"
#include "DetailTexts.h"
#include "DetailWidgets.h"
#include "ReadmeLoader.h"
#include "ReadmeWebView.h"
#include "SkillListView.h"
#include "Style.h"
#include "TestSupport.h"
#include "UrlOpener.h"
#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include <signal.h>

using namespace velmora;
using namespace velmora::views;
using velmora::test::TempEnvironment;
using velmora::test::waitFor;
using velmora::test::writeFile;

namespace {

// Records every address handed to the opener.
struct UrlRecorder {
    // Installs a recording opener for this recorder's lifetime, so link clicks are captured in
    // `opened` and nothing is actually opened during the tests.
    UrlRecorder() {
        setUrlOpener([this](const QUrl& url) { opened.append(url); });
    }
    // Resets the opener to an empty function when the recorder goes away, so no later click writes
    // into a destroyed list.
    ~UrlRecorder() { setUrlOpener({}); }
    QList<QUrl> opened;
};

// A catalog skill that fills every field the pane draws. The name holds markup and an ampersand so
// tests can check it stays literal, the description has two sentences (the second with no final
// period), and the date carries fractional seconds.
Skill catalogSkill() {
    Skill s;
    s.setId(QStringLiteral("alice/pdf-tools"));
    s.setName(QStringLiteral("PDF <b>Tools</b> & Co"));
    s.setDescription(QStringLiteral("Read and fill PDF forms. Works offline"));
    s.setGithubUrl(QStringLiteral("https://github.com/alice/pdf-tools"));
    s.setAuthorHandle(QStringLiteral("alice"));
    s.setTags({QStringLiteral("pdf"), QStringLiteral("forms")});
    s.setStars(12345);
    s.setLastUpdated(QStringLiteral("2025-03-04T10:00:00.123Z"));
    s.setInstallCmd(QStringLiteral("git clone https://github.com/alice/pdf-tools ~/.claude/skills/pdf-tools"));
    return s;
}

// Builds a real ContentView over an isolated temporary home and puts a DetailPaneView with a
// ReadmeWebView into a 429 by 800 window. Each test then drives the view's state and reads the
// pane's widgets by object name.
class DetailPaneTest : public ::testing::Test {
protected:
    // Fixes the default locale to US English for the whole suite, so number and date texts such as
    // "12.3k" do not depend on the machine; TearDownTestSuite puts back the C locale.
    static void SetUpTestSuite() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    static void TearDownTestSuite() { QLocale::setDefault(QLocale::c()); }

    void SetUp() override {
        env = std::make_unique<TempEnvironment>();
        // Set on the temporary environment before ContentView is created, so any read of it while
        // the view is built sees this value.
        env->set("VELMORA_RAW_HOST", "http://127.0.0.1:9");
        const QString builtinDir = env->root() + QStringLiteral("/builtin");
        // Writes the three builtin list files, each holding an empty JSON array, into a folder of
        // the temporary root, and points the builtin override at that folder.
        for (const char* file : {"/skills.json", "/trending.json", "/x-trending.json"})
            writeFile(builtinDir + QString::fromLatin1(file), "[]");
        builtin::setOverrideDirectoryForTesting(builtinDir);

        view = std::make_unique<ContentView>();
        // These tests are about drawing: once the lists are loaded, the
        // popover's reactions to state changes (source rules, saved state) stay
        // out of the way.
        SkillsStore* store = view->store();
        // Waits until the store has built all three search indexes, so the lists have finished
        // loading before session handlers are suppressed; the processEvents after it runs whatever
        // work the load queued.
        ASSERT_TRUE(waitFor([&] {
            return store->availableSearchIndex() && store->trendingSearchIndex() && store->twitterSearchIndex();
        }));
        QCoreApplication::processEvents();
        view->setSuppressSessionChangeHandlers(true);
        // The window has no margins around the pane, so the pane's width is the window's width;
        // later tests compare widths and edges against the pane itself.
        window = std::make_unique<QWidget>();
        window->resize(429, 800);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        readme = new ReadmeWebView(window.get());
        pane = new DetailPaneView(view.get(), readme, window.get());
        layout->addWidget(pane);
        window->show();
        // Makes the window the active one, so focus and key events reach it.
        QApplication::setActiveWindow(window.get());
    }

    void TearDown() override {
        // The window goes first, taking the pane with it. The pane was built on the view, so it is
        // gone before the view is reset.
        window.reset();
        // The pane lets go of the README view, which belongs to its owner.
        delete readme;
        view.reset();
        // Clears the builtin override before the environment, and with it the folder the override
        // points to, is removed.
        builtin::setOverrideDirectoryForTesting(QString());
        env.reset();
    }

    // Sets the list first and the selection second, then settles, so the pane draws the skill as
    // that list shows it.
    void show(const Skill& skill, Source source) {
        view->setSource(source);
        view->setSelectedSkill(skill);
        settle();
    }
    // Runs pending events, forces the pane to rebuild now with refreshNow, then runs the events
    // that the rebuild posted (layouts, resizes), so what the test reads is the pane's current
    // look.
    void settle() {
        QCoreApplication::processEvents();
        pane->refreshNow();
        QCoreApplication::processEvents();
    }

    // Finds a pane descendant by object name; returns null when no widget of that name and type
    // exists, for example while a part is not built.
    template <typename T = QWidget>
    T* child(const char* name) const {
        return pane->findChild<T*>(QString::fromLatin1(name));
    }
    QString text(const char* name) const {
        auto* label = child<QLabel>(name);
        return label && label->isVisibleTo(pane) ? label->text() : QStringLiteral("<none>");
    }
    // isVisibleTo(pane) checks visibility relative to the pane, so the result does not depend on
    // whether the window itself is shown.
    bool visible(const char* name) const {
        QWidget* w = child(name);
        return w && w->isVisibleTo(pane);
    }
    // Lists each statistic as its symbol name plus its text, such as "star 12.3k", in the order
    // findChildren returns them; it assumes the detailStats row exists.
    QStringList statistics() const {
        QStringList out;
        for (QWidget* stat : child("detailStats")->findChildren<QWidget*>(QStringLiteral("statistic")))
            out << stat->property("symbolName").toString() + QLatin1Char(' ') +
                       stat->findChild<QLabel*>(QStringLiteral("statisticText"))->text();
        return out;
    }

    std::unique_ptr<TempEnvironment> env;
    std::unique_ptr<ContentView> view;
    std::unique_ptr<QWidget> window;
    // Raw pointers: the pane is owned by the window, and the README view is deleted explicitly in
    // TearDown.
    ReadmeWebView* readme = nullptr;
    DetailPaneView* pane = nullptr;
};

}  // namespace

// No selection shows the placeholder; selecting a skill shows the scroll area instead, and
// clearing the selection brings the placeholder back.
TEST_F(DetailPaneTest, PlaceholderWithoutSelectionAndColumnWithOne) {
    EXPECT_TRUE(visible("detailPlaceholder"));
    EXPECT_EQ(text("detailPlaceholderText"), QStringLiteral("Select a skill"));
    EXPECT_FALSE(visible("detailScroll"));

    show(catalogSkill(), Source::Available);
    EXPECT_FALSE(visible("detailPlaceholder"));
    EXPECT_TRUE(visible("detailScroll"));
    // Outside text is shown literally.
    EXPECT_EQ(text("detailName"), QStringLiteral("PDF <b>Tools</b> & Co"));
    // PlainText is the reason the name's "<b>" and "&" come out as typed rather than as bold text
    // and an entity.
    EXPECT_EQ(child<QLabel>("detailName")->textFormat(), Qt::PlainText);

    view->setSelectedSkill(std::nullopt);
    settle();
    EXPECT_TRUE(visible("detailPlaceholder"));
}

// The subtitle depends on the list and on who is named. From the table: an author gives "by
// @author" and wins over a publisher, a publisher alone gives "via @publisher" only on Discover,
// and the X list never shows a subtitle.
TEST_F(DetailPaneTest, SubtitleFollowsTheListAndTheAttribution) {
    struct Case {
        Source source;
        QString authorHandle;
        QString publisherHandle;  // with provenance "catalog"
        QString subtitle;
    };
    const QList<Case> cases = {
        {Source::Available, "alice", "", "by @alice"},
        {Source::Available, "", "pub", "via @pub"},
        {Source::Available, "", "", "<none>"},
        {Source::Trending, "alice", "pub", "by @alice"},
        {Source::Trending, "", "pub", "<none>"},
        {Source::Twitter, "", "", "<none>"},
        {Source::Installed, "bob", "", "by @bob"},
    };
    for (const Case& c : cases) {
        Skill s = catalogSkill();
        // Gives each case its own id, such as "id-<source number>-alice", so every show selects a
        // different skill rather than an equal one.
        s.setId(QStringLiteral("id-%1-%2").arg(int(c.source)).arg(c.authorHandle + c.publisherHandle));
        s.setAuthorHandle(c.authorHandle);
        // The publisher is set together with the "catalog" provenance only when the case names a
        // publisher, so author-only cases carry no provenance.
        if (!c.publisherHandle.isEmpty()) {
            s.setPublisherHandle(c.publisherHandle);
            s.setProvenanceType(QStringLiteral("catalog"));
        }
        show(s, c.source);
        EXPECT_EQ(text("detailSubtitle"), c.subtitle) << toText(c.source).toStdString() << " " << c.authorHandle.toStdString();
    }
}

// Checks that only the https address turns a text into a link. A file address, a javascript
// address and an empty one stay plain text, with no pointing-hand cursor, and clicking them opens
// nothing.
TEST_F(DetailPaneTest, OnlyHttpAddressesBecomeLinks) {
    UrlRecorder recorder;
    const QList<std::pair<QString, bool>> cases = {
        {"https://github.com/alice/pdf-tools", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& [address, link] : cases) {
        // The name on Discover and the X caption and tweet author on the X list.
        Skill s = catalogSkill();
        // The id, GitHub address and tweet address all take the case's address, so every label
        // checked gets the same one.
        s.setId(address);
        s.setGithubUrl(address);
        s.setTweetUrl(address);
        s.setTweetText(QStringLiteral("Look at this"));
        for (Source source : {Source::Available, Source::Twitter}) {
            show(s, source);
            for (const char* name : {"detailName", "detailCaption", "detailTweetAuthor"}) {
                // On Discover only the name is checked; the caption and tweet author are parts of
                // the X list.
                if (source == Source::Available && name != std::string_view("detailName")) continue;
                auto* label = child<LinkText>(name);
                ASSERT_TRUE(label) << name;
                const std::string what = address.toStdString() + " " + name;
                EXPECT_EQ(label->isLink(), link) << what;
                EXPECT_EQ(label->cursor().shape() == Qt::PointingHandCursor, link) << what;
                recorder.opened.clear();
                // Clicks at (3, 3), inside the top-left of the label where its text begins.
                QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
                // A link click hands exactly its address to the opener; a plain text hands over
                // nothing.
                EXPECT_EQ(recorder.opened, link ? QList<QUrl>{QUrl(address)} : QList<QUrl>{}) << what;
            }
            // Clears the selection before the next list, so the same skill is selected afresh
            // instead of being treated as an unchanged copy.
            view->setSelectedSkill(std::nullopt);
        }
    }
    // The X caption is secondary as a link and tertiary as plain text.
    Skill s = catalogSkill();
    s.setTweetUrl(QStringLiteral("https://x.com/a/status/1"));
    show(s, Source::Twitter);
    EXPECT_EQ(child<QLabel>("detailCaption")->palette().color(QPalette::WindowText),
              Style::foreground(Foreground::Secondary));
    // A new id makes this a different skill; with no tweet address, the caption is plain text and
    // takes the tertiary colour.
    s.setId(QStringLiteral("other"));
    s.setTweetUrl(std::nullopt);
    show(s, Source::Twitter);
    EXPECT_EQ(child<QLabel>("detailCaption")->palette().color(QPalette::WindowText),
              Style::foreground(Foreground::Tertiary));
}

// The statistics and caption of each list. Discover shows stars and date, Trending shows installs
// and optional rank, X shows likes and optional views, Installed shows none; the caption names the
// trending feed or the tweet author.
TEST_F(DetailPaneTest, StatisticsAndCaptionPerList) {
    struct Case {
        const char* what;
        Source source;
        std::function<void(Skill&)> edit;
        QStringList statistics;
        QString caption;
    };
    // The expected date for a strict ISO time comes from the same detailDateText the pane uses, so
    // the test does not hard-code the locale's date format.
    const QString date = detailDateText(QStringLiteral("2025-03-04T10:00:00Z"));
    // Worked numbers: 12345 stars read "12.3k", 1050 installs "1.1k", 999950 likes "1000k" and
    // 1000000 views "1M". The default date with fractional seconds shows only as "2025-03-04".
    const QList<Case> cases = {
        {"discover, strict date", Source::Available,
         [](Skill& s) { s.setLastUpdated(QStringLiteral("2025-03-04T10:00:00Z")); },
         {"star 12.3k", "clock " + date}, "<none>"},
        {"discover, fractional seconds", Source::Available, [](Skill&) {}, {"star 12.3k", "clock 2025-03-04"},
         "<none>"},
        {"trending without installs or rank", Source::Trending, [](Skill&) {}, {"triangle.fill 0"}, "<none>"},
        {"trending with rank and feed", Source::Trending,
         [](Skill& s) {
             s.setInstalls(1050);
             s.setTrendingRank(3);
             s.setTrendingSource(QStringLiteral("the feed"));
         },
         {"triangle.fill 1.1k", "number #3"}, "Trending on the feed"},
        {"x without author", Source::Twitter, [](Skill&) {}, {"heart.fill 0"}, "Trending on X by X"},
        {"x with name", Source::Twitter,
         [](Skill& s) {
             s.setTweetAuthorName(QStringLiteral("Ann"));
             // An empty handle makes the caption fall back to the author's name; the next case
             // shows that a handle wins over the name.
             s.setTweetAuthorHandle(QString());
             s.setTweetLikes(999950);
             s.setTweetViews(1000000);
         },
         {"heart.fill 1000k", "eye 1M"}, "Trending on X by Ann"},
        {"x with handle", Source::Twitter,
         [](Skill& s) {
             s.setTweetAuthorName(QStringLiteral("Ann"));
             s.setTweetAuthorHandle(QStringLiteral("ann"));
         },
         {"heart.fill 0"}, "Trending on X by @ann"},
        {"installed", Source::Installed, [](Skill&) {}, {}, "<none>"},
    };
    // A running counter gives each case a distinct id, so no case is treated as the previous skill
    // with changed fields.
    int n = 0;
    for (const Case& c : cases) {
        Skill s = catalogSkill();
        s.setId(QString::number(++n));
        c.edit(s);
        show(s, c.source);
        EXPECT_EQ(statistics(), c.statistics) << c.what;
        EXPECT_EQ(text("detailCaption"), c.caption) << c.what;
    }
}

// The Installed origin badge takes a system colour per known origin, and the secondary foreground
// for any other origin. A skill with no origin shows no badge and no statistics row.
TEST_F(DetailPaneTest, OriginBadgeColours) {
    const QList<std::pair<std::optional<QString>, QColor>> cases = {
        {QStringLiteral("Claude"), Style::color(SystemColor::Blue)},
        {QStringLiteral("Codex"), Style::color(SystemColor::Green)},
        {QStringLiteral("Agents"), Style::color(SystemColor::Purple)},
        {QStringLiteral("Elsewhere"), Style::foreground(Foreground::Secondary)},
        {std::nullopt, QColor()},
    };
    int n = 0;
    for (const auto& [origin, colour] : cases) {
        Skill s = catalogSkill();
        s.setId(QString::number(++n));
        s.setOrigin(origin);
        show(s, Source::Installed);
        auto* badge = child<CapsuleLabel>("detailOriginBadge");
        if (!origin) {
            EXPECT_FALSE(badge);
            EXPECT_FALSE(visible("detailStats"));
            continue;
        }
        ASSERT_TRUE(badge) << origin->toStdString();
        EXPECT_EQ(badge->text(), *origin);
        EXPECT_EQ(badge->textColor(), colour) << origin->toStdString();
        // The fill is the text colour at 18% of its alpha: for an opaque colour, alphaF 1.0
        // becomes 0.18.
        QColor fill = colour;
        fill.setAlphaF(colour.alphaF() * 0.18);
        EXPECT_EQ(badge->fillColor(), fill) << origin->toStdString();
    }
}

// The tweet card shows only on the X list and only with non-empty tweet text. It shows the whole
// text literally and selectable, and its accessible name is "Tweet by <author>: <text>".
TEST_F(DetailPaneTest, TweetCardOnlyOnTheXListWithText) {
    Skill s = catalogSkill();
    s.setTweetText(QStringLiteral("A long tweet <i>text</i> that wraps over more than one line of the card, "
                                  "since the card shows all of it however long it is."));
    show(s, Source::Twitter);
    ASSERT_TRUE(visible("detailTweetCard"));
    EXPECT_EQ(text("detailTweetAuthor"), QStringLiteral("X"));
    EXPECT_EQ(text("detailTweetText"), *s.tweetText());
    EXPECT_TRUE(child<QLabel>("detailTweetText")->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(child("detailTweetCard")->accessibleName(), QStringLiteral("Tweet by X: ") + *s.tweetText());

    // Each change of id makes a new skill, so the card is rebuilt rather than kept from the last
    // show.
    s.setId(QStringLiteral("discover"));
    show(s, Source::Available);
    EXPECT_FALSE(visible("detailTweetCard"));
    s.setId(QStringLiteral("empty"));
    s.setTweetText(QString());
    show(s, Source::Twitter);
    EXPECT_FALSE(visible("detailTweetCard"));
}

// The description is split into one selectable, wrapping label per sentence, and a final period is
// added where missing: "Works offline" becomes "Works offline.".
TEST_F(DetailPaneTest, DescriptionBulletsAreSelectableRows) {
    show(catalogSkill(), Source::Available);
    QStringList shown;
    for (QLabel* bullet : child("detailBullets")->findChildren<QLabel*>(QStringLiteral("detailBullet"))) {
        shown << bullet->text();
        EXPECT_TRUE(bullet->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(bullet->wordWrap());
    }
    EXPECT_EQ(shown, (QStringList{"Read and fill PDF forms.", "Works offline."}));

    Skill blank = catalogSkill();
    blank.setId(QStringLiteral("blank"));
    // A description of spaces only yields no bullet rows, while the divider below them still
    // shows.
    blank.setDescription(QStringLiteral("  "));
    show(blank, Source::Available);
    EXPECT_TRUE(child("detailBullets")->findChildren<QLabel*>(QStringLiteral("detailBullet")).isEmpty());
    EXPECT_TRUE(visible("detailDivider"));
}

// The README section's parts by state. Loading shows divider and spinner even over an older text;
// a finished text keeps the loading look until the web view has drawn it; an empty or absent
// README shows nothing.
TEST_F(DetailPaneTest, ReadmeSectionStates) {
    show(catalogSkill(), Source::Available);
    // Joins the visible parts into one string such as "divider spinner", so each state is compared
    // in one line.
    auto state = [&] {
        QStringList parts;
        if (visible("detailReadmeDivider")) parts << "divider";
        if (visible("detailReadmeSpinner")) parts << "spinner";
        if (visible("detailReadmeTitle")) parts << "title";
        // In sight: not only shown, but not cut away by an empty section.
        if (visible("detailReadmeSection") && readme->isVisibleTo(pane) && !readme->visibleRegion().isEmpty())
            parts << "page";
        return parts.join(' ');
    };
    // Loading wins over an older text.
    view->setDisplayedReadme(QStringLiteral("# Old"));
    view->setIsLoadingReadme(true);
    settle();
    EXPECT_EQ(state(), "divider spinner");
    // The page shows once the view has drawn it; until then, the loading look.
    view->setIsLoadingReadme(false);
    settle();
    EXPECT_EQ(state(), "divider spinner");
    // settle runs on each poll, so the pane rebuilds once the view reports that the page has been
    // drawn.
    EXPECT_TRUE(waitFor([&] {
        settle();
        return state() == "divider title page";
    }));
    view->setDisplayedReadme(QString());
    settle();
    EXPECT_EQ(state(), "");
    view->setDisplayedReadme(std::nullopt);
    settle();
    EXPECT_EQ(state(), "");

    // The section is framed to readmeHeight, and the height that a longer
    // page reports reaches it; the view is never taller than the pane.
    view->setDisplayedReadme(QStringLiteral("# Title\n\n") + QStringLiteral("Some text.\n\n").repeated(40));
    settle();
    // Forty paragraphs make a page taller than 1000, so the height the page reports is its own,
    // not a default.
    ASSERT_TRUE(waitFor([&] { return view->readmeHeight() > 1000; }));
    ASSERT_TRUE(waitFor([&] {
        settle();
        return state() == "divider title page";
    }));
    QWidget* section = child("detailReadmeSection");
    // The section takes the full README height, rounded, while the web view is at most one
    // viewport tall (here the viewport is shorter than the page).
    EXPECT_EQ(section->height(), qRound(view->readmeHeight()));
    EXPECT_EQ(readme->height(), child<QScrollArea>("detailScroll")->viewport()->height());
    // A smaller height set directly on the view frames both the section and the web view to 340.
    view->setReadmeHeight(340);
    settle();
    EXPECT_EQ(section->height(), 340);
    EXPECT_EQ(readme->height(), 340);
}

// A README whose page never reaches the view leaves the loading look for the
// look of a README that failed to load (nothing), and shows should its page
// come after all.
TEST_F(DetailPaneTest, AReadmeThatCannotBeDrawnLeavesTheLoadingLook) {
    // The same state reading as the previous test, except that settle runs inside the lambda so
    // every poll sees a rebuilt pane.
    show(catalogSkill(), Source::Available);
    auto state = [&] {
        settle();
        QStringList parts;
        if (visible("detailReadmeDivider")) parts << "divider";
        if (visible("detailReadmeSpinner")) parts << "spinner";
        if (visible("detailReadmeTitle")) parts << "title";
        if (visible("detailReadmeSection") && !readme->visibleRegion().isEmpty()) parts << "page";
        return parts.join(' ');
    };
    view->setDisplayedReadme(QStringLiteral("# First"));
    ASSERT_TRUE(waitFor([&] { return state() == "divider title page"; }));

    // A renderer that ends on every load: each one is killed as it comes up.
    {
        // Remembers each renderer already killed, so each process is killed once, and only a new
        // renderer (a new pid) is killed again.
        QSet<qint64> killed;
        const auto killRenderers = [&] {
            const qint64 pid = readme->page()->renderProcessPid();
            // A pid of zero or less means no renderer is running yet, so there is nothing to kill.
            if (pid > 0 && !killed.contains(pid)) {
                killed.insert(pid);
                ::kill(pid_t(pid), SIGKILL);
            }
        };
        view->setDisplayedReadme(QStringLiteral("# Never drawn"));
        killRenderers();
        EXPECT_EQ(state(), "divider spinner");
        EXPECT_TRUE(waitFor([&] {
            killRenderers();
            return state().isEmpty();
        })) << state().toStdString();
        // At least two distinct renderers were killed, so the view started a new renderer after
        // the first one ended before it gave up on this text.
        EXPECT_GE(killed.size(), 2);
        // The text that could not be drawn is recorded as failed, and the section is left showing
        // nothing rather than the spinner.
        EXPECT_TRUE(readme->failedMarkdown(QStringLiteral("# Never drawn")));
    }
    // The next README shows as usual.
    view->setDisplayedReadme(QStringLiteral("# Second"));
    EXPECT_TRUE(waitFor([&] { return state() == "divider title page"; })) << state().toStdString();

    // A renderer that draws nothing (stopped): the page counts as one that
    // cannot be drawn a while after it was asked for, and shows once the
    // renderer goes on.
    const qint64 pid = readme->page()->renderProcessPid();
    // SIGSTOP freezes the current renderer without ending it, so the page is requested but never
    // drawn.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    // The scope guard resumes the renderer if an assertion leaves the test early; it is dismissed
    // below, where the renderer is resumed by hand.
    auto resume = qScopeGuard([pid] { ::kill(pid_t(pid), SIGCONT); });
    view->setDisplayedReadme(QStringLiteral("# Third"));
    EXPECT_EQ(state(), "divider spinner");
    // The wait allows three times the view's painted-fallback delay, which is when the view stops
    // waiting for a paint.
    EXPECT_TRUE(waitFor([&] { return state().isEmpty(); }, ReadmeWebView::kPaintedFallbackMs * 3)) << state().toStdString();
    resume.dismiss();
    ::kill(pid_t(pid), SIGCONT);
    EXPECT_TRUE(waitFor([&] { return state() == "divider title page"; })) << state().toStdString();
    // Once resumed, the renderer draws the stopped page, and the section shows it even though it
    // was given up on.
    EXPECT_TRUE(readme->showsMarkdown(QStringLiteral("# Third")));
}

// The README height follows the README on show. A switch from a long page to a short one passes
// through the default height and never reports the long page's height, and a page taller than the
// pane is framed to end at its last line.
TEST_F(DetailPaneTest, ReadmeHeightIsTheShownReadmesAndThePaneEndsAtItsLastLine) {
    // Three skills whose READMEs come from the cache, selected as a click
    // selects them: long, then short, then one a little taller than the pane.
    QString longText, mediumText;
    for (int i = 0; i < 300; ++i) longText += QStringLiteral("Long paragraph %1\n\n").arg(i);
    for (int i = 0; i < 40; ++i) mediumText += QStringLiteral("Medium paragraph %1\n\n").arg(i);
    mediumText += QStringLiteral("The last line.");
    const QString texts[] = {longText, QStringLiteral("A short README of forty-nine characters in total."),
                             mediumText};
    QList<Skill> skills;
    for (int i = 0; i < 3; ++i) {
        Skill s = catalogSkill();
        s.setId(QStringLiteral("alice/skill-%1").arg(i));
        // Writes each text to the README cache for its skill, so selecting it loads from the cache
        // and not from the network.
        ReadmeLoader::writeCache(texts[i], s);
        skills << s;
    }
    view->setSource(Source::Available);
    QList<double> heights;
    // Tied to the connection as its context, so the connection ends when this object goes out of
    // scope at the end of the test.
    QObject context;  // ends the connection with the test
    QObject::connect(view.get(), &ContentView::readmeHeightChanged, &context, [&] { heights << view->readmeHeight(); });
    // Selects as a click does, waits until loading ends, then settles the pane.
    const auto select = [&](const Skill& s) {
        view->select(s, false);
        EXPECT_TRUE(waitFor([&] { return !view->isLoadingReadme(); }));
        settle();
    };

    select(skills[0]);
    // Waits until the long page's own height (over 3000) has arrived, so clearing heights
    // afterwards leaves only what the switch produces.
    ASSERT_TRUE(waitFor([&] { return view->readmeHeight() > 3000; }));
    settle();
    heights.clear();
    select(skills[1]);
    // The reset to 200, then the short page's own height: nothing of the long
    // page, also after the short page has drawn and reported what it will.
    EXPECT_TRUE(waitFor([&] { return heights.size() >= 2 && heights.last() != ContentView::kDefaultReadmeHeight; }));
    // settlePage waits two frames and a task, so the short page's late height reports have arrived
    // before the heights are read.
    views::testing::settlePage(readme->page());
    test::processEventsFor(0);
    ASSERT_FALSE(heights.isEmpty());
    EXPECT_EQ(heights.first(), ContentView::kDefaultReadmeHeight);
    // Every height reported since the switch is at most 400, so none of them came from the long
    // page.
    for (const double h : heights) EXPECT_LE(h, 400);
    settle();
    EXPECT_LE(readme->height(), 400);

    select(skills[2]);
    ASSERT_TRUE(waitFor([&] { return view->readmeHeight() > 800 && readme->showsMarkdown(mediumText); }));
    views::testing::settlePage(readme->page());
    test::processEventsFor(0);
    settle();
    QWidget* section = child("detailReadmeSection");
    EXPECT_EQ(section->height(), qRound(view->readmeHeight()));
    // The page ends at its last line (a paragraph's margin below it at most)...
    const double lastBottom =
        views::testing::runScript(readme->page(), QStringLiteral("document.querySelector('#root').lastElementChild"
                                                          ".getBoundingClientRect().bottom + window.scrollY"))
            .toDouble();
    // The section ends at or below that bottom, and at most 8 pixels below it: the last
    // paragraph's margin at most.
    EXPECT_GE(section->height() - lastBottom, 0);
    EXPECT_LE(section->height() - lastBottom, 8);
    // ...and the pane's scroll ends at the page's end, with the column's padding.
    auto* scroll = child<QScrollArea>("detailScroll");
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    const int pageBottom = section->mapTo(scroll->viewport(), QPoint(0, section->height())).y();
    // At the end of the scroll, the section's bottom lies 20 pixels above the viewport's bottom:
    // the column's bottom padding.
    EXPECT_EQ(scroll->viewport()->height() - pageBottom, 20);
    EXPECT_EQ(readme->mapTo(scroll->viewport(), QPoint(0, readme->height())).y(), pageBottom);
}

// A README of 35 sections and about 20,000 characters can be read to its last line by wheel, by
// touchpad and by the scroll indicator, while the web view stays at most one viewport tall.
TEST_F(DetailPaneTest, ALongReadmeReadsToItsLastLineByWheelTouchpadOrBar) {
    // 35 sections, 20,000 characters: many times the pane's height.
    QString text;
    for (int i = 1; i <= 35; ++i) {
        text += QStringLiteral("## Section %1 of 35\n\n").arg(i);
        while (text.size() < i * 570) text += QStringLiteral("Words that fill a paragraph of section %1. ").arg(i);
        text += QStringLiteral("\n\n");
    }
    text += QStringLiteral("The last line.");
    ASSERT_LE(text.size(), 20000);
    Skill s = catalogSkill();
    ReadmeLoader::writeCache(text, s);
    view->setSource(Source::Available);
    view->select(s, false);
    ASSERT_TRUE(waitFor([&] { return !view->isLoadingReadme(); }));
    ASSERT_TRUE(waitFor([&] { return view->readmeHeight() > 8000 && readme->showsMarkdown(text); }));
    settle();
    auto* scroll = child<QScrollArea>("detailScroll");
    QScrollBar* bar = scroll->verticalScrollBar();
    QWidget* viewport = scroll->viewport();
    // Wheel events go to the web view's input widget, its focus proxy when it has one, or else its
    // first child widget.
    QWidget* input = readme->focusProxy() ? readme->focusProxy() : readme->findChild<QWidget*>();
    ASSERT_NE(input, nullptr);

    // Where the page's last line is, in the pane's viewport (none: not in sight).
    const auto lastLineInSight = [&] {
        // Reads the last element's top, bottom and text from the page; the text check makes sure
        // it is the final line, not an element of an earlier page.
        const QVariantList box = views::testing::runScript(readme->page(), QStringLiteral(
            "(function () { const r = document.querySelector('#root').lastElementChild.getBoundingClientRect();"
            " return [r.top, r.bottom, document.querySelector('#root').lastElementChild.textContent]; })()"))
                                     .toList();
        if (box.size() != 3 || box[2].toString() != QStringLiteral("The last line.")) return false;
        const int top = readme->mapTo(viewport, QPoint(0, int(box[0].toDouble()))).y();
        const int bottom = readme->mapTo(viewport, QPoint(0, int(std::ceil(box[1].toDouble())))).y();
        // Drawn by the page within the view, and the view within the pane.
        return box[0].toDouble() >= 0 && box[1].toDouble() <= readme->height() && top >= 0 &&
               bottom <= viewport->height();
    };
    const auto wheelOverReadme = [&](QPoint pixels, QPoint angle) {
        // At the middle of the pane, which the README covers once reached.
        const QPoint at = input->mapFrom(viewport, viewport->rect().center());
        QWidget* target = input->rect().contains(at) ? input : viewport;
        const QPointF local = target == input ? QPointF(at) : QPointF(viewport->rect().center());
        QWheelEvent event(local, target->mapToGlobal(local), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    };
    const struct {
        const char* way;
        QPoint pixels, angle;
    } ways[] = {{"wheel", QPoint(), QPoint(0, -120)}, {"touchpad", QPoint(0, -40), QPoint(0, -40)}, {"bar", {}, {}}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        bar->setValue(0);
        settle();
        EXPECT_FALSE(lastLineInSight());
        int events = 0;
        // The overlay indicator is moved to its end; the scroll test below shows that it drives
        // the area's own bar.
        if (QByteArray(way.way) == "bar") {
            auto* indicator = pane->findChild<QScrollBar*>(QStringLiteral("overlayScrollIndicator"));
            indicator->setValue(indicator->maximum());
        } else {
            // The wheel is over the README from the first sections on.
            while (bar->value() < bar->maximum() && events < 5000) {
                wheelOverReadme(way.pixels, way.angle);
                ++events;
            }
            // More than ten events shows the page was scrolled in many small steps, and the pane's
            // centre is over the README at the end.
            EXPECT_GT(events, 10);
            EXPECT_TRUE(input->rect().contains(input->mapFrom(viewport, viewport->rect().center())));
        }
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_TRUE(waitFor(lastLineInSight));
        // The view stays within one pane's height of page.
        EXPECT_LE(readme->height(), viewport->height());
    }
}

// Inside a wide table, Shift with the wheel and a sideways touchpad gesture scroll the table and
// leave the pane's bar where it was; a vertical gesture still scrolls the pane.
TEST_F(DetailPaneTest, ShiftWheelAndSidewaysTouchpadGesturesScrollAWideTableAndLeaveThePane) {
    QString text = QStringLiteral("Some words before the table.\n\n");
    // A table of 20 columns, wider than the pane, followed by 60 paragraphs so the page is tall
    // enough to scroll.
    text += QStringLiteral("|") + QStringLiteral(" column |").repeated(20) + QStringLiteral("\n|") +
            QStringLiteral("---|").repeated(20) + QStringLiteral("\n|") + QStringLiteral(" value |").repeated(20) +
            QStringLiteral("\n\n");
    for (int i = 0; i < 60; ++i) text += QStringLiteral("A paragraph after the table, number %1.\n\n").arg(i);
    Skill s = catalogSkill();
    show(s, Source::Available);
    view->setDisplayedReadme(text);
    settle();
    ASSERT_TRUE(waitFor([&] {
        settle();
        return readme->showsMarkdown(text) && child("detailReadmeSection")->height() > 1000;
    }));
    views::testing::settlePage(readme->page());
    auto* scroll = child<QScrollArea>("detailScroll");
    QScrollBar* bar = scroll->verticalScrollBar();
    // The pane scrolled part of the way, the table in sight near its top.
    QWidget* section = child("detailReadmeSection");
    // Scrolls the pane so the README section's top lies 100 pixels above the viewport's top: the
    // table, just below the first paragraph, stays in sight near the top.
    bar->setValue(section->mapTo(child("detailColumn"), QPoint(0, 0)).y() - 100);
    settle();
    views::testing::settlePage(readme->page());
    const int paneValue = bar->value();
    ASSERT_GT(paneValue, 0);
    ASSERT_LT(paneValue, bar->maximum());
    QWidget* input = readme->focusProxy();
    ASSERT_NE(input, nullptr);
    // A point 30 pixels right of and 12 pixels below the table's scroll box, in page coordinates,
    // which the next check shows lies within the web view's input.
    const QVariantList box =
        views::testing::runScript(readme->page(),
                                  QStringLiteral("(function () { const r = document.querySelector('.table-scroll')"
                                                 ".getBoundingClientRect(); return [r.left + 30, r.top + 12]; })()"))
            .toList();
    ASSERT_EQ(box.size(), 2);
    const QPointF at(box[0].toDouble(), box[1].toDouble());
    ASSERT_TRUE(input->rect().contains(at.toPoint()));
    const auto tableScroll = [&] {
        return views::testing::runScript(readme->page(), QStringLiteral("document.querySelector('.table-scroll').scrollLeft"))
            .toInt();
    };
    const auto send = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase) {
        QWheelEvent event(at, input->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, phase, false);
        QCoreApplication::sendEvent(input, &event);
    };

    // A mouse wheel with Shift: sideways, as the desktop has it.
    EXPECT_TRUE(waitFor([&] {
        send(QPoint(), QPoint(0, -120), Qt::ShiftModifier, Qt::NoScrollPhase);
        return tableScroll() > 0;
    }));
    EXPECT_EQ(bar->value(), paneValue);

    // A touchpad gesture whose begin carries no movement, then moves sideways.
    views::testing::runScript(readme->page(), QStringLiteral("document.querySelector('.table-scroll').scrollLeft = 0"));
    ASSERT_EQ(tableScroll(), 0);
    send(QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollBegin);
    // Five updates of 24 pixels sideways between a begin and an end that carry no movement.
    for (int i = 0; i < 5; ++i) send(QPoint(-24, 0), QPoint(-24, 0), Qt::NoModifier, Qt::ScrollUpdate);
    send(QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollEnd);
    EXPECT_TRUE(waitFor([&] { return tableScroll() > 0; }));
    EXPECT_EQ(bar->value(), paneValue);

    // A vertical gesture still moves the pane.
    send(QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollBegin);
    send(QPoint(0, -60), QPoint(0, -60), Qt::NoModifier, Qt::ScrollUpdate);
    send(QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollEnd);
    EXPECT_GT(bar->value(), paneValue);
}

// Switching between two cached READMEs, no frame shows the old page under the new header. The old
// page is all links, so any link-blue pixel below the README divider after the switch is from it.
TEST_F(DetailPaneTest, ASwitchBetweenCachedReadmesNeverShowsTheOldPageUnderTheNewHeader) {
    // The first README is all links (drawn in the link blue), the second plain
    // text: any blue below the README divider after the switch is the old page.
    QString links;
    for (int i = 0; i < 40; ++i) links += QStringLiteral("[A link to page %1](https://example.org/%1)\n\n").arg(i);
    QString plain;
    for (int i = 0; i < 40; ++i) plain += QStringLiteral("Plain paragraph %1 of the second README.\n\n").arg(i);
    Skill first = catalogSkill();
    first.setId(QStringLiteral("alice/links"));
    first.setName(QStringLiteral("Links"));
    // An empty GitHub address keeps the name from being a link, so the header adds no blue.
    first.setGithubUrl(QString());  // the name in the text colour, not blue
    Skill second = first;
    second.setId(QStringLiteral("alice/plain"));
    second.setName(QStringLiteral("Plain"));
    ReadmeLoader::writeCache(links, first);
    ReadmeLoader::writeCache(plain, second);
    view->setSource(Source::Available);
    QWidget* divider = child("detailReadmeDivider");
    QWidget* section = child("detailReadmeSection");

    // Pixels of the link blue below the README divider, in a frame of the window.
    const auto bluePixels = [&](const QImage& frame) {
        const qreal scale = frame.devicePixelRatio();
        const int top = int(divider->mapTo(window.get(), QPoint(0, divider->height())).y() * scale);
        int count = 0;
        for (int y = std::max(0, top); y < frame.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                if (qBlue(line[x]) - qRed(line[x]) > 90 && qBlue(line[x]) > 150) ++count;
        }
        return count;
    };
    // A README counts as shown when the view shows that text, the section is visible with a
    // height, and the header names the matching skill.
    const auto shown = [&](const QString& markdown) {
        return readme->showsMarkdown(markdown) && section->isVisible() && section->height() > 0 &&
               child<QLabel>("detailName")->text() == (markdown == links ? QStringLiteral("Links") : QStringLiteral("Plain"));
    };

    int frames = 0;
    // Eight rounds of switching, each one starting from the link page drawn in full.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        view->select(first, false);
        ASSERT_TRUE(waitFor([&] { settle(); return shown(links); }));
        // Drawn at the size it shows at (a short page's view takes the page's
        // height once shown).
        ASSERT_TRUE(waitFor([&] {
            settle();
            return bluePixels(window->grab().toImage()) > 100;
        })) << "the first page shows its links";

        view->select(second, false);
        // Every frame from the switch until the new page has shown for a while.
        QElapsedTimer sinceShown;
        // Every frame from the switch until the new page has shown for 150 milliseconds, within a
        // scaled deadline of 20 seconds.
        QDeadlineTimer deadline(test::scaled(20000));
        while (!deadline.hasExpired()) {
            // Runs events for at most 2 milliseconds between grabs, so many frames are checked
            // during the switch.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            const QImage frame = window->grab().toImage();
            ++frames;
            ASSERT_EQ(child<QLabel>("detailName")->text(), QStringLiteral("Plain"));
            ASSERT_EQ(bluePixels(frame), 0) << "old page under the new header, " << frames << " frames in";
            if (!sinceShown.isValid() && shown(plain)) sinceShown.start();
            if (sinceShown.isValid() && sinceShown.elapsed() > 150) break;
        }
        ASSERT_TRUE(sinceShown.isValid()) << "the new page never showed";
    }
    // More than 16 frames across all rounds shows the check saw the switches in many frames.
    EXPECT_GT(frames, 16);
}

// A new copy of the same skill keeps the scroll position and the widgets that did not change; only
// the changed part is rebuilt. Another skill starts at the top.
TEST_F(DetailPaneTest, SameSkillKeepsTheScrollAndRebuildsOnlyWhatChanged) {
    Skill skill = catalogSkill();
    // Sixty sentences make the pane scroll over 500, so a kept position can be told apart from the
    // top.
    skill.setDescription(QStringLiteral("A sentence that takes some room in the pane. ").repeated(60));
    show(skill, Source::Available);
    auto* scroll = child<QScrollArea>("detailScroll");
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 500);
    bar->setValue(bar->maximum() - 40);
    const int position = bar->value();
    // QPointer reads null once its widget is deleted, so equality with the current child proves
    // that widget was kept.
    const QPointer<QLabel> name = child<QLabel>("detailName");
    const QPointer<QLabel> bullet = child<QLabel>("detailBullet");
    const QPointer<QWidget> tag = child("detailTag");

    // An equal copy, then one with new counts: only the statistics are built
    // anew, and the reading position stays.
    for (const qint64 stars : {qint64(12345), qint64(20000)}) {
        Skill fresh = skill;
        fresh.setStars(stars);
        view->setSelectedSkill(fresh);
        settle();
        EXPECT_EQ(bar->value(), position);
        EXPECT_EQ(child<QLabel>("detailName"), name.data());
        EXPECT_EQ(child<QLabel>("detailBullet"), bullet.data());
        EXPECT_EQ(child("detailTag"), tag.data());
    }
    EXPECT_EQ(statistics().first(), QStringLiteral("star 20k"));

    // A new description updates the bullets (their rows stay), still in place.
    skill.setStars(20000);
    skill.setDescription(skill.description() + QStringLiteral("One more."));
    view->setSelectedSkill(skill);
    settle();
    EXPECT_EQ(bar->value(), position);
    EXPECT_EQ(child<QLabel>("detailName"), name.data());
    const auto bullets = child("detailBullets")->findChildren<QLabel*>(QStringLiteral("detailBullet"));
    // The sixty sentences plus "One more." make 61 rows, and the first row is the same widget as
    // before.
    ASSERT_EQ(bullets.size(), 61);
    EXPECT_EQ(bullets.first(), bullet.data());
    EXPECT_EQ(bullets.last()->text(), QStringLiteral("One more."));

    // Fewer sentences leave no row behind.
    skill.setDescription(QStringLiteral("Short. Two"));
    view->setSelectedSkill(skill);
    settle();
    QStringList texts;
    for (QLabel* label : child("detailBullets")->findChildren<QLabel*>(QStringLiteral("detailBullet")))
        texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Short.", "Two."}));

    // Another skill starts at the top.
    Skill other = skill;
    // A new id is another skill, so the scroll goes back to the top.
    other.setId(QStringLiteral("bob/other"));
    view->setSelectedSkill(other);
    settle();
    EXPECT_EQ(bar->value(), 0);
}

// The pane uses an 8-pixel overlay indicator at its right edge, styled like the skill list's bar
// and kept in step with the scroll area both ways, instead of the area's own bar.
TEST_F(DetailPaneTest, ScrollIndicatorIsTheListsSlimOneOverThePadding) {
    Skill skill = catalogSkill();
    skill.setDescription(QStringLiteral("A sentence that takes some room in the pane. ").repeated(60));
    show(skill, Source::Available);
    auto* scroll = child<QScrollArea>("detailScroll");
    auto* indicator = pane->findChild<QScrollBar*>(QStringLiteral("overlayScrollIndicator"));
    ASSERT_NE(indicator, nullptr);
    // The area's own bar stays hidden: the column and the Close button keep
    // the pane's full width.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_EQ(scroll->viewport()->width(), pane->width());
    EXPECT_EQ(child("detailColumn")->width(), pane->width());
    QWidget* close = child("detailClose");
    // The Close button's right edge sits 10 pixels inside the pane's right edge.
    EXPECT_EQ(close->mapTo(pane, QPoint(close->width(), 0)).x(), pane->width() - 10);

    // Slim, at the right edge, clear of the Close button, with the list's look.
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->width(), 8);
    EXPECT_EQ(indicator->mapTo(pane, QPoint(indicator->width(), 0)).x(), pane->width());
    // A list built with a factory of plain widgets, only to read its bar's style sheet.
    SkillListView list([](const Skill&, bool, QWidget* parent) { return new QWidget(parent); });
    EXPECT_EQ(indicator->styleSheet(), list.verticalScrollBar()->styleSheet());

    // It follows the area both ways.
    scroll->verticalScrollBar()->setValue(120);
    EXPECT_EQ(indicator->value(), 120);
    indicator->setValue(300);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 300);
    // The wheel still scrolls the pane.
    const QPointF at(50, 50);
    // A wheel notch down at (50, 50) in the viewport moves both bars past 300.
    QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    EXPECT_GT(indicator->value(), 300);

    // Nothing to scroll: no indicator.
    skill.setDescription(QStringLiteral("Short."));
    view->setSelectedSkill(skill);
    settle();
    // With a short description there is nothing to scroll, and the indicator hides.
    EXPECT_TRUE(waitFor([&] { return !indicator->isVisible(); }));
}

// The 24 by 24 Close button hides the detail but keeps the selection, and it takes only clicks in
// its round face: the corner at (1, 1) does nothing, while the centre at (12, 12) closes.
TEST_F(DetailPaneTest, CloseHidesThePaneKeepsTheSelectionAndTakesClicksInItsCircleOnly) {
    Skill s = catalogSkill();
    show(s, Source::Available);
    auto* close = child<QAbstractButton>("detailClose");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->size(), QSize(24, 24));
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
    // Shifted 10 points into the pane's right padding.
    QWidget* column = child("detailColumn");
    EXPECT_EQ(close->mapTo(column, QPoint(close->width(), 0)).x(), column->width() - 10);

    view->setShowDetail(true);
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(1, 1));  // a corner, outside the circle
    EXPECT_TRUE(view->showDetail());
    QTest::mouseClick(close, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_FALSE(view->showDetail());
    EXPECT_EQ(view->selectedSkill(), s);
}
// The action row's buttons and error lines follow the install states: a disabled "Installing..."
// for Claude, a red error line for Codex's failure, and a huge error text kept short.
TEST_F(DetailPaneTest, ActionRowFollowsTheStates) {
    Skill s = catalogSkill();
    view->setSource(Source::Available);
    view->setSelectedId(s.id());
    view->setSelectedSkill(s);
    settle();
    // Lists the visible buttons by title, marking disabled ones " (off)".
    auto titles = [&] {
        QStringList out;
        for (auto* b : child("detailActions")->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(pane)) out << b->text() + (b->isEnabled() ? "" : " (off)");
        return out;
    };
    auto errors = [&] {
        QStringList out;
        for (auto* l : child("detailActions")->findChildren<QLabel*>(QStringLiteral("actionErrorLine")))
            if (l->isVisibleTo(pane)) out << l->text();
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{"Claude", "Codex", "GitHub", "Share"}));
    EXPECT_EQ(errors(), QStringList{});

    view->setClaudeInstallState(SkillInstallState::installing());
    view->setCodexInstallState(SkillInstallState::failed(QStringLiteral("Install failed")));
    settle();
    EXPECT_EQ(titles(), (QStringList{"Installing... (off)", "Codex", "GitHub", "Share"}));
    EXPECT_EQ(errors(), QStringList{"Install failed"});
    for (QLabel* l : child("detailActions")->findChildren<QLabel*>(QStringLiteral("actionErrorLine")))
        EXPECT_EQ(l->palette().color(QPalette::WindowText), Style::color(SystemColor::Red));

    // A megabyte of tool output stays a few lines.
    view->setCodexInstallState(SkillInstallState::failed(QString(1 << 20, QLatin1Char('x'))));
    settle();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_LT(errors().first().size(), 2000);
    EXPECT_LT(child("detailActions")->sizeHint().height(), 200);
}

namespace {

// Adds the delete confirmation overlay over the same window, with an installed Codex skill
// selected whose install path is outside the skills folders.
class DeleteCardTest : public DetailPaneTest {
protected:
    void SetUp() override {
        DetailPaneTest::SetUp();
        overlay = new DeleteConfirmationOverlay(view.get(), window.get());
        pending = catalogSkill();
        pending.setOrigin(QStringLiteral("Codex"));
        pending.setInstallCmd(QStringLiteral("/etc/not-a-skill"));
        view->setSource(Source::Installed);
        view->setSelectedId(pending.id());
        view->setSelectedSkill(pending);
        settle();
        // Waits until the window is active, so key clicks reach the overlay.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), test::scaled(5000)));
    }
    QString cardText(const char* name) const { return overlay->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // A delete request shows the overlay at once.
    void request() {
        view->requestDeleteInstalledSkill(pending);
        ASSERT_TRUE(overlay->isVisible());
    }
    DeleteConfirmationOverlay* overlay = nullptr;
    Skill pending;
};

}  // namespace

// The card covers the window, names the skill's origin and literal name, and centres a fixed-width
// card whose two buttons share its width. A click on the card keeps the request; a click on the
// backdrop cancels it.
TEST_F(DeleteCardTest, ShowsWhilePendingWithTheTextsAndLayers) {
    EXPECT_FALSE(overlay->isVisible());
    request();
    EXPECT_EQ(overlay->geometry(), window->rect());
    EXPECT_EQ(cardText("deleteCardTitle"), QStringLiteral("Delete this Codex skill?"));
    EXPECT_EQ(cardText("deleteCardMessage"), QStringLiteral("This removes PDF <b>Tools</b> & Co from Codex."));
    QWidget* card = overlay->card();
    EXPECT_EQ(card->width(), DeleteConfirmationOverlay::kCardWidth);
    EXPECT_NEAR(card->geometry().center().x(), overlay->rect().center().x(), 1);
    auto* cancel = overlay->findChild<BorderedButton*>(QStringLiteral("deleteCancel"));
    auto* confirm = overlay->findChild<BorderedButton*>(QStringLiteral("deleteConfirm"));
    EXPECT_EQ(confirm->role(), BorderedButton::Role::Prominent);
    // Both buttons share the card's width.
    EXPECT_EQ(cancel->width(), confirm->width());
    // The two buttons plus an 8-pixel gap are wider than the card less 22 on each side and 2 of
    // slack, so together they fill the row.
    EXPECT_GT(cancel->width() + confirm->width() + 8, DeleteConfirmationOverlay::kCardWidth - 2 * 22 - 2);

    // A click on the card does nothing; one on the backdrop cancels.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(view->skillPendingDelete().has_value());
    // Clicks 60 pixels above the overlay's bottom, on the backdrop below the card.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(10, overlay->height() - 60));
    EXPECT_FALSE(view->skillPendingDelete().has_value());
    ASSERT_TRUE(waitFor([&] { return !overlay->isVisible(); }));
}

// Escape cancels with no error. Return confirms, and the deletion is refused with an error for the
// path outside the skills folders. Once the card is gone, Return is no longer the card's.
TEST_F(DeleteCardTest, EscCancelsAndReturnConfirms) {
    request();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->skillPendingDelete().has_value());
    EXPECT_FALSE(view->deleteError().has_value());
    ASSERT_TRUE(waitFor([&] { return !overlay->isVisible(); }));

    // Return runs the deletion, which refuses a path outside the skills folders.
    request();
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(view->skillPendingDelete().has_value());
    EXPECT_EQ(view->deleteError(), QStringLiteral("Delete blocked: unexpected skill path"));
    ASSERT_TRUE(waitFor([&] { return !overlay->isVisible(); }));

    // With the card gone, the keys are not the card's any more.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(view->deleteError(), QStringLiteral("Delete blocked: unexpected skill path"));
    settle();
    QStringList errors;
    for (auto* l : child("detailActions")->findChildren<QLabel*>(QStringLiteral("actionErrorLine"))) errors << l->text();
    EXPECT_EQ(errors, QStringList{"Delete blocked: unexpected skill path"});
}
