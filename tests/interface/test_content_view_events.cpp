// The popover over time against real parts: a real store on catalog files
// written by the test, the real notification centre with a recording observer,
// the in-memory usage recorder, and real key presses delivered to a panel-like
// window whose search field has the focus.

#include "ContentView.h"
#include "ReadmeLoader.h"

#include "Clock.h"
#include "DataFolder.h"
#include "Notifications.h"
#include "PanelHook.h"
#include "TestSupport.h"
#include "UsageSignals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {
// Stands in for the shell's delegate: the panel hook finds it by class name.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void hidePanel() { ++hideRequests; }
    int hideRequests = 0;
};
}  // namespace velmora


using namespace velmora;
using velmora::test::TempEnvironment;
using velmora::test::processEventsFor;
using velmora::test::waitFor;
using velmora::test::writeFile;

namespace {

QJsonObject catalogSkill(const QString& id, const QString& name, const QString& author, qint64 stars) {
    return QJsonObject{
        {"id", id},
        {"name", name},
        {"description", name + QStringLiteral(" skill")},
        {"github_url", QStringLiteral("https://github.com/") + id},
        {"install_cmd", QStringLiteral("git clone https://github.com/%1 ~/.claude/skills/%1").arg(id)},
        {"author_handle", author},
        {"tags", QJsonArray{}},
        {"stars", stars},
        {"last_updated", QStringLiteral("2025-01-01T00:00:00Z")},
        {"first_seen", QStringLiteral("2025-01-01T00:00:00Z")},
    };
}

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// Discover, by stars: pdf-merge, pdf-tools, slides, pdf-ocr.
QByteArray skillsJson() {
    return json({
        catalogSkill("alice/pdf-tools", "PDF Tools", "alice", 50),
        catalogSkill("bob/pdf-merge", "pdf merge", "Bob", 400),
        catalogSkill("alice/slides", "Slides", "@Alice", 10),
        catalogSkill("dave/pdf-ocr", "pdf ocr", "dave", 5),
    });
}

QByteArray trendingJson() {
    auto row = [](const char* id, qint64 rank) {
        return QJsonObject{{"id", id}, {"installs", 10}, {"trending_rank", rank}, {"trending_source", "feed"}};
    };
    return json({row("alice/slides", 1), row("bob/pdf-merge", 2), row("alice/pdf-tools", 3)});
}

QStringList ids(const QList<Skill>& skills) {
    QStringList out;
    for (const Skill& s : skills) out.append(s.id());
    return out;
}

// Every posting of detailToggled, as its "showDetail" value.
class DetailRecorder {
public:
    DetailRecorder() {
        m_connection = NotificationCenter::defaultCenter().addObserver(
            notifications::detailToggled, &m_context,
            [this](const QVariantMap& info) { values.append(NotificationCenter::userInfoFlag(info, "showDetail")); });
    }
    QList<bool> values;

private:
    QObject m_context;
    QMetaObject::Connection m_connection;
};

// A server on 127.0.0.1 that reads each request and never answers, keeping the
// connection until the client closes it; it counts the connections open at
// once.
class SilentServer {
public:
    SilentServer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this]() { serve(); });
    }
    ~SilentServer() {
        m_stop = true;
        m_thread.join();
        for (std::thread& worker : m_workers) worker.join();
        ::close(m_listener);
    }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }

    std::atomic<int> open{0};
    std::atomic<int> mostOpen{0};
    std::atomic<int> accepted{0};

private:
    void serve() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) continue;
            ++accepted;
            const int now = ++open;
            int most = mostOpen.load();
            while (now > most && !mostOpen.compare_exchange_weak(most, now)) {
            }
            m_workers.emplace_back([this, client]() { hold(client); });
        }
    }
    void hold(int client) {
        char buffer[4096];
        while (!m_stop) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (::recv(client, buffer, sizeof buffer, 0) <= 0) break;  // closed by the client
        }
        --open;
        ::close(client);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_workers;
};

class ContentViewEventsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    static void TearDownTestSuite() { QLocale::setDefault(QLocale::c()); }

    void SetUp() override {
        env = std::make_unique<TempEnvironment>();
        env->set("VELMORA_RAW_HOST", "http://127.0.0.1:9");
        env->set("VELMORA_CODE_HOST", "github.com");
        builtinDir = env->root() + QStringLiteral("/builtin");
        writeFile(builtinDir + QStringLiteral("/skills.json"), skillsJson());
        writeFile(builtinDir + QStringLiteral("/trending.json"), trendingJson());
        writeFile(builtinDir + QStringLiteral("/x-trending.json"), "[]");
        builtin::setOverrideDirectoryForTesting(builtinDir);
        writeFile(env->home() + QStringLiteral("/.claude/skills/notes/SKILL.md"),
                  "---\nname: notes\ndescription: notes skill\n---\n");
        writeFile(env->home() + QStringLiteral("/.codex/skills/zeta/SKILL.md"),
                  "---\nname: zeta\ndescription: zeta skill\n---\n");
        recorder = std::make_shared<RecordingUsageSink>();
        usage::setSink(recorder);
        application::setDelegate(&delegate);
    }

    void TearDown() override {
        window.reset();
        view.reset();
        application::setDelegate(nullptr);
        usage::setSink(nullptr);
        builtin::setOverrideDirectoryForTesting(QString());
        env.reset();
    }

    ContentView& open() {
        view = std::make_unique<ContentView>();
        EXPECT_TRUE(waitFor([&] { return view->store()->availableSearchIndex() && view->store()->trendingSearchIndex(); }));
        return *view;
    }

    // What the shell does when it shows the panel.
    void openPanel() {
        view->viewDidAppear();
        NotificationCenter::defaultCenter().post(notifications::popoverDidOpen);
        processEventsFor(10);  // the suppress flag ends on the next turn
    }
    void closePanel() { view->viewDidDisappear(); }

    // Types a query and waits out the debounce.
    void type(const QString& query) {
        view->setQuery(query);
        ASSERT_TRUE(waitFor([&] { return view->debouncedQuery() == query; }, 2000));
    }

    // A panel-like window: a frameless top-level with a search field that has
    // the keyboard focus; the view's key monitor watches it.
    void showPanelWindow() {
        window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        window->resize(400, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::scaled(5000)));
        window->activateWindow();
        field->setFocus();
        view->setPanelWindow(window->windowHandle());
        view->setKeyMonitorBlocker([]() {
            return QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr;
        });
        view->addKeyMonitor();
    }

    // Sends a key press and release to the panel window as the platform does;
    // true when the search field saw the press.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        KeySpy spy;
        spy.key = key;
        field->installEventFilter(&spy);
        QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
        field->removeEventFilter(&spy);
        return spy.sawPress;
    }

    // Sees the press of one key (not those of the modifier keys before it).
    struct KeySpy : QObject {
        int key = 0;
        bool sawPress = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key) sawPress = true;
            return false;
        }
    };

    std::unique_ptr<TempEnvironment> env;
    QString builtinDir;
    std::shared_ptr<RecordingUsageSink> recorder;
    AppDelegate delegate;
    std::unique_ptr<ContentView> view;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Keys

TEST_F(ContentViewEventsTest, KeyTableRoutesRealKeyPressesAndConsumesHandledKeys) {
    using K = ContentView::KeyCommand;
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        Source source;
        bool card;
        std::optional<K> expected;  // none: reaches the search field
    };
    const Case cases[] = {
        {Qt::Key_Down, {}, Source::Available, false, K::MoveDown},
        {Qt::Key_Down, ctrl | shift | Qt::AltModifier, Source::Installed, false, K::MoveDown},
        {Qt::Key_Up, {}, Source::Trending, false, K::MoveUp},
        {Qt::Key_Escape, {}, Source::Available, false, K::Escape},
        {Qt::Key_Return, ctrl, Source::Installed, false, K::OpenSkillMd},
        {Qt::Key_Return, {}, Source::Installed, false, K::Reveal},
        {Qt::Key_Return, shift, Source::Installed, false, K::Reveal},
        {Qt::Key_Return, ctrl, Source::Available, false, K::OpenGitHub},
        {Qt::Key_Return, ctrl | shift, Source::Twitter, false, K::OpenGitHub},
        {Qt::Key_Return, shift, Source::Available, false, K::CopyInstallCodex},
        {Qt::Key_Return, {}, Source::Trending, false, K::CopyInstallClaude},
        {Qt::Key_Return, Qt::AltModifier, Source::Available, false, K::CopyInstallClaude},
        {Qt::Key_Enter, Qt::KeypadModifier, Source::Available, false, K::CopyInstallClaude},
        {Qt::Key_Period, ctrl, Source::Installed, false, K::CopyPath},
        {Qt::Key_Period, ctrl, Source::Available, false, K::CopyGithubURL},
        {Qt::Key_Period, {}, Source::Available, false, std::nullopt},
        {Qt::Key_Period, {}, Source::Installed, false, std::nullopt},
        {Qt::Key_A, ctrl, Source::Available, false, std::nullopt},
        {Qt::Key_Left, {}, Source::Available, false, std::nullopt},
        // The delete card owns the keys.
        {Qt::Key_Escape, {}, Source::Installed, true, K::CancelDelete},
        {Qt::Key_Return, {}, Source::Installed, true, K::ConfirmDelete},
        {Qt::Key_Return, ctrl, Source::Installed, true, K::ConfirmDelete},
        {Qt::Key_Enter, Qt::KeypadModifier, Source::Installed, true, K::ConfirmDelete},
        {Qt::Key_Down, {}, Source::Installed, true, K::Nothing},
        {Qt::Key_Up, {}, Source::Installed, true, K::Nothing},
        {Qt::Key_Period, ctrl, Source::Installed, true, K::Nothing},
        {Qt::Key_Period, {}, Source::Installed, true, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentView::keyCommandFor(c.key, c.modifiers, c.source, c.card), c.expected)
            << "key " << c.key << " modifiers " << c.modifiers.toInt() << " source " << qPrintable(toText(c.source))
            << " card " << c.card;
    }

    // The same keys through the monitor of a real panel window: a handled key
    // never reaches the focused field, any other does.
    ContentView& v = open();
    showPanelWindow();
    for (const Case& c : cases) {
        v.setSource(c.source);
        v.setShowDetail(false);
        v.setSkillPendingDelete(c.card ? std::optional<Skill>(Skill()) : std::nullopt);
        EXPECT_EQ(press(c.key, c.modifiers), !c.expected.has_value())
            << "key " << c.key << " modifiers " << c.modifiers.toInt() << " source " << qPrintable(toText(c.source))
            << " card " << c.card;
    }
    // A plain period is typed into the field.
    v.setSkillPendingDelete(std::nullopt);
    field->clear();
    press(Qt::Key_Period);
    EXPECT_EQ(field->text(), QStringLiteral("."));
}

