#include "jni/JavaClassTables.h"

int InitWidgetScrollableContent(JNIEnv* env)
{
    int ok = 1;
    AnnotationClassTable[kNoAnnotationType] =
        FindClassGlobalRef(env, "com/quiverdocs/pdf/annotation/WidgetScrollableContent", &ok);
    return ok;
}
