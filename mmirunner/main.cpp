// mmirunner: the phone's factory test program. Start-up comes with the program spine.
#include <android/log.h>

int main()
{
    __android_log_print(ANDROID_LOG_DEBUG, "FACTORY", "%s: mmirunner start\n", __func__);
    return 0;
}