TEST_F(ContentViewEventsTest, KeysRunTheSelectedSkillsActionsAndHideThePanel) {
    ContentView& v = open();
    type(QStringLiteral("pdf merge"));
    showPanelWindow();
    ASSERT_EQ(v.selectedId(), QStringLiteral("bob/pdf-merge"));
    test::UrlRecorder urls;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
    QClipboard* clipboard = QGuiApplication::clipboard();

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* clipboard;
    } cases[] = {
        {Qt::Key_Return, {}, "git clone https://github.com/bob/pdf-merge ~/.claude/skills/bob/pdf-merge"},
        {Qt::Key_Return, Qt::ShiftModifier, "git clone https://github.com/bob/pdf-merge ~/.codex/skills/bob/pdf-merge"},
        {Qt::Key_Period, Qt::ControlModifier, "https://github.com/bob/pdf-merge"},
    };
    int hides = 0;
    for (const auto& c : cases) {
        clipboard->clear();
        EXPECT_FALSE(press(c.key, c.modifiers));
        EXPECT_EQ(clipboard->text(), QString::fromUtf8(c.clipboard)) << c.key << " " << c.modifiers.toInt();
        EXPECT_EQ(delegate.hideRequests, ++hides);
    }
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://github.com/bob/pdf-merge"))});
    EXPECT_EQ(delegate.hideRequests, ++hides);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // Nothing selected: consumed, nothing copied, the panel stays.
    v.clearSelection();
    clipboard->clear();
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_TRUE(clipboard->text().isEmpty());
    EXPECT_EQ(delegate.hideRequests, hides);
}

TEST_F(ContentViewEventsTest, ArrowsAndEscapeActOnTheSelectionPaneAndPanel) {
    ContentView& v = open();
    type(QStringLiteral("pdf"));
    showPanelWindow();
    const QStringList results = ids(v.cachedResults());
    ASSERT_EQ(results.size(), 3);
    v.clearSelection();

    press(Qt::Key_Down);  // nothing selected: the first result
    EXPECT_EQ(v.selectedId(), results[0]);
    EXPECT_EQ(v.scrollTargetId(), results[0]);
    press(Qt::Key_Up);  // on the first: stays
    EXPECT_EQ(v.selectedId(), results[0]);
    for (int i = 0; i < 5; ++i) press(Qt::Key_Down);  // held: stops at the last
    EXPECT_EQ(v.selectedId(), results[2]);

    // The delete card keeps the arrows from moving the selection behind it.
    v.setSkillPendingDelete(v.selectedSkill());
    press(Qt::Key_Up);
    EXPECT_EQ(v.selectedId(), results[2]);
    v.setSkillPendingDelete(std::nullopt);

    // Esc closes an open pane first, then hides the panel.
    v.setShowDetail(true);
    press(Qt::Key_Escape);
    EXPECT_FALSE(v.showDetail());
    EXPECT_EQ(delegate.hideRequests, 0);
    press(Qt::Key_Escape);
    EXPECT_EQ(delegate.hideRequests, 1);

    // On a start page the pane does not count as shown: the first Esc hides
    // the panel and showDetail is left alone.
    v.setQuery(QString());
    v.setShowDetail(true);
    ASSERT_TRUE(v.isEmptyStartState());
    press(Qt::Key_Escape);
    EXPECT_EQ(delegate.hideRequests, 2);
    EXPECT_TRUE(v.showDetail());

    // An empty list: the arrows do nothing and are still consumed.
    ASSERT_TRUE(v.cachedResults().isEmpty());
    EXPECT_FALSE(press(Qt::Key_Down));
}

