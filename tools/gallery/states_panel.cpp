// Gallery states of the whole panel: the root view on a small fixture catalog
// (written to a temporary folder and used as the built-in catalog), with
// installed skills in a temporary home and README texts in the README cache,
// so that nothing is fetched. Each state arranges the popover's state once the
// store has loaded, the way a user would get there.

#include "Gallery.h"

#include "ContentView.h"
#include "DataFolder.h"
#include "PopoverRootView.h"
#include "ReadmeLoader.h"
#include "ReadmeWebView.h"
#include "Settings.h"
#include "SkillListView.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::views;

namespace {

// One catalog skill in compact form. catalogSkill expands it into the JSON object the catalog
// files hold, and tags is a comma-separated list.
struct CatalogEntry {
    const char* id;
    const char* name;
    const char* author;
    qint64 stars;
    const char* description;
    const char* tags;
};

// Twelve fixture skills. Their positions matter: the posts in the Fixture constructor pick entries
// by index (2, 7 and 11), so inserting or reordering entries changes which skills the tweet rows
// show.
const CatalogEntry kCatalog[] = {
    {"acme/pdf-tools", "pdf-tools", "acme", 12840,
     "Read, merge, split and fill PDF forms; extracts tables into CSV and keeps the page layout.", "pdf,documents,forms"},
    {"paperworks/pdf-merge", "pdf merge", "paperworks", 2310, "Merge PDF files into one, in the order you give.",
     "pdf"},
    {"lumen/frontend-design", "frontend-design", "lumen", 9821,
     "Distinctive, production-grade interfaces: layout, type and colour choices that avoid the generic look.",
     "design,ui,react"},
    {"orbit/code-review", "code-review", "orbit", 7420,
     "Reviews a diff for correctness, security and readability, and writes the comments a senior reviewer would.",
     "review,git"},
    {"gridline/spreadsheet-pro", "spreadsheet-pro", "gridline", 1290,
     "Formulas, pivots and charts in spreadsheets without breaking the existing ones.", "excel,data"},
    {"harbor/docker-deploy", "docker-deploy", "harbor", 860, "Builds images and deploys them with a rollback plan.",
     "docker,ci"},
    {"quill/content-writing", "content-writing", "quill", 3120,
     "Drafts articles in your voice from notes, with sources kept in footnotes.", "writing,marketing"},
    {"sable/security-audit", "security-audit", "sable", 5230,
     "Finds injection, secret leaks and unsafe defaults; reports each with a fix.", "security"},
    {"tidewater/test-automation", "test-automation", "tidewater", 2045,
     "Writes and repairs end-to-end tests; keeps them fast and deterministic.", "testing,ci"},
    {"morrow/mcp-server-kit", "mcp-server-kit", "morrow", 1544, "Scaffolds an MCP server with tools, tests and docs.",
     "mcp,server"},
    {"fernhill/research-notes", "research-notes", "fernhill", 678,
     "Turns a question into a reading list and a summary with citations.", "research"},
    {"kestrel/browser-automation", "browser-automation", "kestrel", 4410,
     "Drives a browser to fill forms, click through flows and capture screenshots.", "browser,automation"},
};

// Builds the JSON for one skill. The repository URL and the clone command come from the id and the
// name: an id "a/b" with name "b" gives a clone into ~/.claude/skills/b. The two timestamps are
// constants, not read from the clock.
QJsonObject catalogSkill(const CatalogEntry& e) {
    QJsonArray tags;
    // Splitting on commas gives one tag per piece, so a tags string without commas gives a single
    // tag.
    for (const QString& tag : QString::fromUtf8(e.tags).split(QLatin1Char(','))) tags.append(tag);
    return QJsonObject{
        {"id", e.id},
        {"name", e.name},
        {"description", e.description},
        {"github_url", QStringLiteral("https://github.com/") + QString::fromUtf8(e.id)},
        {"install_cmd", QStringLiteral("git clone https://github.com/%1 ~/.claude/skills/%2")
                            .arg(QString::fromUtf8(e.id), QString::fromUtf8(e.name))},
        {"author_handle", e.author},
        {"tags", tags},
        {"stars", e.stars},
        {"last_updated", "2026-11-20T09:30:00Z"},
        {"first_seen", "2026-03-02T12:00:00Z"},
    };
}

QByteArray json(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

void write(const QString& path, const QByteArray& bytes) {
    // Creates missing parent folders first, since the catalog and home paths are nested and the
    // temporary folder starts empty.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A file that cannot be opened is not written, and nothing reports it.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// The repository whose README requests are never answered, so that its README
// stays loading.
const char* const kSilentRepository = "/orbit/code-review/";

// The raw-file host of the pictures, on 127.0.0.1: every request gets a 404 at
// once (no README), except those for kSilentRepository, which are read and
// never answered. Runs on the main thread, which the gallery keeps turning.
class RawHost : public QTcpServer {
public:
    // Port 0 lets the system pick a free port. address() reads it back, so the URL is only known
    // after listen has run.
    RawHost() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this]() {
            // Drains every pending connection, since one newConnection signal can cover several
            // sockets.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Each socket deletes itself once the peer or disconnectFromHost closes it, so the
                // server keeps no list of sockets.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [socket]() { answer(socket); });
            }
        });
    }
    QByteArray address() const { return "http://127.0.0.1:" + QByteArray::number(serverPort()); }

