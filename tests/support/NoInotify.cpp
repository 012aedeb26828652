// Preloaded into a program under test (LD_PRELOAD), this makes every inotify instance fail as it
// does when none is left to the user (EMFILE), so that the program's way without one is tried
// on the real program.
#include <cerrno>

extern "C" int inotify_init1(int)
{
    errno = EMFILE;
    return -1;
}

extern "C" int inotify_init()
{
    errno = EMFILE;
    return -1;
}
