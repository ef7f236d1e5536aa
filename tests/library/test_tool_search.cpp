// velmora-tool search: ranked ids, the limit, and decoding errors.

#include "TestSupport.h"

#include <gtest/gtest.h>


using namespace velmora::test;


// All three entries have 50 stars, so the order comes from where "pdf" matches: b in its name, a
// only in its description, and c nowhere, so c is left out. The match ignores case, as "pdf" finds
// "PDF Tools".
TEST(ToolSearch, PrintsRankedIdsAndStopsAtTheLimit) {
    TempEnvironment env;
    const QString catalog = env.root() + "/skills.json";
    writeFile(catalog, R"([
      {"id":"a","name":"Notes","description":"Take pdf notes","github_url":"","install_cmd":"","author_handle":"",
       "tags":[],"stars":50,"last_updated":"","first_seen":""},
      {"id":"b","name":"PDF Tools","description":"","github_url":"","install_cmd":"","author_handle":"",
       "tags":[],"stars":50,"last_updated":"","first_seen":""},
      {"id":"c","name":"Other","description":"","github_url":"","install_cmd":"","author_handle":"",
       "tags":[],"stars":50,"last_updated":"","first_seen":""}])");
    ToolRun all = runTool({"search", "--catalog", catalog, "pdf"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, "b\na\n");
    // With two query terms and a limit of 1, only the top result, b, is printed.
    ToolRun limited = runTool({"search", "--catalog", catalog, "--limit", "1", "PDF", "tools"});
    EXPECT_EQ(limited.out, "b\n");
}

TEST(ToolSearch, ReportsDecodingErrors) {
    TempEnvironment env;
    const QString catalog = env.root() + "/skills.json";
    // The element carries only an id, so decoding fails; the tool exits with 1 and its output
    // names the failing element by its index.
    writeFile(catalog, R"([{"id":"a"}])");
    ToolRun run = runTool({"search", "--catalog", catalog, "pdf"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("element 0")) << run.out.toStdString();
}
