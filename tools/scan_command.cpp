// velmora-tool scan: scans the agents' skill folders and prints the installed
// skills, every installation and the dashboard summary as JSON.

#include "InstalledSkillsScanner.h"

#include "ToolCommand.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using velmora::tool::out;
using velmora::tool::usage;

// Prints one installed-skills scan as indented JSON. The scanner reads the roots under the home
// folder, or under --home DIR. Its skills and installations lists each become an array of skill
// objects, next to a summary of counts and recent skills. skillJson writes every field named by
// VELMORA_SKILL_FIELDS, picking a fieldJson overload by the field's type.
QJsonValue fieldJson(const QString& v) { return v; }
QJsonValue fieldJson(const QStringList& v) { return QJsonArray::fromStringList(v); }
QJsonValue fieldJson(qint64 v) { return QJsonValue(v); }
template <typename T>
QJsonValue fieldJson(const std::optional<T>& v) {
    // An empty optional gives Undefined, the marker skillJson checks to leave the key out; a set
    // value goes to the overload for its inner type.
    return v ? fieldJson(*v) : QJsonValue(QJsonValue::Undefined);
}
// This non-template overload for optional<bool> is preferred over the template and writes a set
// flag as a JSON boolean.
QJsonValue fieldJson(const std::optional<bool>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Undefined); }

// Every field by its name; absent optional fields are left out.
QJsonObject skillJson(const velmora::Skill& skill) {
    QJsonObject object;
// For each listed field, the getter is called as skill.name() and #name becomes the JSON key, so
// keys match the field names exactly; the other macro arguments are not used here.
#define VELMORA_FIELD_JSON(num, kind, name, setter, storage)                   \
    {                                                                          \
        const QJsonValue value = fieldJson(skill.name());                      \
        if (!value.isUndefined()) object.insert(QStringLiteral(#name), value); \
    }
    VELMORA_SKILL_FIELDS(VELMORA_FIELD_JSON)
#undef VELMORA_FIELD_JSON
    return object;
}

QJsonArray skillsJson(const QList<velmora::Skill>& skills) {
    QJsonArray array;
    for (const velmora::Skill& s : skills) array.append(skillJson(s));
    return array;
}

QJsonObject summaryJson(const velmora::InstalledSkillSummary& summary) {
    QJsonArray recent;
    for (const auto& r : summary.recentSkills) {
        // Install times are converted to UTC before formatting, so the output does not depend on
        // the local time zone.
        recent.append(QJsonObject{
            {QStringLiteral("id"), r.id},
            {QStringLiteral("name"), r.name},
            {QStringLiteral("origin"), r.origin},
            {QStringLiteral("installedAt"), r.installedAt.toUTC().toString(Qt::ISODateWithMs)},
        });
    }
    return QJsonObject{
        {QStringLiteral("totalInstallations"), summary.totalInstallations},
        {QStringLiteral("codexCount"), summary.codexCount},
        {QStringLiteral("claudeCount"), summary.claudeCount},
        {QStringLiteral("agentsCount"), summary.agentsCount},
        {QStringLiteral("symlinkCount"), summary.symlinkCount},
        {QStringLiteral("localOnlyCount"), summary.localOnlyCount},
        {QStringLiteral("recentSkills"), recent},
    };
}

int runScan(const QStringList& args) {
    QString home = QDir::homePath();
    for (qsizetype i = 0; i < args.size(); ++i) {
        // --home must be followed by a value; any other argument, or --home as the last argument,
        // prints usage.
        if (args[i] == QLatin1String("--home") && i + 1 < args.size())
            home = args[++i];
        else
            return usage();
    }
    const auto result = velmora::InstalledSkillsScanner::scan(velmora::InstalledSkillsScanner::roots(home));
    const QJsonObject document{
        {QStringLiteral("skills"), skillsJson(result.skills)},
        {QStringLiteral("installations"), skillsJson(result.installations)},
        {QStringLiteral("summary"), summaryJson(result.summary)},
    };
    out() << QJsonDocument(document).toJson(QJsonDocument::Indented);
    out().flush();
    return 0;
}

velmora::tool::Registration registration{"scan", "scan [--home DIR]", runScan};

}  // namespace
