// The load feed's Init function and its watcher thread: settings from the Init parameters, the
// reduce and increase tests on the watched pool, and the commands they start.
#include <strings.h>

#include <cstdlib>
#include <string>

#include "command_spawn.h"
#include "pool_stats.h"
#include "poolfeed.h"
#include "vqpr.h"

namespace {

// A parameter that is absent or refused leaves the value given here. The strings are copies, so
// the watcher does not need the parameter block to stay alive.
struct Settings {
    PoolStats* stats = nullptr;
    int pollTime = 2000;
    int highThreshold = 4096;
    int lowThreshold = 1;
    std::string eventExePath = "perl";
    std::string cmdLow = "CmdLow.pl";
    std::string argsLow = "low";
    std::string cmdHigh = "CmdHigh.pl";
    std::string argsHigh = "high";
};

// Written by init_resonate before the watcher starts, read only by the watcher afterwards.
Settings settings;

// Reduction is tested before increase, so one pass can start both commands. With the defaults and
// one request queued, 1 - 1 = 0 starts the low command, then 1 - 4096 is negative and starts the
// high one. The reduced flag gates the increase alone: the low command starts again on each pass
// while its test holds.
void watch(void*) {
    CommandSpawner spawner;
    int reduced = 0;
    PoolStats& stats = *settings.stats;
    const long low = settings.lowThreshold, high = settings.highThreshold;
    for (;;) {
        // Aggressive mode needs both the thread count and the idle count at or below the low mark:
        // low 1 with 1 thread and 0 idle gives 1 and fires, while 5 threads give -1. Otherwise a
        // queue that reaches the mark is enough.
        long x = stats.aggressive() ? (low >= stats.statsWord3() ? low - stats.statsWord2() : -1)
                                    : stats.statsWord0() - low;
        if (x >= 0) {
            spawner.start(settings.eventExePath, settings.cmdLow, settings.argsLow);
            INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin reducing load.");
            reduced = 1;
        }
        // In aggressive mode a thread count at or below the high mark gives 0, which permits the
        // increase; above it, the idle count must not exceed the mark. Otherwise 5 queued against
        // a high of 3 gives 2, and the increase waits until the queue is down to 3.
        long y = stats.aggressive() ? (high < stats.statsWord3() ? stats.statsWord2() - high : 0)
                                    : stats.statsWord0() - high;
        if (y <= 0 && reduced) {
            spawner.start(settings.eventExePath, settings.cmdHigh, settings.argsHigh);
            INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin increasing load.");
            reduced = 0;
        }
        spawner.reap();
        INTsysthread_sleep(settings.pollTime);
    }
}

}  // namespace

__attribute__((visibility("default"))) int FindPoolByName(const char* name) {
    if (name == nullptr) return -1;
    // Unnamed slots are skipped rather than taken as the end of the table, and the lowest matching
    // index wins.
    for (int i = 0; i < VQTP_MAX_POOLS; ++i)
        if (poolTable[i].name != nullptr && strcasecmp(poolTable[i].name, name) == 0) return i;
    return -1;
}

extern "C" __attribute__((visibility("default"))) int init_resonate(VqPblock* pb, VqSession*,
                                                                    VqRequest*) {
    int index = 0;
    const char* pool = INTpblock_findval("ThreadPool", pb);
    if (pool != nullptr) {
        int found = FindPoolByName(pool);
        // Pool 0 is already the default, so a match there and a miss (-1) both keep index 0 and
        // log nothing.
        if (found > 0) {
            index = found;
            INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin watching thread pool %s", pool);
        }
    } else {
        INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin watching default thread pool");
    }

    const char* aggressiveText = INTpblock_findval("Aggressive", pb);
    int aggressive = aggressiveText != nullptr && strcasecmp(aggressiveText, "TRUE") == 0;
    INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin aggressive setting is %s",
                   aggressive ? "TRUE" : "FALSE");
    settings.stats = new PoolStats4X(aggressive, index);

    // A number below the least allowed is dropped: HighThreshold=-5 leaves 4096. Text that does
    // not start with a number reads as 0, which PollTime refuses and the thresholds accept.
    auto number = [&](const char* name, int& into, int least) {
        const char* text = INTpblock_findval(name, pb);
        if (text == nullptr) return;
        int v = std::atoi(text);
        if (v >= least) into = v;
    };
    number("PollTime", settings.pollTime, 1);
    INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin poll time set to %d", settings.pollTime);
    number("HighThreshold", settings.highThreshold, 0);
    INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin HighThreshold set to %d",
                   settings.highThreshold);
    number("LowThreshold", settings.lowThreshold, 0);
    INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin LowThreshold set to %d", settings.lowThreshold);

    if (const char* path = INTpblock_findval("EventExePath", pb)) {
        settings.eventExePath = path;
        INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin event executable path set to %s", path);
    } else {
        INTlog_ereport(VQ_LOG_WARN,
                       "Resonate plugin event executable path not set, using default: %s",
                       settings.eventExePath.c_str());
    }
    if (const char* v = INTpblock_findval("CmdLow", pb)) settings.cmdLow = v;
    INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin low command set to %s",
                   settings.cmdLow.c_str());
    if (const char* v = INTpblock_findval("ArgsLow", pb)) {
        settings.argsLow = v;
        INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin arguments for low command set to %s", v);
    }
    if (const char* v = INTpblock_findval("CmdHigh", pb)) settings.cmdHigh = v;
    INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin high command set to %s",
                   settings.cmdHigh.c_str());
    if (const char* v = INTpblock_findval("ArgsHigh", pb)) {
        settings.argsHigh = v;
        INTlog_ereport(VQ_LOG_VERBOSE, "Resonate plugin arguments for high command set to %s", v);
    }

    // Started last because the watcher reads the settings without a lock; it is unjoinable because
    // watch never returns.
    PR_CreateThread(PR_SYSTEM_THREAD, watch, nullptr, PR_PRIORITY_NORMAL, PR_GLOBAL_THREAD,
                    PR_UNJOINABLE_THREAD, 0);
    return VQ_REQ_PROCEED;
}
