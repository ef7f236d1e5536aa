// velmora-tool refresh: one catalog refresh with the current settings; prints
// its result (skipped, unchanged or updated) as the last line.

#include "DataRefreshService.h"

#include "ToolCommand.h"

namespace {

using velmora::DataRefreshService;
using velmora::tool::out;
using velmora::tool::usage;

int runRefresh(const QStringList& args) {
    bool force = false;
    auto trigger = DataRefreshService::RefreshTrigger::Launch;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--force")) {
            force = true;
        } else if (args[i] == QLatin1String("--trigger") && i + 1 < args.size()) {
            const auto named = DataRefreshService::triggerFromName(args[++i]);
            if (!named) return usage();
            trigger = *named;
        } else {
            return usage();
        }
    }
    // The run's own diagnostic lines go straight to standard output; keep the
    // result after them.
    out().flush();
    const auto result = DataRefreshService::refreshIfNeeded(trigger, force).result();
    out() << DataRefreshService::resultName(result) << "\n";
    return 0;
}

velmora::tool::Registration registration{
    "refresh", "refresh [--force] [--trigger launch|panelOpen|wake|timer|scheduler]", runRefresh};

}  // namespace