private:
    // Runs on every readyRead of a socket, so it has to cope with partial data and with data that
    // arrives after the answer was decided.
    static void answer(QTcpSocket* socket) {
        // A held socket keeps receiving data. Reading and dropping it keeps the buffer from
        // growing while the request stays unanswered.
        if (socket->property("held").toBool()) {
            socket->readAll();
            return;
        }
        // Nothing is decided until the whole request line has arrived; the next readyRead calls
        // this again.
        if (!socket->canReadLine()) return;
        // A request line such as "GET /owner/repo/... HTTP/1.1" splits on spaces into method, path
        // and version, so element 1 is the path.
        const QList<QByteArray> requestLine = socket->readLine().split(' ');
        // The headers are thrown away; only the path decides the answer.
        socket->readAll();
        // Only paths that begin with the silent repository prefix are held. A request line with
        // fewer than two parts falls through to the 404.
        if (requestLine.size() > 1 && requestLine[1].startsWith(kSilentRepository)) {
            socket->setProperty("held", true);  // never answered
            return;
        }
        // An empty 404 with Connection: close tells the client there is no README. Disconnecting
        // afterwards frees the socket through deleteLater.
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }
};

// The fixture: made on first use, kept until the application object ends.
struct Fixture {
    // Declared before dir, so it already exists when the constructor reads its address. Members
    // are destroyed in reverse order, so the folder is removed before the server stops.
    RawHost rawHost;
    // QTemporaryDir removes the folder, and everything written into it, when the fixture is
    // deleted.
    QTemporaryDir dir;
    QString catalog;       // the built-in catalog folder
    QString brokenCatalog; // a catalog folder without skills.json

