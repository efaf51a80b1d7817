// Loaded with LD_PRELOAD into a process under test: writes each write, sync, rename and link of a file, in
// the order the process makes them, as one line to the file named by TAVRIN_SYNC_LOG.
//   write <path>, sync <path>, rename <from> <to>, link <from> <to>
// Writes and syncs are written down only for paths that begin with TAVRIN_SYNC_WATCH (a folder), when set.
// With TAVRIN_SWAP_PATH and TAVRIN_SWAP_WITH set, the first open of that path (or, with TAVRIN_SWAP_WHEN, of
// a path beginning with that) renames the other file onto the path just before: another program putting a
// file in place between a look at the path and what is done with it. With TAVRIN_SWAP_AFTER set, the rename
// comes just after that open instead: the file opened is no longer the one at the path.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string("?");
}

bool watched(const std::string &path)
{
    const char *watch = std::getenv("TAVRIN_SYNC_WATCH");
    return !watch || path.compare(0, std::strlen(watch), watch) == 0;
}

void note(const std::string &line)
{
    const char *log = std::getenv("TAVRIN_SYNC_LOG");
    if (!log)
        return;
    const int saved = errno;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string whole = line + '\n';
        if (::write(fd, whole.data(), whole.size()) < 0) {
            // Nothing to be done inside the process watched; the test sees the line missing.
        }
        ::close(fd);
    }
    errno = saved;
}

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void noteFd(const char *what, int fd)
{
    const std::string path = pathOf(fd);
    if (watched(path))
        note(std::string(what) + ' ' + path);
}

void swapAround(const char *path)
{
    static bool swapped = false;
    const char *at = std::getenv("TAVRIN_SWAP_PATH");
    const char *with = std::getenv("TAVRIN_SWAP_WITH");
    const char *when = std::getenv("TAVRIN_SWAP_WHEN");
    if (swapped || !at || !with)
        return;
    if (when ? std::strncmp(when, path, std::strlen(when)) != 0 : std::strcmp(at, path) != 0)
        return;
    swapped = true;
    const int saved = errno;
    static const auto realRename = next<int (*)(const char *, const char *)>("rename");
    if (realRename(with, at) == 0)
        note(std::string("swapped ") + at);
    errno = saved;
}

using Open = int (*)(const char *, int, ...);

int forwardOpen(Open real, const char *path, int flags, va_list rest)
{
    const bool after = std::getenv("TAVRIN_SWAP_AFTER") != nullptr;
    if (!after)
        swapAround(path);
    // The mode is there only when a file may be made.
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(rest, int)) : 0;
    const int fd = real(path, flags, mode);
    if (after && fd >= 0)
        swapAround(path);
    return fd;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    static const auto real = next<Open>("open");
    const int fd = forwardOpen(real, path, flags, rest);
    va_end(rest);
    return fd;
}

int open64(const char *path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    static const auto real = next<Open>("open64");
    const int fd = forwardOpen(real, path, flags, rest);
    va_end(rest);
    return fd;
}

int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    noteFd("sync", fd);
    return real(fd);
}

int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    noteFd("sync", fd);
    return real(fd);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    noteFd("write", fd);
    return real(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    noteFd("write", fd);
    return real(fd, buffer, count, offset);
}

ssize_t write(int fd, const void *buffer, size_t count)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    // Not the log's own writes: they go through this function too.
    const std::string path = pathOf(fd);
    const char *log = std::getenv("TAVRIN_SYNC_LOG");
    if (fd > 2 && (!log || path != log) && watched(path))
        note("write " + path);
    return real(fd, buffer, count);
}

int rename(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    note(std::string("rename ") + from + ' ' + to);
    return real(from, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags)
{
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    note(std::string("rename ") + from + ' ' + to);
    return real(fromFolder, from, toFolder, to, flags);
}

int link(const char *from, const char *to)
{
    static const auto real = next<int (*)(const char *, const char *)>("link");
    note(std::string("link ") + from + ' ' + to);
    return real(from, to);
}
}
