// mmirunner: the phone's factory test program. Started without arguments; it brings the phone's
// test environment up and then runs the root menu until the phone is rebooted.
#include "platform/devroot.h"
#include "core/startup.h"
#include "core/test_menu.h"

int main()
{
    devroot_init_from_env();
    factory_startup();
    show_root_menu();
    return 0;
}
