/* The other user's side of a walk race: exchanges each pair of names of one folder in turn with
 * renameat2(RENAME_EXCHANGE) (a folder or file and a link, FIFO or other stand-in) until it is
 * stopped or SECONDS have passed. It writes "racing" once it has started.
 *
 *   swap_names FOLDER SECONDS NAME NAME [NAME NAME ...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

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
    time_t end = time(NULL) + strtol(argv[2], NULL, 10);
    puts("racing");
    fflush(stdout);
    while (time(NULL) < end) {
        /* A round over every pair between two looks at the clock. */
        for (int round = 0; round < 64; ++round) {
            for (int i = 3; i + 1 < argc; i += 2) {
                renameat2(folder, argv[i], folder, argv[i + 1], RENAME_EXCHANGE);
            }
        }
    }
    return 0;
}