TEST_F(ContentViewEventsTest, KeyMonitorIsHeldOnceAndStepsAsideForPopupsAndModalWindows) {
    ContentView& v = open();
    type(QStringLiteral("pdf"));
    showPanelWindow();
    v.clearSelection();
    QObject* first = v.keyMonitor().data();
    v.addKeyMonitor();  // a second monitor would move two rows per key
    EXPECT_EQ(v.keyMonitor().data(), first);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(v.selectedId(), v.cachedResults()[1].id());

    // A popup menu open over the panel gets the keys.
    {
        QMenu menu(window.get());
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(window->geometry().center());
        ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == &menu; }, 3000));
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(v.selectedId(), v.cachedResults()[1].id());
        menu.close();
    }
    // A modal window too.
    {
        QWindow modal;
        modal.setModality(Qt::ApplicationModal);
        modal.show();
        ASSERT_TRUE(waitFor([&] { return QGuiApplication::modalWindow() == &modal; }, 3000));
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(v.selectedId(), v.cachedResults()[1].id());
    }
    window->activateWindow();
    press(Qt::Key_Down);
    EXPECT_EQ(v.selectedId(), v.cachedResults()[2].id());

    // Removed: the keys reach the field again.
    v.removeKeyMonitor();
    EXPECT_FALSE(v.keyMonitor());
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(v.selectedId(), v.cachedResults()[2].id());
}

TEST_F(ContentViewEventsTest, HeldDownArrowEndsEachReadmeRequestItLeavesBehind) {
    // Twenty matching skills whose README requests the server never answers.
    QJsonArray many;
    for (int i = 0; i < 20; ++i)
        many.append(catalogSkill(QStringLiteral("owner/pdf-%1").arg(i), QStringLiteral("pdf %1").arg(i), "owner", 100 - i));
    writeFile(builtinDir + QStringLiteral("/skills.json"), json(many));
    SilentServer server;
    env->set("VELMORA_RAW_HOST", server.baseUrl());
    ContentView& v = open();
    type(QStringLiteral("pdf"));
    showPanelWindow();
    ASSERT_TRUE(waitFor([&] { return server.accepted >= 1; }));

    // Down repeats as a held key does.
    for (int i = 0; i < 19; ++i) {
        press(Qt::Key_Down);
        processEventsFor(40);
    }
    EXPECT_EQ(v.selectedId(), v.cachedResults().last().id());
    // Each selection's request is closed soon after the next one starts, so the
    // requests never pile up; only the last selection's request stays.
    EXPECT_LE(server.mostOpen.load(), 4);
    EXPECT_TRUE(waitFor([&] { return server.open == 1; }, 2000)) << server.open;
    EXPECT_TRUE(v.isLoadingReadme());
    view.reset();
}

// ---------------------------------------------------------------------------
// Data-updated notice