    // Points the home, data, config and cache locations into the temporary folder and the raw host
    // at the local server, then reloads the settings. After that it writes the three catalog
    // files, the broken catalog and four installed skills.
    Fixture() {
        const QString root = dir.path();
        qputenv("HOME", (root + "/home").toUtf8());
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
        qputenv("VELMORA_CATALOG_SERVER", "");
        qputenv("VELMORA_RAW_HOST", rawHost.address());
        qputenv("VELMORA_TRENDING_DIRECTORY_NAME", "Skills directory");
        // Must come after the qputenv calls; settings loaded before them would still point at the
        // real home and host.
        Settings::reload();

        catalog = root + "/catalog";
        QJsonArray skills;
        // skills.json holds every fixture entry, in kCatalog order.
        for (const CatalogEntry& e : kCatalog) skills.append(catalogSkill(e));
        write(catalog + "/skills.json", json(skills));
        QJsonArray trending;
        const char* trendingIds[] = {"lumen/frontend-design", "acme/pdf-tools", "kestrel/browser-automation",
                                     "orbit/code-review", "quill/content-writing"};
        // Installs shrink by a factor of 2/5 per rank in integer arithmetic: 48200, 19280, 7712,
        // 3084 and 1233 for ranks 1 to 5.
        qint64 installs = 48200;
        int rank = 1;
        for (const char* id : trendingIds) {
            trending.append(QJsonObject{
                {"id", id}, {"installs", installs}, {"trending_rank", rank++}, {"trending_source", "directory"}});
            installs = installs * 2 / 5;
        }
        write(catalog + "/trending.json", json(trending));
        QJsonArray tweets;
        // Post times are measured back from now, so the rows show the same relative ages on every
        // run, such as two hours and 26 hours ago.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const struct {
            int skill;
            const char* handle;
            const char* author;
            qint64 likes;
            qint64 agoSeconds;
            const char* text;
        } posts[] = {
            {2, "maya_builds", "Maya", 1840, 2 * 3600,
             "This design skill made my agent stop shipping the same purple gradient. Try it."},
            {7, "sec_sam", "Sam R.", 620, 26 * 3600, "Ran the security audit skill on our API before launch. Found two leaks."},
            {11, "qa_nina", "Nina", 95, 5 * 86400, "Browser automation skill + screenshots = my release checklist."},
        };
        // Each post is the full skill object of its catalog entry plus the tweet fields. Indices
        // 2, 7 and 11 are frontend-design, security-audit and browser-automation.
        for (const auto& p : posts) {
            QJsonObject o = catalogSkill(kCatalog[p.skill]);
            o.insert("tweet_url", QStringLiteral("https://x.com/%1/status/1").arg(QString::fromUtf8(p.handle)));
            o.insert("tweet_likes", p.likes);
            o.insert("tweet_author_handle", p.handle);
            o.insert("tweet_author_name", p.author);
            // Subtracts agoSeconds from the current UTC time and writes it as ISO text: 5 * 86400
            // gives five days before now.
            o.insert("tweet_posted_at", now.addSecs(-p.agoSeconds).toString(Qt::ISODate));
            o.insert("tweet_text", p.text);
            tweets.append(o);
        }
        write(catalog + "/x-trending.json", json(tweets));

        brokenCatalog = root + "/broken";
        // Only trending.json is written here, so this folder has no skills.json. The broken state
        // waits for the store to report a load error from it.
        write(brokenCatalog + "/trending.json", "[]");

        // Installed skills: two for Claude, one for Codex, one shared folder.
        const QString home = root + "/home";
        // Builds a SKILL.md whose front matter holds the name and description, followed by a
        // heading with the name.
        auto skillMd = [](const char* name, const char* description) {
            return QStringLiteral("---\nname: %1\ndescription: %2\n---\n# %1\n")
                .arg(QString::fromUtf8(name), QString::fromUtf8(description))
                .toUtf8();
        };
        // Claude skills go under .claude/skills, the Codex one under .codex/skills and the shared
        // one under .agents/skills, each in a folder named after the skill.
        write(home + "/.claude/skills/pdf-tools/SKILL.md", skillMd("pdf-tools", "Read, merge and fill PDF forms."));
        write(home + "/.claude/skills/release-notes/SKILL.md",
              skillMd("release-notes", "Writes release notes from the merged pull requests."));
        write(home + "/.codex/skills/code-review/SKILL.md",
              skillMd("code-review", "Reviews a diff for correctness, security and readability."));
        write(home + "/.agents/skills/notes/SKILL.md", skillMd("notes", "Keeps a running log of decisions."));
    }
};

// Stays null until the first state is made; after that it is owned through the post routine set in
// fixture().
Fixture* theFixture = nullptr;

