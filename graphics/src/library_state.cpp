// The library's process-wide state: the client version, the thread flags and the two global
// mutexes, which are usable from the start so that a later dga_init_version never re-initialises a
// mutex another thread may hold.
#include "glanthe_int.h"

extern "C" {
int _dga_client_version = -1;
int dgaThreaded = 1;
int dgaMTOn = 0;
pthread_mutex_t dgaGlobalMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
// Recursive: a pixmap's update takes it again inside the client's lock of the same record.
pthread_mutex_t dgaGlobalPixmapMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

void dga_init_version(int clientVersion) {
    glanthe::GlobalLock hold;
    if (clientVersion >= 0) __atomic_store_n(&_dga_client_version, clientVersion, __ATOMIC_RELEASE);
    // glibc has no unthreaded process, so the main-thread test of other systems never says -1.
    __atomic_store_n(&dgaThreaded, 1, __ATOMIC_RELEASE);
    __atomic_store_n(&dgaMTOn, 0, __ATOMIC_RELEASE);
}
}
