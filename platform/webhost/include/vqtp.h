/* The web server's thread pools (libvqtp): the table of named pools and their statistics words.
 * Requests are served by the first pool; plug-ins read the table and the words. */
#ifndef VQTP_H
#define VQTP_H

#ifdef __cplusplus
extern "C" {
#endif

#define VQTP_MAX_POOLS 10

/* Statistics words of a pool. The host stores each word atomically; readers load them with
 * relaxed atomic loads (__atomic_load_n(&s->words[i], __ATOMIC_RELAXED)). */
enum {
    VQTP_STAT_QUEUED = 0,  /* requests waiting in the pool's queue */
    VQTP_STAT_SERVED = 1,  /* jobs finished since the pool started */
    VQTP_STAT_IDLE = 2,    /* workers waiting for a job */
    VQTP_STAT_THREADS = 3, /* workers of the pool */
    VQTP_STAT_PEAK = 4,    /* the longest the queue has been */
    VQTP_STAT_WORDS = 8
};

typedef struct VQTP_PoolStats {
    long words[VQTP_STAT_WORDS];
} VQTP_PoolStats;

typedef struct VQTP_Pool VQTP_Pool;

/* One entry of the pool table; an unused entry has a null name. Word 4 is maxThreads. */
typedef struct VQTP_TableEntry {
    const char* name;
    VQTP_Pool* pool;
    void* reserved; /* the host's; null */
    long minThreads;
    long maxThreads;
} VQTP_TableEntry;

extern VQTP_TableEntry poolTable[VQTP_MAX_POOLS];

/* The statistics block of a pool; null for a null handle. Lives as long as the pool. */
VQTP_PoolStats* VQTP_GetPoolStats(VQTP_Pool* pool);

/* Makes a pool of the given number of workers in the next free table entry. Returns the entry's
 * index, or -1 when the table is full, the name is taken or no worker could be started. */
int VQTP_CreatePool(const char* name, int threads);
/* Queues job(arg) on the pool; 0 queued, -1 the pool is stopping. */
int VQTP_Submit(VQTP_Pool* pool, void (*job)(void* arg), void* arg);
/* Lets queued jobs finish and stops the workers of every pool; the table and the statistics stay.
 */
void VQTP_ShutdownAll(void);

#ifdef __cplusplus
}
#endif

#endif