// Made on first use; it ends with the application object (its local server
// needs the application, its folder goes with it), so a gallery run leaves no
// folder behind.
Fixture& fixture() {
    // Built only once, when the first state is created, because building it sets process
    // environment variables and writes every file.
    if (!theFixture) {
        theFixture = new Fixture;
        // Runs while the application object is being destroyed. It deletes the fixture while the
        // application still exists for the server, then resets the pointer so a later call would
        // build a new one.
        qAddPostRoutine([] {
            delete theFixture;
            theFixture = nullptr;
        });
    }
    return *theFixture;
}

// The README cached for pdf-tools, with a code block, a list and a quote.
const char* const kReadme =
    "# pdf-tools\n\nRead, merge, split and fill **PDF** forms from your agent.\n\n"
    "## Install\n\n```sh\ngit clone https://github.com/acme/pdf-tools ~/.claude/skills/pdf-tools\n```\n\n"
    "## What it does\n\n- Extracts tables into CSV\n- Fills form fields from JSON\n- Merges files in the order given\n\n"
    "> Works offline; nothing leaves your machine.\n";

// A panel state: the root on the fixture, arranged once the store has loaded.
struct PanelState {
    // Called once, after the store has loaded, to bring the view into the pictured state.
    std::function<void(PopoverRootView&)> arrange;
    // When set, the picture waits until it returns true after the arrangement. When empty, the
    // state is ready as soon as it has been arranged and synced.
    std::function<bool(PopoverRootView&)> done = {};  // extra readiness (README page)
    // Makes the root load the folder without skills.json and wait for a load error instead of
    // loaded data.
    bool broken = false;
};

// Registers one picture of the root at the given width and the panel's fixed height, with
// readiness polled. The first poll that finds the store loaded runs arrange and returns false, so
// the next poll syncs the view and checks done.
void registerPanelState(const QString& name, int width, PanelState state) {
    // Shared by both callbacks of this state; it records whether arrange has run for the current
    // widget.
    auto arranged = std::make_shared<bool>(false);
    registerGalleryState(
        name, QSize(width, PopoverRootView::kHeight),
        [state, arranged]() -> QWidget* {
            Fixture& f = fixture();
            // Set before the root is made, choosing the fixture folder this state loads from.
            builtin::setOverrideDirectoryForTesting(state.broken ? f.brokenCatalog : f.catalog);
            *arranged = false;
            return new PopoverRootView;
        },
        [state, arranged](QWidget* widget) {
            auto* root = static_cast<PopoverRootView*>(widget);
            ContentView& view = *root->state();
            // A broken state counts as loaded once the store reports an error. Any other state
            // counts as loaded once the search index version is at least 3 and the installed
            // skills from the temporary home have been found.
            const bool loaded = state.broken ? view.store()->loadError().has_value()
                                             : view.store()->searchIndexVersion() >= 3 &&
                                                   !view.store()->installedSkillInstallations().isEmpty();
            if (!loaded) return false;
            if (!*arranged) {
                *arranged = true;
                // Restores the full fixture folder once loading is over, so anything read
                // afterwards, in this state or the next, comes from it.
                builtin::setOverrideDirectoryForTesting(fixture().catalog);
                if (state.arrange) state.arrange(*root);
                // Returning false allows one more poll, so the changes made by arrange are synced
                // before the picture is checked.
                return false;
            }
            // Runs on every later poll, so done is checked against the synced view.
            root->syncNow();
            return !state.done || state.done(*root);
        });
}

// Returns the first skill whose name matches exactly, or nullopt when none does.
std::optional<Skill> catalogSkillNamed(ContentView&, const QList<Skill>& list, const QString& name) {
    for (const Skill& skill : list) {
        if (skill.name() == name) return skill;
    }
    return std::nullopt;
}

void typeQuery(ContentView& view, const QString& query) {
    // Setting both the typed and the debounced query skips the debounce wait. The view then
    // refreshes its results, so cachedResults can be read right after.
    view.setQuery(query);
    view.setDebouncedQuery(query);
    view.refreshResults(true);
}

