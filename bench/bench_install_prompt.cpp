// The pasted-address prompt's verdict on the Discover list of a synthetic
// catalog: how long the table of catalog addresses takes to build (in the
// background, once per published list), a verdict on newly typed text with the
// table at hand, a verdict before the table has arrived, and the prompt's whole
// model read again for unchanged text (as each redraw does).
//
//   bench_install_prompt [COUNT] [ROUNDS]     default 100000 skills, 200 rounds

#include "BenchSupport.h"

#include "ContentView.h"
#include "DataFolder.h"
#include "GitHubInstallPrompt.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {

void print(const char* label, const bench::Distribution& d) {
    std::printf("%-44s median %8.4f ms  p99 %8.4f ms  max %8.4f ms\n", label, d.median, d.p99, d.max);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;

    const bench::BenchHome home(count);
    qputenv("VELMORA_CODE_HOST", "github.com");
    Settings::reload();

    ContentView view;
    while (view.store()->availableSkills().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QList<Skill> skills = view.store()->availableSkills();
    std::printf("skills: %lld, rounds: %d\n", skills.size(), rounds);

    // Pasted texts: catalog addresses in the forms people paste, a repository
    // the catalog lacks, text that is no address.
    QStringList texts;
    for (qsizetype i = 0; i < 64; ++i) {
        const QString url = skills[(i * 7919) % skills.size()].githubUrl();
        texts << url << url + QStringLiteral(".git") << url + QStringLiteral("/");
    }
    texts << QStringLiteral("https://github.com/nobody/nothing-here") << QStringLiteral("not a url at all");

    QElapsedTimer t;
    std::vector<double> samples;
    for (int round = 0; round < 5; ++round) {
        t.start();
        const auto index = githubaddress::RepoIndex::build(skills);
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("address table build (background)", bench::distribution(samples));

    // Before the table arrives: the first verdict starts its build.
    samples.clear();
    for (int i = 0; i < 20; ++i) {
        view.setGithubInstallURLText(texts[i % texts.size()]);
        t.start();
        (void)view.githubInstallPromptResolution();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    print("verdict, new text, table not there yet", bench::distribution(samples));

    // Wait for the table, then verdicts on ever new text.
    bool arrived = false;
    QObject::connect(&view, &ContentView::githubInstallPromptChanged, [&]() { arrived = true; });
    while (!arrived) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    samples.clear();
    for (int round = 0; round < rounds; ++round) {
        for (const QString& text : texts) {
            view.setGithubInstallURLText(text);
            t.start();
            (void)view.githubInstallPromptResolution();
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    print("verdict, new text, table ready", bench::distribution(samples));

    samples.clear();
    for (int round = 0; round < rounds; ++round) {
        view.setGithubInstallURLText(texts[round % texts.size()]);
        (void)view.githubInstallPromptResolution();
        for (int redraw = 0; redraw < 10; ++redraw) {
            t.start();
            (void)view.githubInstallPrompt();
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    print("whole prompt model, unchanged text", bench::distribution(samples));
    return 0;
}
