/* The other user's side of a race: exchanges each pair of names of one folder in turn (a folder or
 * file and a link, FIFO or other stand-in) with renameat2(RENAME_EXCHANGE), over and over, until
 * SECONDS have passed or, when its standard input is a pipe, that input ends. It writes "racing"
 * once the folder is open and "swaps N" when it stops.
 *
 *   swap_names FOLDER SECONDS NAME NAME [NAME NAME ...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* Rounds over every pair between two looks at standard input and the clock. */
#define SWAP_ROUNDS_PER_LOOK 64

/* A racer started in the background of a shell reads /dev/null, which always polls as ended; only
 * a pipe is a stop signal. */
static int inputIsPipe(void) {
    struct stat in;
    return fstat(STDIN_FILENO, &in) == 0 && S_ISFIFO(in.st_mode);
}

static int inputEnded(void) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) > 0;
}

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) {
        fprintf(stderr, "usage: swap_names FOLDER SECONDS NAME NAME [NAME NAME ...]\n");
        return 2;
    }
    int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        perror(argv[1]);
        return 1;
    }
    const long seconds = strtol(argv[2], NULL, 10);
    const int watchInput = inputIsPipe();
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    puts("racing");
    fflush(stdout);
    unsigned long swaps = 0;
    for (;;) {
        for (int round = 0; round < SWAP_ROUNDS_PER_LOOK; ++round)
            for (int i = 3; i + 1 < argc; i += 2)
                if (renameat2(folder, argv[i], folder, argv[i + 1], RENAME_EXCHANGE) == 0) ++swaps;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((watchInput && inputEnded()) || now.tv_sec - start.tv_sec >= seconds) break;
    }
    printf("swaps %lu\n", swaps);
    close(folder);
    return 0;
}