// Puts a README of the named catalog skill into the cache.
void cacheReadme(ContentView& view, const QString& name, const QString& text = QString::fromUtf8(kReadme)) {
    // Looks the name up among all available skills, not among the results, so it can run before a
    // query. A name that is not in the catalog writes nothing.
    if (const std::optional<Skill> skill = catalogSkillNamed(view, view.store()->availableSkills(), name))
        ReadmeLoader::writeCache(text, *skill);
}

// A README several screens long (of a skill that no other picture opens).
QString longReadme() {
    // Twelve steps, each with a heading, a paragraph and a list, make the page several screens
    // tall. The long-README state needs that to get a scroll range of at least 600.
    QString text = QStringLiteral("# spreadsheet-pro\n\nFormulas, pivots and charts.\n\n");
    for (int i = 1; i <= 12; ++i) {
        text += QStringLiteral("## Step %1\n\nPick one direction and commit to it: type, colour and spacing that "
                               "belong together, not the defaults of the toolkit.\n\n- Sketch first\n- Then "
                               "build\n\n")
                    .arg(i);
    }
    return text + QStringLiteral("That is all.\n");
}

// Opens the detail pane on the named result.
void openDetail(ContentView& view, const QString& name) {
    // Searches the current results, so a query that includes the skill must be typed first. An
    // unknown name leaves the view unchanged.
    if (const std::optional<Skill> skill = catalogSkillNamed(view, view.cachedResults(), name))
        view.selectSkillFromRow(*skill);
}

// True only when the view holds a README and is no longer loading it, and the web view has loaded
// its Markdown and is visible.
bool readmeShown(PopoverRootView& root) {
    const ContentView& view = *root.state();
    return view.displayedReadme().has_value() && !view.isLoadingReadme() && root.readmeView()->loadedMarkdown() &&
           root.readmeView()->isVisible();
}

