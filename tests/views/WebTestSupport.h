#pragma once

// Helpers of the tests that drive the real web engine.

#include "TestSupport.h"

#include <QVariant>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::views::testing {

// Runs `script` in the page and waits for its result (a null value when none
// came in time). The result lands in state shared with the callback, so a
// late answer after a timeout writes to nothing that is gone.
inline QVariant runScript(QWebEnginePage* page, const QString& script) {
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        answer->done = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return answer->done; })) << script.left(200).toStdString();
    return answer->value;
}

// A positive sign that the page has run the work it had pending (its layout,
// the height reports that follow it): two frames drawn and a task queued after
// them.
inline void settlePage(QWebEnginePage* page) {
    runScript(page, QStringLiteral("window.settledMark = 0; requestAnimationFrame(() => requestAnimationFrame("
                                   "() => setTimeout(() => { window.settledMark = 1; }, 0)));"));
    EXPECT_TRUE(test::waitFor([&] { return runScript(page, QStringLiteral("window.settledMark")).toInt() == 1; }));
}

}  // namespace velmora::views::testing
