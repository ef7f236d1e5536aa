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

}  // namespace velmora::views::testing
