/* Preloaded into crc16sum by a test: on every thread but the first, an allocation of exactly
   NO_BUFFER_IN_THREADS bytes fails, as where a memory limit leaves a thread room to start but
   not to get its read buffer. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

void* malloc(size_t size) {
    const char* refused = getenv("NO_BUFFER_IN_THREADS");
    if (refused && size == strtoul(refused, NULL, 10) && gettid() != getpid()) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_malloc(size);
}
