// A libFuzzer target that misbehaves as FUZZ_VERDICT_MODE says, for the fuzz run's verdict test.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void* volatile kept;

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)data;
    const char* mode = getenv("FUZZ_VERDICT_MODE");
    if (!mode)
        return 0;
    if (strcmp(mode, "crash") == 0) { // a heap overflow: AddressSanitizer's report
        char* volatile p = malloc(4);
        p[size + 4] = 1;
        free(p);
    } else if (strcmp(mode, "leak") == 0) { // a leak: LeakSanitizer's report at the input's end
        kept = malloc(64);
        kept = 0;
    } else if (strcmp(mode, "oom") == 0) { // an allocation from a declared size beyond the memory limit
        kept = malloc((size_t)6 << 30);
        free(kept);
        kept = 0;
    } else if (strcmp(mode, "slow") == 0) { // over the time limit, busy (the limit's alarm ends a sleep)
        struct timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        do
            clock_gettime(CLOCK_MONOTONIC, &now);
        while (now.tv_sec - start.tv_sec < 4);
    }
    return 0;
}
