/* Preloaded into crc16sum by a test: the first pread of a file named by SHRINK_FILE first cuts
   that file to half its size, as another program truncating it mid-read would. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static int done;

static void shrink_once(void) {
    const char* path = getenv("SHRINK_FILE");
    struct stat st;
    if (done || !path || stat(path, &st) != 0) return;
    done = 1;
    if (truncate(path, st.st_size / 2) != 0) abort();
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    static ssize_t (*real)(int, void*, size_t, off_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "pread");
    shrink_once();
    return real(fd, buf, count, offset);
}

ssize_t pread64(int fd, void* buf, size_t count, off_t offset) { return pread(fd, buf, count, offset); }
