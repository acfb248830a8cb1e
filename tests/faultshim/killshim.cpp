// Preloaded into a child process by the save fault tests: counts every call that changes a
// file (writes, truncations, copies, renames, removals, syncs, attribute changes, the flush of
// a stdio stream) and kills the process with SIGKILL just before the Nth, N taken from the
// environment variable SONNARY_KILL_AT. Without it the calls are only counted; the count is
// written to the file named by SONNARY_KILL_COUNT at exit.

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};

long killAt()
{
    static const long at = [] {
        const char *text = ::getenv("SONNARY_KILL_AT");
        return text ? ::atol(text) : 0L;
    }();
    return at;
}

void point()
{
    const long n = ++calls;
    if (n == killAt())
        ::raise(SIGKILL);
}

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct Report
{
    ~Report()
    {
        const char *path = ::getenv("SONNARY_KILL_COUNT");
        if (!path)
            return;
        static auto realFopen = next<FILE *(*)(const char *, const char *)>("fopen");
        static auto realFprintf = next<int (*)(FILE *, const char *, ...)>("fprintf");
        if (FILE *f = realFopen(path, "w")) {
            realFprintf(f, "%ld\n", calls.load());
            ::fclose(f);
        }
    }
} report;

} // namespace

#define KILLSHIM_FORWARD(ret, name, params, args)              \
    extern "C" ret name params                                 \
    {                                                          \
        static auto real = next<ret(*) params>(#name);         \
        point();                                               \
        return real args;                                      \
    }

KILLSHIM_FORWARD(ssize_t, write, (int fd, const void *buf, size_t n), (fd, buf, n))
KILLSHIM_FORWARD(ssize_t, pwrite, (int fd, const void *buf, size_t n, off_t off), (fd, buf, n, off))
KILLSHIM_FORWARD(ssize_t, pwrite64, (int fd, const void *buf, size_t n, off64_t off), (fd, buf, n, off))
KILLSHIM_FORWARD(ssize_t, writev, (int fd, const struct iovec *iov, int count), (fd, iov, count))
KILLSHIM_FORWARD(size_t, fwrite, (const void *p, size_t size, size_t n, FILE *f), (p, size, n, f))
KILLSHIM_FORWARD(int, fflush, (FILE * f), (f))
KILLSHIM_FORWARD(int, fclose, (FILE * f), (f))
KILLSHIM_FORWARD(int, ftruncate, (int fd, off_t length), (fd, length))
KILLSHIM_FORWARD(int, ftruncate64, (int fd, off64_t length), (fd, length))
KILLSHIM_FORWARD(ssize_t, copy_file_range, (int in, off64_t *inOff, int out, off64_t *outOff, size_t n, unsigned flags),
                 (in, inOff, out, outOff, n, flags))
KILLSHIM_FORWARD(int, rename, (const char *from, const char *to), (from, to))
KILLSHIM_FORWARD(int, renameat, (int a, const char *from, int b, const char *to), (a, from, b, to))
KILLSHIM_FORWARD(int, unlink, (const char *path), (path))
KILLSHIM_FORWARD(int, fsync, (int fd), (fd))
KILLSHIM_FORWARD(int, fdatasync, (int fd), (fd))
KILLSHIM_FORWARD(int, syncfs, (int fd), (fd))
KILLSHIM_FORWARD(int, fchmod, (int fd, mode_t mode), (fd, mode))
KILLSHIM_FORWARD(int, fchown, (int fd, uid_t uid, gid_t gid), (fd, uid, gid))
KILLSHIM_FORWARD(int, fsetxattr, (int fd, const char *name, const void *value, size_t size, int flags),
                 (fd, name, value, size, flags))
