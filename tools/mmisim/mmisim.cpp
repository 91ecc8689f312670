// mmisim: the host simulator's command line, for people and black-box tests.
#include "nodes.h"
#include "phone.h"
#include "sim.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kUsage[] =
    "usage: mmisim new ROOT [--config FILE] [--size WxH] [--bpp 16|32]\n"
    "                                             a fresh simulated phone (720x1280, 32 bpp)\n"
    "       mmisim start ROOT                     mmirunner on ROOT, until its root menu shows\n"
    "       mmisim stop ROOT                      ends it\n"
    "       mmisim results ROOT                   both result files: KIND ID ENABLED RESULT\n"
    "       mmisim tap ROOT X Y                   touch press and lift at pixel (X, Y)\n"
    "       mmisim swipe ROOT X1 Y1 X2 Y2 [STEPS] touch path\n"
    "       mmisim key ROOT CODE                  key press and release (Linux key code)\n"
    "       mmisim shot ROOT OUT.png              the page on display, as a PNG\n"
    "       mmisim node ROOT PATH VALUE           sets a node's value (escapes \\n \\0 \\xHH)\n"
    "       mmisim script ROOT PATH VALUE...      values for the node's next reads (\"!EIO\": fail)\n"
    "       mmisim writes ROOT PATH               the values the program wrote to a node\n";

// The unescaped length is passed on explicitly, so a value holding a zero byte is written whole
// and not cut at it. Bad escapes and failed writes both give 1.
int set_node(const char* root, const char* path, const char* text)
{
    static char value[DEVSIM_SYSFS_MAX];
    int len = devsim_unescape(text, value, sizeof value);
    return len >= 0 && sim_node_set(root, path, value, len) == 0 ? 0 : 1;
}

// Queues the values one call at a time, which keeps their order because each call appends to the
// node's script. A bad value stops the loop, but those before it stay queued.
int script_node(const char* root, const char* path, int count, char** texts)
{
    for (int i = 0; i < count; ++i) {
        static char value[DEVSIM_SYSFS_MAX];
        const char* one = value;
        // A text starting with '!' is handed over as typed, since sim_node_script looks for that
        // mark itself.
        if (texts[i][0] == '!')
            one = texts[i];
        else if (devsim_unescape(texts[i], value, sizeof value) < 0)
            return 1;
        if (sim_node_script(root, path, &one, 1) < 0)
            return 1;
    }
    return 0;
}

int print_writes(const char* root, const char* path)
{
    static char out[1 << 20];
    // Output that does not fit the buffer is an error and prints nothing, not a cut list. A node
    // without writes prints nothing too, but succeeds.
    if (sim_node_writes(root, path, out, sizeof out) < 0)
        return 1;
    fputs(out, stdout);
    return 0;
}

// Accepts a decimal number only if it fills the rest of the text; out is untouched on failure.
// Values stay within half the int range, so the sum of two of them cannot overflow.
bool number(const char* text, int* out)
{
    char* end;
    // strtol sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    long v = strtol(text, &end, 10);
    // end == text catches an empty argument, *end trailing characters as in "12px".
    if (errno || end == text || *end || v < INT_MIN / 2 || v > INT_MAX / 2)
        return false;
    *out = (int)v;
    return true;
}

// out must have room for count numbers; those before a bad one are already stored.
bool numbers(char** args, int count, int* out)
{
    for (int i = 0; i < count; ++i)
        if (!number(args[i], &out[i]))
            return false;
    return true;
}

// "WxH" into two numbers.
bool size(const char* text, int* w, int* h)
{
    const char* x = strchr(text, 'x');
    // At most 8 characters of width, which with the terminator fit the 10-byte buffer below.
    if (!x || x - text > 8)
        return false;
    char width[10];
    memcpy(width, text, (size_t)(x - text));
    width[x - text] = '\0';
    // For "720x1280" the copied part is "720" and x + 1 points at "1280". The range tests come
    // last because they read what number has just stored.
    return number(width, w) && number(x + 1, h) && *w > 0 && *h > 0 && *w <= 8192 && *h <= 8192;
}

// Options come in name and value pairs, and a repeated one overrides the earlier. A name without
// its value, an unknown name or a bad value returns 2, before anything is created.
int new_phone(const char* root, int n, char** args)
{
    const char* config = NULL;
    int w = 720, h = 1280, bpp = 32;
    for (int i = 0; i < n; i += 2) {
        if (i + 1 >= n)
            return 2;
        if (!strcmp(args[i], "--config"))
            config = args[i + 1];
        else if (!strcmp(args[i], "--size") && size(args[i + 1], &w, &h))
            continue;
        else if (!strcmp(args[i], "--bpp") && number(args[i + 1], &bpp) && (bpp == 16 || bpp == 32))
            continue;
        else
            return 2;
    }
    return sim_new_phone(root, config, w, h, bpp) == 0 ? 0 : 1;
}

// Returns 0 for success, 1 for a failed command, 2 for wrong usage and 3 for a failed start. A
// known command with a wrong argument count or a bad number matches no branch and ends at the
// final 2.
int run(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const char* cmd = argv[1];
    const char* root = argv[2];
    int n = argc - 3;
    char** args = argv + 3;
    int v[5];
    if (!strcmp(cmd, "new"))
        return new_phone(root, n, args);
    if (!strcmp(cmd, "start") && n == 0)
        return sim_start(root, stderr) == 0 ? 0 : 3;
    if (!strcmp(cmd, "stop") && n == 0)
        return sim_stop(root) == 0 ? 0 : 1;
    if (!strcmp(cmd, "results") && n == 0)
        return sim_results(root, stdout) == 0 ? 0 : 1;
    if (!strcmp(cmd, "tap") && n == 2 && numbers(args, 2, v))
        return sim_tap(root, v[0], v[1]) == 0 ? 0 : 1;
    // The count is tested before numbers runs, which keeps it within the five slots of v. Without
    // STEPS the path gets 10.
    if (!strcmp(cmd, "swipe") && (n == 4 || n == 5) && numbers(args, n, v))
        return sim_swipe(root, v[0], v[1], v[2], v[3], n == 5 ? v[4] : 10) == 0 ? 0 : 1;
    if (!strcmp(cmd, "key") && n == 1 && numbers(args, 1, v))
        return sim_key(root, v[0]) == 0 ? 0 : 1;
    if (!strcmp(cmd, "shot") && n == 1)
        return sim_shot(root, args[0]) == 0 ? 0 : 1;
    if (!strcmp(cmd, "node") && n == 2)
        return set_node(root, args[0], args[1]);
    if (!strcmp(cmd, "script") && n >= 2)
        return script_node(root, args[0], n - 1, args + 1);
    if (!strcmp(cmd, "writes") && n == 1)
        return print_writes(root, args[0]);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Code 1 arises only after run has seen at least three arguments, so argv[1] exists for the
    // message below.
    int rc = run(argc, argv);
    if (rc == 2)
        fputs(kUsage, stderr);
    else if (rc == 3)
        rc = 1;  // start said why itself
    else if (rc == 1)
        fprintf(stderr, "mmisim %s: failed (no such root or device, no program reading it, "
                        "or bad values)\n", argv[1]);
    return rc;
}
