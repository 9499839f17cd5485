/* The thread-pool load feed: a web-server plug-in whose Init function starts a watcher thread
 * that runs the outside load balancer's reduce-load and increase-load commands as the load of
 * one of the server's thread pools crosses its thresholds. */
#ifndef VQ_POOLFEED_H
#define VQ_POOLFEED_H

#include "vqapi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Init function: reads the settings from pb, starts the watcher; returns 0. Call it once. */
int init_resonate(VqPblock* pb, VqSession* sn, VqRequest* rq);

#ifdef __cplusplus
}

/* Index of the first pool-table entry named name (case ignored), -1 when none. */
int FindPoolByName(const char* name);
#endif

#endif
