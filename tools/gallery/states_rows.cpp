// Gallery states of the result rows: every list, selected and not, long names,
// markup-looking names shown literally, and no creator.

#include "Gallery.h"

#include "SkillRow.h"

#include <QDateTime>
#include <QVBoxLayout>

using namespace velmora;
using namespace velmora::views;

namespace {

// Builds the result-row gallery states. Each state takes the same five sample skills from
// catalogSkills, adjusts some fields (installs, origins, tweet details), and passes them to
// rowList, which stacks one SkillRow per skill and marks the one whose id matches the selected id.
// rowSkill sets only id, name, author handle, stars and description, so every other field keeps
// its Skill default unless a state sets it.
Skill rowSkill(const QString& id, const QString& name, const QString& handle, qint64 stars, const QString& description) {
    Skill s;
    s.setId(id);
    s.setName(name);
    s.setAuthorHandle(handle);
    s.setStars(stars);
    s.setDescription(description);
    return s;
}

const QString kShort = QStringLiteral("Formats and lints Markdown documents before they are committed.");
const QString kLong = QStringLiteral(
    "Builds a complete release: bumps the version, writes the change log from the merged pull requests, tags the "
    "commit, uploads the artefacts and announces the release in every channel the team reads, twice over.");

QWidget* rowList(Source source, const QList<Skill>& skills, const QString& selectedId) {
    auto* host = new QWidget;
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Skill& skill : skills) {
        // A row is selected only when its id equals selectedId, so an id not in the list leaves
        // every row unselected.
        SkillRowInputs inputs{skill, skill.id() == selectedId, source, 30, 60};
        layout->addWidget(new SkillRow(inputs, [] {}, [](const QString&) {}, host));
    }
    // The trailing stretch keeps the rows at the top at their natural height when the state is
    // taller than the list.
    layout->addStretch(1);
    return host;
}

QList<Skill> catalogSkills() {
    // This skill has no author handle but does have a publisher handle and catalog provenance.
    Skill attributed = rowSkill(QStringLiteral("d"), QStringLiteral("pdf-tools"), QString(), 999, kShort);
    attributed.setPublisherHandle(QStringLiteral("acme"));
    attributed.setProvenanceType(QStringLiteral("catalog"));
    return {
        rowSkill(QStringLiteral("a"), QStringLiteral("markdown-lint"), QStringLiteral("alice"), 1250, kShort),
        rowSkill(QStringLiteral("b"), QStringLiteral("release-captain"), QStringLiteral("bob"), 2000000, kLong),
        rowSkill(QStringLiteral("c"),
                 QStringLiteral("an-extraordinarily-long-skill-name-that-cannot-possibly-fit-on-one-line"),
                 QStringLiteral("someone-with-a-very-long-handle-indeed"), 999950, kLong),
        attributed,
        rowSkill(QStringLiteral("e"), QStringLiteral("<b>x</b> & Co"), QString(), 12, QStringLiteral("<i>not italic</i> &amp; literal")),
    };
}

}  // namespace

VELMORA_GALLERY_STATE(rowsDiscover, "rows-discover", 400, 380) {
    return rowList(Source::Available, catalogSkills(), QStringLiteral("b"));
}

VELMORA_GALLERY_STATE(rowsTrending, "rows-trending", 400, 380) {
    QList<Skill> skills = catalogSkills();
    // There is one count per catalog skill, in the same order, because installs[i] is read for
    // every index of skills.
    const qint64 installs[] = {1049, 3400000, 87, 0, 1050};
    for (int i = 0; i < skills.size(); ++i) skills[i].setInstalls(installs[i]);
    // Index 3 had 0 from the loop and now has no value, so that row has an absent install count
    // rather than zero.
    skills[3].setInstalls(std::nullopt);
    return rowList(Source::Trending, skills, QStringLiteral("a"));
}

VELMORA_GALLERY_STATE(rowsInstalled, "rows-installed", 400, 380) {
    QList<Skill> skills = catalogSkills();
    // The null last entry leaves the fifth skill with no origin.
    const char* origins[] = {"Claude", "Codex", "Agents", "Elsewhere", nullptr};
    for (int i = 0; i < skills.size(); ++i)
        skills[i].setOrigin(origins[i] ? std::optional<QString>(QString::fromLatin1(origins[i])) : std::nullopt);
    return rowList(Source::Installed, skills, QStringLiteral("c"));
}

VELMORA_GALLERY_STATE(rowsX, "rows-x", 400, 420) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Only the first four skills are kept, one for each tweet record below.
    QList<Skill> skills = catalogSkills().mid(0, 4);
    const struct {
        const char* handle;
        const char* text;
        qint64 agoSeconds;
        std::optional<qint64> likes;
    } tweets[] = {
        {"devtools_daily", "This markdown skill saved my afternoon. Try it!", 3 * 3600, 1234},
        {"releasebot", "Shipping releases from the agent now: tags, notes, artefacts, all of it. Long thread below "
                       "with every step we took and every mistake we made along the way.",
         40, 2500000},
        {"", "", -1, std::nullopt},
        {"someone", "Another one.", 9 * 86400, 999},
    };
    for (int i = 0; i < skills.size(); ++i) {
        // An empty handle or text, or a negative age, means the field is not set, so the third
        // skill gets only an empty likes value.
        if (tweets[i].handle[0]) skills[i].setTweetAuthorHandle(QString::fromLatin1(tweets[i].handle));
        if (tweets[i].text[0]) skills[i].setTweetText(QString::fromLatin1(tweets[i].text));
        // The posted time is now minus the age. For example, 3 * 3600 gives three hours before the
        // gallery renders, written in ISO form with milliseconds.
        if (tweets[i].agoSeconds >= 0)
            skills[i].setTweetPostedAt(now.addSecs(-tweets[i].agoSeconds).toString(Qt::ISODateWithMs));
        skills[i].setTweetLikes(tweets[i].likes);
    }
    return rowList(Source::Twitter, skills, QStringLiteral("b"));
}
