/* A program that calls libpessark from several threads, from inside its own traced calls and
 * around fork, for the tests that run it under the tracer. Its only argument names the run:
 * "threads", "nested", "deep" or "fork" (see each run below); it exits with 0 once the run
 * finished. */
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pessark.h"
#include "pessark_fake.h"

enum { kCallingThreads = 8, kRounds = 200, kForkingThreads = 4, kChildren = 10 };

static pthread_barrier_t start;
static atomic_int stop;
static atomic_int calls_made;

/* Each certlib_init(type, param) makes the traced call ssh_buffer_free with both numbers in the
 * buffer's value, so every inner line names the outer one it belongs to. */
static void freeInsideInit(const pessark_fake_record* call, void* context) {
    (void)context;
    if (strcmp(call->function, "certlib_init") != 0) return;
    ssh_buffer_free((SshBuffer)(uintptr_t)(call->args[0] << 16 | (call->args[1] & 0xffff)));
}

static void* callRounds(void* argument) {
    int thread = (int)(intptr_t)argument;
    pthread_barrier_wait(&start);
    for (int round = 0; round < kRounds; ++round) certlib_init(thread, round);
    return NULL;
}

/* 8 threads start together and each makes 200 calls of certlib_init, each with its inner call:
 * 3,200 traced calls. */
static int runThreads(void) {
    pessark_fake_set_hook(freeInsideInit, NULL);
    pthread_barrier_init(&start, NULL, kCallingThreads);
    pthread_t threads[kCallingThreads];
    for (int t = 0; t < kCallingThreads; ++t) {
        pthread_create(&threads[t], NULL, callRounds, (void*)(intptr_t)(t + 1));
    }
    for (int t = 0; t < kCallingThreads; ++t) pthread_join(threads[t], NULL);
    return 0;
}

/* ssh_buffer_len calls certlib_init, which calls ssh_time. */
static void chain(const pessark_fake_record* call, void* context) {
    (void)context;
    if (strcmp(call->function, "ssh_buffer_len") == 0) certlib_init(7, 2);
    if (strcmp(call->function, "certlib_init") == 0) ssh_time();
}

static int runNested(void) {
    pessark_fake_set_hook(chain, NULL);
    pessark_fake_set_result("ssh_time", 2);
    pessark_fake_set_result("ssh_buffer_len", 5);
    return ssh_buffer_len((SshBuffer)1) == 5 ? 0 : 1;
}

/* ssh_buffer_len(n) calls ssh_buffer_len(n - 1) down to 1. */
static void countDown(const pessark_fake_record* call, void* context) {
    (void)context;
    if (call->args[0] > 1) ssh_buffer_len((SshBuffer)(uintptr_t)(call->args[0] - 1));
}

/* 66 calls, each inside the one before: deeper than the tracer keeps the names of. */
static int runDeep(void) {
    pessark_fake_set_hook(countDown, NULL);
    ssh_buffer_len((SshBuffer)66);
    return 0;
}

static void* callUntilStopped(void* argument) {
    int thread = (int)(intptr_t)argument;
    for (int n = 0; !atomic_load(&stop); ++n) {
        certlib_init(thread, n);
        atomic_fetch_add(&calls_made, 1);
    }
    return NULL;
}

/* 4 threads trace while the main thread forks 10 children one after the other, each making one
 * traced call of ssh_time; prints how many children exited with 0. */
static int runFork(void) {
    pessark_fake_set_result("ssh_time", 2);
    pthread_t threads[kForkingThreads];
    for (int t = 0; t < kForkingThreads; ++t) {
        pthread_create(&threads[t], NULL, callUntilStopped, (void*)(intptr_t)(t + 1));
    }
    while (atomic_load(&calls_made) < 100) sched_yield();
    int finished = 0;
    for (int child = 0; child < kChildren; ++child) {
        pid_t pid = fork();
        if (pid == 0) {
            ssh_time();
            _exit(0);
        }
        int status;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0) {
            ++finished;
        }
    }
    atomic_store(&stop, 1);
    for (int t = 0; t < kForkingThreads; ++t) pthread_join(threads[t], NULL);
    printf("%d children finished\n", finished);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "threads") == 0) return runThreads();
    if (argc == 2 && strcmp(argv[1], "nested") == 0) return runNested();
    if (argc == 2 && strcmp(argv[1], "deep") == 0) return runDeep();
    if (argc == 2 && strcmp(argv[1], "fork") == 0) return runFork();
    fprintf(stderr, "usage: %s threads|nested|deep|fork\n", argv[0]);
    return 2;
}
