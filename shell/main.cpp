// Interim entry point: a window with a search field over the built-in catalog,
// until the tray shell is in place.

#include "CatalogDecoder.h"
#include "DataFolder.h"
#include "SkillSearchIndex.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));

    QList<velmora::Skill> skills;
    if (auto path = velmora::builtin::resourcePath(QStringLiteral("skills"), QStringLiteral("json"))) {
        if (auto bytes = velmora::files::readAll(*path)) {
            if (auto decoded = velmora::catalog::decodeSkills(*bytes)) skills = decoded.value();
        }
    }
    auto built = velmora::SkillSearchIndex::build(skills);
    velmora::SkillSearchIndexPtr index = built ? built.value() : nullptr;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    window.resize(400, 855);
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Search skills"));
    auto* list = new QListWidget;
    layout->addWidget(field);
    layout->addWidget(list);
    QObject::connect(field, &QLineEdit::textChanged, [&](const QString& query) {
        list->clear();
        if (!index) return;
        const auto results = index->search(query, skills);
        for (qsizetype i = 0; i < results.size() && i < 150; ++i) list->addItem(results[i].name());
    });
    window.show();
    return app.exec();
}
