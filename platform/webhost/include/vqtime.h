/* The server clock (libvqtime): the current time in seconds, cached by the host. */
#ifndef VQTIME_H
#define VQTIME_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds since the epoch, as the server sees them. */
time_t ft_time(void);

#ifdef __cplusplus
}
#endif

#endif
