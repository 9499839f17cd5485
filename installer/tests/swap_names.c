/* The local attacker's side of a removal race: swaps two names of a folder (a folder and a link to
 * somewhere else) with renameat2(RENAME_EXCHANGE) over and over, until its standard input ends or
 * the given number of seconds has passed, then prints how many swaps it made.
 *
 *   swap_names FOLDER NAME1 NAME2 SECONDS
 *
 * It announces itself with the line "racing" once the folder is open. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

/* Swaps between two looks at standard input and the clock. */
#define SWAPS_PER_LOOK 256

static int inputEnded(void) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) > 0;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: swap_names FOLDER NAME1 NAME2 SECONDS\n");
        return 2;
    }
    int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        perror(argv[1]);
        return 1;
    }
    const long seconds = strtol(argv[4], NULL, 10);
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    printf("racing\n");
    fflush(stdout);
    unsigned long swaps = 0;
    for (;;) {
        for (int i = 0; i < SWAPS_PER_LOOK; ++i)
            if (renameat2(folder, argv[2], folder, argv[3], RENAME_EXCHANGE) == 0) ++swaps;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (inputEnded() || now.tv_sec - start.tv_sec >= seconds) break;
    }
    printf("swaps %lu\n", swaps);
    close(folder);
    return 0;
}