const bool registered = [] {
    // No arrangement: the root as it first appears once loaded.
    registerPanelState("panel-start", 400, {});
    registerPanelState("panel-discover-results", 400, {[](PopoverRootView& root) {
                           typeQuery(*root.state(), QStringLiteral("pdf"));
                       }});
    registerPanelState("panel-detail-readme", 750,
                       {[](PopoverRootView& root) {
                            // The README is cached before the detail opens, so it is read from the
                            // cache instead of being requested from the local host.
                            cacheReadme(*root.state(), QStringLiteral("pdf-tools"));
                            typeQuery(*root.state(), QStringLiteral("pdf"));
                            openDetail(*root.state(), QStringLiteral("pdf-tools"));
                        },
                        readmeShown});
    // The README's request is never answered: the spinner shows.
    // A long README: the pane scrolls, with the slim indicator over its padding.
    registerPanelState("panel-detail-readme-long", 750,
                       {[](PopoverRootView& root) {
                            cacheReadme(*root.state(), QStringLiteral("spreadsheet-pro"), longReadme());
                            typeQuery(*root.state(), QStringLiteral("spreadsheet"));
                            openDetail(*root.state(), QStringLiteral("spreadsheet-pro"));
                        },
                        [](PopoverRootView& root) {
                            auto* scroll = root.findChild<QScrollArea*>(QStringLiteral("detailScroll"));
                            // Waits until the page can scroll at least 600 pixels, then scrolls to
                            // 300 so the indicator is pictured partway down the page.
                            if (!readmeShown(root) || !scroll || scroll->verticalScrollBar()->maximum() < 600)
                                return false;
                            scroll->verticalScrollBar()->setValue(300);
                            return true;
                        }});
    registerPanelState("panel-detail-loading", 750,
                       {[](PopoverRootView& root) {
                            // code-review lies under the silent repository prefix, so its README
                            // request is held open and the view keeps loading.
                            typeQuery(*root.state(), QStringLiteral("review"));
                            openDetail(*root.state(), QStringLiteral("code-review"));
                        },
                        [](PopoverRootView& root) {
                            auto* spinner = root.findChild<QWidget*>(QStringLiteral("detailReadmeSpinner"));
                            // Ready once the view is still loading and the spinner widget exists
                            // and is shown.
                            return root.state()->isLoadingReadme() && spinner && spinner->isVisible();
                        }});
    registerPanelState("panel-detail-no-readme", 750, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           // The query matches docker-deploy, whose README request gets the 404,
                           // so the detail pane shows no README. first() needs at least one
                           // result.
                           typeQuery(view, QStringLiteral("docker"));
                           view.selectSkillFromRow(view.cachedResults().first());
                       }});
    registerPanelState("panel-trending", 400, {[](PopoverRootView& root) { root.state()->showTrendingSkills(); }});
    // The rows built from x-trending.json.
    registerPanelState("panel-x-rows", 400, {[](PopoverRootView& root) { root.state()->showTwitterSkills(); }});
    registerPanelState("panel-x-detail", 750, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           view.showTwitterSkills();
                           // Opens the skill of the first tweet row in the detail pane.
                           view.selectSkillFromRow(view.cachedResults().first());
                       }});
    registerPanelState("panel-installed-dashboard", 400,
                       {[](PopoverRootView& root) { root.state()->setSource(Source::Installed); }});
    registerPanelState("panel-installed-paste-invalid", 400, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           view.setSource(Source::Installed);
                           // An address with an owner but no repository, put into the install
                           // field.
                           view.setGithubInstallURLText(QStringLiteral("github.com/acme"));
                       }});
    registerPanelState("panel-installed-filtered-detail", 750, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           view.setSource(Source::Installed);
                           // The All filter, then the first installed result opened in the detail
                           // pane.
                           view.selectLocalDashboardFilter(LocalDashboardFilter::All);
                           view.selectSkillFromRow(view.cachedResults().first());
                       }});
    registerPanelState("panel-filter-no-match", 400, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           view.setSource(Source::Installed);
                           // The Claude filter combined with a query that matches none of the
                           // skills.
                           view.selectLocalDashboardFilter(LocalDashboardFilter::Claude);
                           typeQuery(view, QStringLiteral("zebra"));
                       }});
    registerPanelState("panel-no-matches", 400,
                       {[](PopoverRootView& root) { typeQuery(*root.state(), QStringLiteral("zebra crossing")); }});
    registerPanelState("panel-empty-hint", 400, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           view.setSource(Source::Installed);
                           // The Linked filter applied to the fixture's installed skills.
                           view.selectLocalDashboardFilter(LocalDashboardFilter::Linked);
                       }});
    // No arrange and no done, only the broken flag, which swaps in the catalog folder without
    // skills.json.
    registerPanelState("panel-error", 400, {{}, {}, true});
    registerPanelState("panel-data-notice", 400, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           // Sets the notice text and shows the toast directly, instead of waiting
                           // for a data refresh.
                           view.setDataUpdatedText(QStringLiteral("Data Updated 3h ago"));
                           view.setShowDataUpdatedToast(true);
                       }});
    registerPanelState("panel-delete-card", 750, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           view.setSource(Source::Installed);
                           view.selectLocalDashboardFilter(LocalDashboardFilter::All);
                           view.selectSkillFromRow(view.cachedResults().first());
                           // Selects the first installed result and marks the same skill for
                           // deletion, so its delete card is pictured.
                           view.setSkillPendingDelete(view.cachedResults().first());
                       }});
    registerPanelState("panel-update-button", 400, {[](PopoverRootView& root) {
                           ContentView& view = *root.state();
                           typeQuery(view, QStringLiteral("design"));
                           // Search results with the update flag set directly.
                           view.setUpdateAvailable(true);
                       }});
    // All the panel states are registered during static initialisation, through the lambda that
    // initialises registered.
    return true;
}();

}  // namespace
