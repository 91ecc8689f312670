#include "core/PdfTrace.h"
#include "jni/JavaClassTables.h"

#include <jni.h>

namespace {

struct LoadStep {
    int (*run)(JNIEnv* env);
    const char* failure;
};

const LoadStep kLoadSteps[] = {
    {InitAnnotations, "ERROR: InitAnnotations failed\n"},
    {InitContentObjects, "ERROR: InitContentObjects failed\n"},
    {InitFormFields, "ERROR: InitFormFields failed\n"},
    {QuadStaticInit, "ERROR: QuadStaticInit failed\n"},
    {JavaClasses::init, "ERROR: JavaClasses::init failed\n"},
};

}  // namespace

// Natives are found by their exported names; nothing is registered here. The JavaVM is not
// kept: callback objects take it from the environment that makes them.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) {
        PdfTrace("ERROR: GetEnv failed\n");
        return -1;
    }
    if (!env) {
        PdfTrace("ERROR: JNIEnv is invalid\n");
        return -1;
    }
    for (const LoadStep& step : kLoadSteps) {
        if (!step.run(static_cast<JNIEnv*>(env))) {
            PdfTrace("%s", step.failure);
            return -1;
        }
    }
    PdfTrace("JNI_OnLoad ended\n");
    return JNI_VERSION_1_6;
}