TEST(RelativeRefreshAgeTest, AgeTexts) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {0, "now"},       {59, "now"},         {60, "1m"},          {3599, "59m"},
        {3600, "1h"},     {172799, "47h"},     {172800, "2d"},      {10 * 86400 + 5, "10d"},
        {-600, "now"},  // a date ten minutes ahead
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentView::relativeRefreshAge(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text))
            << c.secondsAgo;
    // Fractions of a second are cut toward zero.
    EXPECT_EQ(ContentView::relativeRefreshAge(now.addMSecs(-59'999), now), QStringLiteral("now"));
}

TEST_F(ContentViewEventsTest, DataNoticeShowsTheAgeForThreeSecondsAfterAnOpening) {
    ContentView& v = open();
    openPanel();
    processEventsFor(400);  // past the notice's delay
    EXPECT_FALSE(v.showDataUpdatedToast());  // no data date: no notice

    const double now = 1'800'000'000;
    Clock::setForTesting([now]() { return now; });
    writeFile(env->dataFolder() + QStringLiteral("/metadata.json"),
              QStringLiteral("{\"lastSuccessfulRefreshAt\": %1}").arg(qint64(now) - 7200).toUtf8());
    openPanel();
    EXPECT_FALSE(v.showDataUpdatedToast());  // a moment after the opening
    ASSERT_TRUE(waitFor([&] { return v.showDataUpdatedToast(); }, 2000));
    EXPECT_EQ(v.dataUpdatedText(), QStringLiteral("Data Updated 2h ago"));
    processEventsFor(2000);
    EXPECT_TRUE(v.showDataUpdatedToast());
    // A second notice restarts the wait: the first one's hide task is void.
    v.showDataUpdatedToastIfPossible();
    processEventsFor(1500);
    EXPECT_TRUE(v.showDataUpdatedToast());
    ASSERT_TRUE(waitFor([&] { return !v.showDataUpdatedToast(); }, 3000));

    // Leaving the screen hides it at once and cancels its hide task.
    Clock::setForTesting([now]() { return now - 7200 + 30; });
    v.showDataUpdatedToastIfPossible();
    EXPECT_EQ(v.dataUpdatedText(), QStringLiteral("Data Updated now"));
    closePanel();
    EXPECT_FALSE(v.showDataUpdatedToast());
    ASSERT_TRUE(v.dataUpdatedTask().has_value());
    EXPECT_TRUE(v.dataUpdatedTask()->isCancelled());
    Clock::setForTesting({});
}

// ---------------------------------------------------------------------------
// Typing, sources and notifications

TEST_F(ContentViewEventsTest, QueryDebounceAppliesTheLastQueryOnceAndBlankAtOnce) {
    ContentView& v = open();
    openPanel();
    // Let the opening's own work (and any index still arriving) finish first.
    quint64 settled = v.pipelineRuns();
    for (int quiet = 0; quiet < 3;) {
        ASSERT_TRUE(test::waitForBackgroundWork());
        processEventsFor(100);
        quiet = v.pipelineRuns() == settled ? quiet + 1 : 0;
        settled = v.pipelineRuns();
    }
    const quint64 before = v.pipelineRuns();
    v.setQuery(QStringLiteral("p"));
    v.setQuery(QStringLiteral("pd"));
    v.setQuery(QStringLiteral("pdf"));
    EXPECT_TRUE(v.debouncedQuery().isEmpty());
    ASSERT_TRUE(waitFor([&] { return v.debouncedQuery() == QStringLiteral("pdf"); }, 2000));
    processEventsFor(250);
    EXPECT_EQ(v.pipelineRuns(), before + 1);
    EXPECT_EQ(v.cachedResults().size(), 3);
    EXPECT_EQ(v.selectedId(), v.cachedResults()[0].id());  // pane hidden: the first is selected

    // Typed away and back to the query already applied within the wait: the
    // refresh still runs, and with the pane hidden the first row is selected.
    v.moveSelection(1);
    ASSERT_EQ(v.selectedId(), v.cachedResults()[1].id());
    const quint64 beforeBack = v.pipelineRuns();
    v.setQuery(QStringLiteral("pdfx"));
    v.setQuery(QStringLiteral("pdf"));
    EXPECT_EQ(v.selectedId(), v.cachedResults()[1].id());  // not before the wait
    ASSERT_TRUE(waitFor([&] { return v.selectedId() == v.cachedResults()[0].id(); }, 2000));
    EXPECT_EQ(v.debouncedQuery(), QStringLiteral("pdf"));
    EXPECT_EQ(v.pipelineRuns(), beforeBack);  // the previous result was reused
    // An action that sets both queries and refreshes by itself is not refreshed
    // again after the wait: a selection moved meanwhile stays.
    v.filterByCreator(QStringLiteral("alice"));
    ASSERT_EQ(v.cachedResults().size(), 2);
    v.moveSelection(1);
    processEventsFor(250);
    EXPECT_EQ(v.selectedId(), v.cachedResults()[1].id());
    v.setQuery(QStringLiteral("pdf"));
    ASSERT_TRUE(waitFor([&] { return v.debouncedQuery() == QStringLiteral("pdf"); }, 2000));

    // A blank query applies at once, as typed.
    v.setQuery(QStringLiteral("  "));
    EXPECT_EQ(v.debouncedQuery(), QStringLiteral("  "));
    EXPECT_TRUE(v.cachedResults().isEmpty());
    // A query typed and taken back within the wait is never applied.
    v.setQuery(QStringLiteral("slides"));
    v.setQuery(QStringLiteral("  "));
    processEventsFor(250);
    EXPECT_EQ(v.debouncedQuery(), QStringLiteral("  "));
}

TEST_F(ContentViewEventsTest, SourceAndQueryRulesCoupleSortKeyCreatorFilterAndDetailNotices) {
    ContentView& v = open();
    openPanel();
    DetailRecorder detail;

    v.showTrendingSkills();
    EXPECT_EQ(v.sortKey(), SortKey::Trending);
    EXPECT_EQ(ids(v.cachedResults()).first(), QStringLiteral("alice/slides"));
    // Typing on Trending moves to Discover, with stars; the query stays.
    type(QStringLiteral("p"));
    EXPECT_EQ(v.source(), Source::Available);
    EXPECT_EQ(v.sortKey(), SortKey::Stars);
    EXPECT_EQ(v.query(), QStringLiteral("p"));

    // A creator button on Trending: Discover with "@alice", the filter survives
    // the source change; typing something else drops it.
    v.showTrendingSkills();
    v.filterByCreator(QStringLiteral(" @Alice"));
    EXPECT_EQ(v.source(), Source::Available);
    EXPECT_EQ(v.query(), QStringLiteral("@alice"));
    EXPECT_EQ(v.selectedCreatorHandle(), QStringLiteral("alice"));
    EXPECT_EQ(ids(v.cachedResults()), (QStringList{"alice/pdf-tools", "alice/slides"}));
    v.filterByCreator(QStringLiteral("@ "));  // normalises to nothing: no change
    EXPECT_EQ(v.selectedCreatorHandle(), QStringLiteral("alice"));
    v.setQuery(QStringLiteral("@alice "));
    EXPECT_EQ(v.selectedCreatorHandle(), QStringLiteral("alice"));
    type(QStringLiteral("alice"));
    EXPECT_FALSE(v.selectedCreatorHandle().has_value());
    // On Installed the source stays.
    v.setSource(Source::Installed);
    v.filterByCreator(QStringLiteral("bob"));
    EXPECT_EQ(v.source(), Source::Installed);

    // Clearing the query on Discover with the pane open returns to the start
    // page and narrows the panel; showDetail itself stays true.
    v.runStarterSearch(QStringLiteral("pdf"));
    v.selectSkillFromRow(v.cachedResults()[1]);
    EXPECT_TRUE(v.showDetail());
    detail.values.clear();
    v.setQuery(QString());
    EXPECT_TRUE(v.showDetail());
    EXPECT_TRUE(v.isEmptyStartState());
    ASSERT_FALSE(detail.values.isEmpty());
    EXPECT_FALSE(detail.values.last());
    EXPECT_FALSE(detail.values.contains(true));
}

TEST_F(ContentViewEventsTest, DashboardFilterToggleAndRecentSkill) {
    ContentView& v = open();
    openPanel();
    v.setSource(Source::Installed);
    v.selectLocalDashboardFilter(LocalDashboardFilter::Codex);
    EXPECT_EQ(v.localDashboardFilter(), LocalDashboardFilter::Codex);
    EXPECT_EQ(ids(v.cachedResults()).size(), 1);
    // The filter that is already chosen clears it: back to the dashboard.
    v.selectLocalDashboardFilter(LocalDashboardFilter::Codex);
    EXPECT_FALSE(v.localDashboardFilter().has_value());
    EXPECT_TRUE(v.cachedResults().isEmpty());
    EXPECT_TRUE(v.shouldShowLocalDashboard());

    // A recent skill found by name and origin opens among every installation.
    v.selectRecentInstalledSkill({QStringLiteral("gone"), QStringLiteral("notes"), QStringLiteral("Claude"), {}});
    EXPECT_EQ(v.localDashboardFilter(), LocalDashboardFilter::All);
    EXPECT_TRUE(v.showDetail());
    EXPECT_EQ(v.cachedResults(), v.store()->installedSkillInstallations());
    ASSERT_TRUE(v.selectedSkill().has_value());
    EXPECT_EQ(v.selectedSkill()->name(), QStringLiteral("notes"));
    // One that is gone does nothing.
    const auto selected = v.selectedId();
    v.selectRecentInstalledSkill({QStringLiteral("gone"), QStringLiteral("notes"), QStringLiteral("Codex"), {}});
    EXPECT_EQ(v.selectedId(), selected);
}

TEST_F(ContentViewEventsTest, UpdateAvailabilityReadsAStrictBoolean) {
    ContentView& v = open();
    auto& center = NotificationCenter::defaultCenter();
    center.post(notifications::updateAvailabilityChanged, {{"available", true}});
    EXPECT_TRUE(v.updateAvailable());
    center.post(notifications::updateAvailabilityChanged, {{"available", "true"}});
    EXPECT_FALSE(v.updateAvailable());
    center.post(notifications::updateAvailabilityChanged, {{"available", true}});
    center.post(notifications::updateAvailabilityChanged);
    EXPECT_FALSE(v.updateAvailable());
}

// ---------------------------------------------------------------------------
// Saved popover state

TEST_F(ContentViewEventsTest, OpeningRestoresTheLastDetailViewOrResetsToTheDefault) {
    ContentView& v = open();
    DetailRecorder detail;
    openPanel();

    // A Trending skill's pane open at closing comes back with the pane.
    v.showTrendingSkills();
    v.selectSkillFromRow(v.cachedResults()[1]);
    const QString chosen = v.cachedResults()[1].id();
    closePanel();
    ASSERT_TRUE(v.savedSession().has_value());
    detail.values.clear();
    openPanel();
    EXPECT_EQ(v.source(), Source::Trending);
    EXPECT_EQ(v.sortKey(), SortKey::Trending);
    EXPECT_EQ(v.selectedId(), chosen);
    EXPECT_EQ(v.scrollTargetId(), chosen);
    EXPECT_TRUE(v.showDetail());
    EXPECT_EQ(detail.values, (QList<bool>{true}));
    EXPECT_FALSE(v.suppressSessionChangeHandlers());

    // An installed skill that went away while the panel was hidden: the
    // opening's rescan drops it, and the default state follows.
    v.setSource(Source::Installed);
    v.selectLocalDashboardFilter(LocalDashboardFilter::All);
    const Skill zeta = *std::find_if(v.cachedResults().begin(), v.cachedResults().end(),
                                     [](const Skill& s) { return s.name() == QStringLiteral("zeta"); });
    v.selectSkillFromRow(zeta);
    closePanel();
    ASSERT_EQ(v.savedSession()->source, Source::Installed);
    ASSERT_TRUE(QDir(env->home() + QStringLiteral("/.codex/skills/zeta")).removeRecursively());
    openPanel();
    EXPECT_EQ(v.source(), Source::Available);
    EXPECT_EQ(v.sortKey(), SortKey::Stars);
    EXPECT_FALSE(v.localDashboardFilter().has_value());
    EXPECT_TRUE(v.query().isEmpty());
    EXPECT_FALSE(v.showDetail());
    EXPECT_FALSE(v.selectedId().has_value());
    EXPECT_FALSE(v.savedSession().has_value());
    EXPECT_TRUE(v.isEmptyStartState());
}

TEST_F(ContentViewEventsTest, ReopeningOnTheSameSkillKeepsItsReadme) {
    ContentView& v = open();
    openPanel();
    v.showTrendingSkills();
    const Skill chosen = v.cachedResults()[1];
    ReadmeLoader::writeCache(QStringLiteral("# Chosen"), chosen);
    v.selectSkillFromRow(chosen);
    ASSERT_TRUE(waitFor([&] { return v.displayedReadme() == QStringLiteral("# Chosen"); }));
    v.setReadmeHeight(640);  // as the page reported it
    closePanel();

    auto notices = std::make_shared<QStringList>();
    QObject::connect(&v, &ContentView::displayedReadmeChanged, &v, [notices] { *notices << "displayedReadme"; });
    QObject::connect(&v, &ContentView::isLoadingReadmeChanged, &v, [notices] { *notices << "isLoadingReadme"; });
    QObject::connect(&v, &ContentView::readmeHeightChanged, &v, [notices] { *notices << "readmeHeight"; });
    openPanel();
    EXPECT_EQ(v.selectedId(), chosen.id());
    EXPECT_TRUE(v.showDetail());
    EXPECT_EQ(v.scrollTargetId(), chosen.id());
    EXPECT_EQ(v.displayedReadme(), QStringLiteral("# Chosen"));
    EXPECT_EQ(v.readmeHeight(), 640.0);
    // The opening's work has run: in the background (the rescan of the
    // installed skills) and on its timers.
    ASSERT_TRUE(test::waitForBackgroundWork());
    processEventsFor(300);
    EXPECT_TRUE(notices->isEmpty()) << notices->join(' ').toStdString();
}

TEST_F(ContentViewEventsTest, SavedStateCaptureAndWhichStatesMayReopen) {
    using F = LocalDashboardFilter;
    const struct {
        Source source;
        const char* query;
        std::optional<F> filter;
        bool canShow;
    } cases[] = {
        {Source::Trending, "", std::nullopt, true},
        {Source::Twitter, "", std::nullopt, true},
        {Source::Available, " pdf ", std::nullopt, true},
        {Source::Available, " \n", std::nullopt, false},
        {Source::Installed, "", F::All, true},
        {Source::Installed, "", std::nullopt, false},
        {Source::Installed, "zeta", std::nullopt, true},
    };
    for (const auto& c : cases) {
        // The saved query decides, not the debounced one.
        PopoverSessionState s{c.source, SortKey::Stars, QString::fromUtf8(c.query), QStringLiteral("pdf"), c.filter,
                              QStringLiteral("x")};
        EXPECT_EQ(ContentView::sessionCanShowDetail(s), c.canShow) << qPrintable(toText(c.source)) << c.query;
    }

    ContentView& v = open();
    openPanel();
    type(QStringLiteral("pdf"));
    v.selectSkillFromRow(v.cachedResults()[2]);
    ASSERT_TRUE(v.savedSession().has_value());
    EXPECT_EQ(*v.savedSession(), (PopoverSessionState{Source::Available, SortKey::Stars, "pdf", "pdf", std::nullopt,
                                                      v.cachedResults()[2].id()}));
    // Shown with nothing selected: the saved state stays.
    const PopoverSessionState saved = *v.savedSession();
    v.clearSelection();
    EXPECT_EQ(v.savedSession(), saved);
    // The pane closing clears it.
    v.setShowDetail(false);
    EXPECT_FALSE(v.savedSession().has_value());
}

TEST_F(ContentViewEventsTest, CatalogReloadKeepsTheSelectionOfAnOpenPane) {
    ContentView& v = open();
    openPanel();
    type(QStringLiteral("pdf"));
    const QString second = v.cachedResults()[1].id();
    v.selectSkillFromRow(v.cachedResults()[1]);
    auto reloadCatalog = [&]() {
        const SkillSearchIndexPtr available = v.store()->availableSearchIndex();
        const SkillSearchIndexPtr trending = v.store()->trendingSearchIndex();
        NotificationCenter::defaultCenter().post(notifications::libraryDataDidRefresh);
        ASSERT_TRUE(waitFor([&] {
            return v.store()->availableSearchIndex() != available && v.store()->trendingSearchIndex() != trending;
        }));
        ASSERT_TRUE(test::waitForBackgroundWork());  // the rest of the reload has arrived
    };

    reloadCatalog();
    EXPECT_EQ(v.selectedId(), second);
    EXPECT_TRUE(v.showDetail());
    ASSERT_TRUE(v.savedSession().has_value());
    EXPECT_EQ(v.savedSession()->selectedId, second);

    // With the pane hidden an arriving index selects the first result.
    v.setShowDetail(false);
    reloadCatalog();
    EXPECT_EQ(v.selectedId(), v.cachedResults()[0].id());
}

// ---------------------------------------------------------------------------
// Usage signals

TEST_F(ContentViewEventsTest, SearchAndOpenedSignalsAreSentOncePerOpening) {
    ContentView& v = open();
    openPanel();
    auto count = [&](const char* name) { return recorder->names().count(QString::fromUtf8(name)); };
    recorder->clear();
    // One character as a person sees it is not reported, however many UTF-16
    // units it takes: a letter, an emoji, a decomposed "é", a flag.
    for (const QString& one : {QStringLiteral("p"), QString::fromUtf8("\xF0\x9F\x98\x80"),
                               QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")})
        type(one);
    EXPECT_EQ(count("skill.searched"), 0);
    // Two: a decomposed "é" and an "e" (the literal is split so that the
    // escape \x81 does not swallow the "e").
    const QString two = QString::fromUtf8("e\xCC\x81" "e");
    ASSERT_EQ(two, QStringLiteral("e\u0301e"));
    type(two);
    EXPECT_EQ(count("skill.searched"), 1);
    recorder->clear();
    type(QStringLiteral("pdf "));
    type(QStringLiteral("pdf"));  // the same trimmed query on the same source
    EXPECT_EQ(count("skill.searched"), 1);
    for (const RecordingUsageSink::Signal& s : recorder->signalsSent()) {
        if (s.name == QStringLiteral("skill.searched")) {
            EXPECT_EQ(s.parameters, (UsageParameters{{"query", "pdf"}, {"source", "Discover"}, {"result_count", "3"}}));
        }
    }
    // Every signal is followed at once by a request to send.
    const auto log = recorder->log();
    ASSERT_EQ(log.size() % 2, 0);
    for (qsizetype i = 0; i < log.size(); i += 2) EXPECT_TRUE(log[i + 1].flush) << i;

    // The same skill opened again is reported once.
    recorder->clear();
    const Skill second = v.cachedResults()[1];
    v.selectSkillFromRow(second);
    v.clearSelection();
    v.selectSkillFromRow(second);
    ASSERT_EQ(recorder->names(), QStringList{"skill.opened"});
    EXPECT_EQ(recorder->signalsSent()[0].parameters.value("skill_id"), second.id());
    EXPECT_EQ(recorder->signalsSent()[0].parameters.value("source"), QStringLiteral("Discover"));

    // The next opening reports both again.
    v.setShowDetail(false);
    closePanel();
    recorder->clear();
    openPanel();
    EXPECT_EQ(recorder->names(), QStringList{"popover.opened"});
    type(QStringLiteral("pdf"));
    v.selectSkillFromRow(second);
    EXPECT_EQ(count("skill.searched"), 1);
    EXPECT_GE(count("skill.opened"), 1);
}

TEST_F(ContentViewEventsTest, SearchOnAListThatFailedToLoadAlsoReportsTheError) {
    writeFile(builtinDir + QStringLiteral("/skills.json"), "not json");
    view = std::make_unique<ContentView>();
    ASSERT_TRUE(waitFor([&] { return view->store()->loadError().has_value(); }));
    ContentView& v = *view;
    openPanel();
    recorder->clear();
    type(QStringLiteral("pdf"));
    const QList<RecordingUsageSink::Signal> sent = recorder->signalsSent();
    ASSERT_EQ(recorder->names(), (QStringList{"skill.searched", "error.search_failed"}));
    EXPECT_EQ(sent[0].parameters.value("result_count"), QStringLiteral("0"));
    EXPECT_EQ(sent[1].parameters,
              (UsageParameters{{"query", "pdf"}, {"source", "Discover"}, {"error", *v.store()->loadError()}}));
}

TEST_F(ContentViewEventsTest, InstallPromptFieldsResetItsStatusUnlessAnInstallRuns) {
    ContentView& v = open();
    v.setGithubInstallPromptStatus(GitHubInstallPromptStatus::failed(QStringLiteral("no")));
    v.setGithubInstallURLText(QStringLiteral("https://github.com/a/b"));
    EXPECT_EQ(v.githubInstallPromptStatus(), GitHubInstallPromptStatus::idle());
    v.setGithubInstallPromptStatus(GitHubInstallPromptStatus::installing());
    v.setGithubInstallClaude(false);
    v.setGithubInstallCodex(false);
    EXPECT_EQ(v.githubInstallPromptStatus(), GitHubInstallPromptStatus::installing());
    v.setGithubInstallPromptStatus(GitHubInstallPromptStatus::success(QStringLiteral("done")));
    v.setGithubInstallCodex(true);
    EXPECT_EQ(v.githubInstallPromptStatus(), GitHubInstallPromptStatus::idle());
}

#include "test_content_view_events.moc"
