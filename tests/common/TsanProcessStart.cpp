// Built into the test programs of a ThreadSanitizer build only (KAVEL_TSAN,
// scripts/tsan.sh). QProcess starts a program with clone(CLONE_VM |
// CLONE_VFORK): until it execs, the child runs in this process's memory on
// the starting thread's own sanitizer state while that thread waits. gcc 12's
// ThreadSanitizer takes every clone for a fork and sets the child up as a
// forked process, which in shared memory is this one: the starting thread
// then ignores every access and lock for good, and the program's next new
// thread ends it, quietly. A clone that shares the memory goes straight to
// the C library's (there is no second process to model); any other goes to
// the sanitizer's.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>
#include <cstdlib>

namespace {

using CloneFn = int (*)(int (*)(void*), void*, int, void*, ...);

CloneFn Found(void* handle) {
    auto fn = reinterpret_cast<CloneFn>(handle ? dlsym(handle, "clone") : nullptr);
    if (!fn)
        std::abort(); // no process could be started
    return fn;
}

} // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
    std::va_list more;
    va_start(more, arg);
    auto* parentTid = va_arg(more, pid_t*);
    auto* tls = va_arg(more, void*);
    auto* childTid = va_arg(more, pid_t*);
    va_end(more);
    static const CloneFn libc = Found(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD));
    static const CloneFn sanitizer = Found(RTLD_NEXT);
    return ((flags & CLONE_VM) ? libc : sanitizer)(fn, stack, flags, arg, parentTid, tls, childTid);
}
