// hwsim-install: puts the simulated hardware modules into a simulated phone root.

#include <android_host/hwsim_install.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

// Three arguments after the program name install one module, two install the whole set. Exits with
// 2 for wrong usage and 1 for a failed install, whose message relies on errno still being what the
// install call left.
int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr,
                "usage: hwsim-install ROOT PLATFORM        a healthy phone's modules, the camera\n"
                "                                          library as camera.PLATFORM.so\n"
                "       hwsim-install ROOT MODULE FILE     one module as /system/lib/hw/FILE\n");
        return 2;
    }
    int status = argc == 3 ? hwsim_install_all(argv[1], argv[2]) : hwsim_install(argv[1], argv[2], argv[3]);
    if (status != 0) {
        fprintf(stderr, "hwsim-install: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
