// mmisim: the host simulator's command line, for people and black-box tests.
#include "sim.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kUsage[] =
    "usage: mmisim new ROOT [WIDTH HEIGHT BPP]   a simulated device root\n"
    "       mmisim tap ROOT X Y                   touch press and lift at pixel (X, Y)\n"
    "       mmisim swipe ROOT X1 Y1 X2 Y2 [STEPS] touch path\n"
    "       mmisim key ROOT CODE                  key press and release (Linux key code)\n"
    "       mmisim shot ROOT OUT.png              the page on display, as a PNG\n";

bool number(const char* text, int* out)
{
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno || end == text || *end || v < INT_MIN / 2 || v > INT_MAX / 2)
        return false;
    *out = (int)v;
    return true;
}

bool numbers(char** args, int count, int* out)
{
    for (int i = 0; i < count; ++i)
        if (!number(args[i], &out[i]))
            return false;
    return true;
}

int run(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const char* cmd = argv[1];
    const char* root = argv[2];
    int n = argc - 3;
    char** args = argv + 3;
    int v[5];
    if (!strcmp(cmd, "new") && (n == 0 || (n == 3 && numbers(args, 3, v)))) {
        if (n == 0)
            v[0] = 720, v[1] = 1280, v[2] = 32;
        return sim_new_root(root, v[0], v[1], v[2]) == 0 ? 0 : 1;
    }
    if (!strcmp(cmd, "tap") && n == 2 && numbers(args, 2, v))
        return sim_tap(root, v[0], v[1]) == 0 ? 0 : 1;
    if (!strcmp(cmd, "swipe") && (n == 4 || n == 5) && numbers(args, n, v))
        return sim_swipe(root, v[0], v[1], v[2], v[3], n == 5 ? v[4] : 10) == 0 ? 0 : 1;
    if (!strcmp(cmd, "key") && n == 1 && numbers(args, 1, v))
        return sim_key(root, v[0]) == 0 ? 0 : 1;
    if (!strcmp(cmd, "shot") && n == 1)
        return sim_shot(root, args[0]) == 0 ? 0 : 1;
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int rc = run(argc, argv);
    if (rc == 2)
        fputs(kUsage, stderr);
    else if (rc == 1)
        fprintf(stderr, "mmisim %s: failed (no such root or device, no program reading it, "
                        "or bad values)\n", argv[1]);
    return rc;
}
