/*
 * Looks up the Java classes that native code needs and keeps them as global references in shared
 * tables. A failed lookup in FindClassGlobalRef marks its load step as failed without ending it,
 * so the table lookups after it still run and trace their own failures. Nothing here locks, so the
 * load steps have to finish before other threads read the tables. ClassTableIndex goes the other
 * way, from a class to its index, and depends on InitAnnotations having set g_javaLangClass.
 */
#include "jni/JavaClassTables.h"

#include "core/PdfTrace.h"

jclass AnnotationClassTable[kAnnotationClassCount];
jclass g_javaLangClass;
jclass ContentClassTable[kContentClassCount];
jclass FormFieldClassTable[kFormFieldClassCount];
jclass g_quadrilateralClass;
jclass g_pointClass;

namespace JavaClasses {
jclass arrayListClass;
jmethodID arrayListAdd;
}  // namespace JavaClasses

jclass FindClassGlobalRef(JNIEnv* env, const char* name, int* ok)
{
    jclass local = env->FindClass(name);
    if (!local) {
        // Later lookups must not run with this exception pending.
        env->ExceptionClear();
        PdfTrace("Native registration unable to find class '%s'\n", name);
        *ok = 0;
        return nullptr;
    }
    // A local reference ends with the native call and belongs to one thread; the global one
    // outlives both.
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!global) {
        env->ExceptionClear();
        PdfTrace("Native registration failed to make global\n");
        *ok = 0;
    }
    return global;
}

namespace {

// The index is the annotation type, so the list can keep its own order. Types that are not listed,
// such as 12 and 17, stay null in the table.
struct ClassEntry {
    int index;
    const char* name;
};

// The annotation peers in lookup order.
const ClassEntry kAnnotationClasses[] = {
    {0, "com/quiverdocs/pdf/annotation/TextAnnotation"},
    {8, "com/quiverdocs/pdf/annotation/HighlightAnnotation"},
    {9, "com/quiverdocs/pdf/annotation/UnderlineAnnotation"},
    {10, "com/quiverdocs/pdf/annotation/StrikeOutAnnotation"},
    {1, "com/quiverdocs/pdf/annotation/LinkAnnotation"},
    {13, "com/quiverdocs/pdf/annotation/InkAnnotation"},
    {2, "com/quiverdocs/pdf/annotation/FreeTextAnnotation"},
    {3, "com/quiverdocs/pdf/annotation/LineAnnotation"},
    {4, "com/quiverdocs/pdf/annotation/SquareAnnotation"},
    {5, "com/quiverdocs/pdf/annotation/CircleAnnotation"},
    {6, "com/quiverdocs/pdf/annotation/PolygonAnnotation"},
    {7, "com/quiverdocs/pdf/annotation/PolyLineAnnotation"},
    {14, "com/quiverdocs/pdf/annotation/PopoutAnnotation"},
    {18, "com/quiverdocs/pdf/annotation/WidgetAnnotation"},
    {11, "com/quiverdocs/pdf/annotation/StampAnnotation"},
    {15, "com/quiverdocs/pdf/annotation/FileAttachmentAnnotation"},
    {16, "com/quiverdocs/pdf/annotation/SoundAnnotation"},
};

const char* const kContentClasses[kContentClassCount] = {
    "com/quiverdocs/pdf/content/ContentGroup",
    "com/quiverdocs/pdf/content/ContentForm",
    "com/quiverdocs/pdf/content/ContentPath",
};

const char* const kFormFieldClasses[kFormFieldClassCount] = {
    "com/quiverdocs/pdf/form/PDFFormField",
    "com/quiverdocs/pdf/form/PDFButtonField",
    "com/quiverdocs/pdf/form/PDFTextFormField",
    "com/quiverdocs/pdf/form/PDFChoiceField",
    "com/quiverdocs/pdf/form/PDFSignatureFormField",
};

// The position of a name is its type number, so reordering a name list changes what each type
// creates.
int FillTable(JNIEnv* env, jclass* table, const char* const* names, int count)
{
    int ok = 1;
    for (int i = 0; i < count; ++i)
        table[i] = FindClassGlobalRef(env, names[i], &ok);
    return ok;
}

}  // namespace

int ClassTableIndex(JNIEnv* env, jclass cls, const jclass* table, int count)
{
    if (!cls || !g_javaLangClass)
        return count;
    jmethodID equals = env->GetMethodID(g_javaLangClass, "equals", "(Ljava/lang/Object;)Z");
    if (!equals) {
        env->ExceptionClear();
        return count;
    }
    for (int i = 0; i < count; ++i) {
        if (!table[i])
            continue;
        jboolean same = env->CallBooleanMethod(table[i], equals, cls);
        if (env->ExceptionCheck())
            return count;
        if (same)
            return i;
    }
    return count;
}

int InitAnnotations(JNIEnv* env)
{
    for (jclass& entry : AnnotationClassTable)
        entry = nullptr;
    int ok = 1;
    for (const ClassEntry& entry : kAnnotationClasses)
        AnnotationClassTable[entry.index] = FindClassGlobalRef(env, entry.name, &ok);
    g_javaLangClass = FindClassGlobalRef(env, "java/lang/Class", &ok);
    // The scrollable content comes last and only when all lookups above succeeded; otherwise entry
    // 24 stays null.
    return ok ? InitWidgetScrollableContent(env) : 0;
}

int InitContentObjects(JNIEnv* env)
{
    return FillTable(env, ContentClassTable, kContentClasses, kContentClassCount);
}

int InitFormFields(JNIEnv* env)
{
    return FillTable(env, FormFieldClassTable, kFormFieldClasses, kFormFieldClassCount);
}

int QuadStaticInit(JNIEnv* env)
{
    int ok = 1;
    g_quadrilateralClass = FindClassGlobalRef(env, "com/quiverdocs/pdf/PDFQuadrilateral", &ok);
    g_pointClass = FindClassGlobalRef(env, "com/quiverdocs/pdf/PDFPoint", &ok);
    return ok;
}

namespace JavaClasses {

int init(JNIEnv* env)
{
    int ok = 1;
    arrayListClass = FindClassGlobalRef(env, "java/util/ArrayList", &ok);
    arrayListAdd = nullptr;
    // Without the class there is nothing to search, and ok is already 0. Once found, the method ID
    // stays valid because the global reference keeps the class loaded.
    if (arrayListClass) {
        arrayListAdd = env->GetMethodID(arrayListClass, "add", "(Ljava/lang/Object;)Z");
        if (!arrayListAdd) {
            env->ExceptionClear();
            ok = 0;
        }
    }
    return ok;
}

}  // namespace JavaClasses
