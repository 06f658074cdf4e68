// Preloaded into the program by whole-program tests (LD_PRELOAD): its locks answer as on a file
// system that refuses them. FENNOWLARK_TEST_FLOCK_ERRNO makes every flock fail with that error
// number; FENNOWLARK_TEST_RECORD_LOCK_ERRNO every open-file-description record lock that is set
// (F_OFD_SETLK, F_OFD_SETLKW). Unset or 0: the C library's own answer. Everything else goes
// through untouched (the database's own record locks are the process's, F_SETLK).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>

static int refusedWith(const char* variable) {
    const char* value = getenv(variable);
    return value ? atoi(value) : 0;
}

int flock(int fd, int operation) {
    const int error = refusedWith("FENNOWLARK_TEST_FLOCK_ERRNO");
    if (error) {
        errno = error;
        return -1;
    }
    int (*real)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    return real ? real(fd, operation) : (errno = ENOSYS, -1);
}

static int recordLock(const char* symbol, int fd, int command, void* argument) {
    if (command == F_OFD_SETLK || command == F_OFD_SETLKW) {
        const int error = refusedWith("FENNOWLARK_TEST_RECORD_LOCK_ERRNO");
        if (error) {
            errno = error;
            return -1;
        }
    }
    int (*real)(int, int, ...) = (int (*)(int, int, ...))dlsym(RTLD_NEXT, symbol);
    return real ? real(fd, command, argument) : (errno = ENOSYS, -1);
}

// The third argument is an int or a pointer; the C library reads it as a pointer as well.
int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return recordLock("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return recordLock("fcntl64", fd, command, argument);
}
