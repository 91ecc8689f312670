/*
 * Moves points, quadrilaterals, matrices and rectangles between engine structs and the float
 * fields of Java objects, and makes two kinds of Java object. Values pass through a flat float
 * array whose order matches a table of field names, and the ids are all looked up before the first
 * value moves, so a missing field leaves the target untouched. GetJavaMatrix is the exception: it
 * looks up and copies field by field. Points and quadrilaterals rely on classes cached at load,
 * while matrices and rectangles use the class of the object given.
 */
#include "jni/JniGeometry.h"

#include "core/PdfErrors.h"
#include "jni/JavaClassTables.h"

#include <atomic>

namespace {

// The position in a table ties a Java field to its slot in the float array, so names and values
// must change order together.
const char* const kPointFields[] = {"x", "y"};
const char* const kQuadFields[] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"};
const char* const kMatrixFields[] = {"a", "b", "c", "d", "e", "f"};

// The float fields in order; false (exception cleared) when one is missing.
bool FloatFields(JNIEnv* env, jclass cls, const char* const* names, int n, jfieldID* ids)
{
    // A cached class that is not there counts as a missing field, before JNI is handed a null
    // class.
    if (!cls)
        return false;
    for (int i = 0; i < n; ++i) {
        ids[i] = env->GetFieldID(cls, names[i], "F");
        if (!ids[i]) {
            env->ExceptionClear();
            return false;
        }
    }
    return true;
}

int ReadFloats(JNIEnv* env, jobject obj, jclass cls, const char* const* names, int n, float* out)
{
    // Room for the longest table, the eight quadrilateral coordinates; n must not exceed it.
    jfieldID ids[8];
    if (!obj || !FloatFields(env, cls, names, n, ids))
        return 0;
    for (int i = 0; i < n; ++i)
        out[i] = env->GetFloatField(obj, ids[i]);
    return 1;
}

int WriteFloats(JNIEnv* env, jobject obj, jclass cls, const char* const* names, int n, const float* values)
{
    // The bound of eight also holds for the n that callers give SetJavaFloatFields.
    jfieldID ids[8];
    if (!obj || !FloatFields(env, cls, names, n, ids))
        return 0;
    for (int i = 0; i < n; ++i)
        env->SetFloatField(obj, ids[i], values[i]);
    return 1;
}

// Corner i fills slots 2i and 2i + 1: corner 2 goes to values[4] and values[5], which kQuadFields
// names x3 and y3.
void QuadToFloats(const CPdfQuadrilateral& quad, float* values)
{
    for (int i = 0; i < 4; ++i) {
        values[2 * i] = quad.p[i].x;
        values[2 * i + 1] = quad.p[i].y;
    }
}

}  // namespace

int GetJavaPoint(JNIEnv* env, jobject point, CPdfPoint* out)
{
    float values[2];
    if (!ReadFloats(env, point, g_pointClass, kPointFields, 2, values))
        return 0;
    out->x = values[0];
    out->y = values[1];
    return 1;
}

int SetJavaPoint(JNIEnv* env, const CPdfPoint& point, jobject out)
{
    const float values[2] = {point.x, point.y};
    return WriteFloats(env, out, g_pointClass, kPointFields, 2, values);
}

int GetJavaQuadrilateral(JNIEnv* env, jobject quad, CPdfQuadrilateral* out)
{
    float values[8];
    if (!ReadFloats(env, quad, g_quadrilateralClass, kQuadFields, 8, values))
        return 0;
    for (int i = 0; i < 4; ++i)
        out->p[i] = {values[2 * i], values[2 * i + 1]};
    return 1;
}

int SetJavaQuadrilateral(JNIEnv* env, const CPdfQuadrilateral& quad, jobject out)
{
    float values[8];
    QuadToFloats(quad, values);
    return WriteFloats(env, out, g_quadrilateralClass, kQuadFields, 8, values);
}

jobject NewJavaQuadrilateral(JNIEnv* env)
{
    if (!g_quadrilateralClass)
        return nullptr;
    jmethodID init = env->GetMethodID(g_quadrilateralClass, "<init>", "()V");
    if (!init) {
        env->ExceptionClear();
        return nullptr;
    }
    // A constructor that throws gives null here and leaves its exception pending, unlike the
    // missing constructor above.
    return env->NewObject(g_quadrilateralClass, init);
}

int GetJavaMatrix(JNIEnv* env, jobject matrix, CPdfMatrix* out)
{
    if (!matrix)
        return 0;
    jclass cls = env->GetObjectClass(matrix);
    float* members[6] = {&out->a, &out->b, &out->c, &out->d, &out->e, &out->f};
    for (int i = 0; i < 6; ++i) {
        jfieldID id = env->GetFieldID(cls, kMatrixFields[i], "F");
        // A failed lookup leaves an exception pending, and it has to be cleared before the next
        // field is looked up.
        if (id)
            *members[i] = env->GetFloatField(matrix, id);
        else
            env->ExceptionClear();
    }
    env->DeleteLocalRef(cls);
    return 1;
}

int SetJavaFloatFields(JNIEnv* env, jobject out, const char* const* names, const float* values, int n)
{
    if (!out)
        return 0;
    jclass cls = env->GetObjectClass(out);
    int ok = WriteFloats(env, out, cls, names, n, values);
    env->DeleteLocalRef(cls);
    return ok;
}

int SetJavaMatrix(JNIEnv* env, const CPdfMatrix& matrix, jobject out)
{
    const float values[6] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
    return SetJavaFloatFields(env, out, kMatrixFields, values, 6);
}

namespace {

std::atomic<jclass> g_objectIdentifierClass{nullptr};
std::atomic<jmethodID> g_objectIdentifierInit{nullptr};

// The class, published once; a thread that loses the race drops its own reference.
jclass ObjectIdentifierClass(JNIEnv* env)
{
    // When this is null, cls also serves as the expected value of the exchange below.
    jclass cls = g_objectIdentifierClass.load();
    if (cls)
        return cls;
    int ok = 1;
    jclass found = FindClassGlobalRef(env, "com/quiverdocs/pdf/PDFObjectIdentifier", &ok);
    if (!found)
        return nullptr;
    // A failed exchange writes the winner's class into cls, so both threads return the same global
    // reference.
    if (!g_objectIdentifierClass.compare_exchange_strong(cls, found)) {
        env->DeleteGlobalRef(found);
        return cls;
    }
    return found;
}

}  // namespace

jobject CreatePDFObjectIdentifier(JNIEnv* env, int object, int generation)
{
    jclass cls = ObjectIdentifierClass(env);
    if (!cls)
        return nullptr;
    jmethodID init = g_objectIdentifierInit.load();
    if (!init) {
        init = env->GetMethodID(cls, "<init>", "(II)V");
        if (!init) {
            env->ExceptionClear();
            return nullptr;
        }
        // Two threads may both get here, but they looked up the same constructor of the same
        // class, so the second store changes nothing.
        g_objectIdentifierInit.store(init);
    }
    return env->NewObject(cls, init, static_cast<jint>(object), static_cast<jint>(generation));
}

// The corners are not sorted: x1 goes to left and y1 to bottom even when they are the larger ones.
int SetJavaRect(JNIEnv* env, jobject rect, float x1, float y1, float x2, float y2)
{
    static const char* const kRectFields[] = {"left", "bottom", "right", "top"};
    const float values[4] = {x1, y1, x2, y2};
    return SetJavaFloatFields(env, rect, kRectFields, values, 4) ? PDF_OK : PDF_ERR_INVALID;
}
