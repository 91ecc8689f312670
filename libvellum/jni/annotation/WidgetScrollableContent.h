#ifndef VELLUM_JNI_ANNOTATION_WIDGETSCROLLABLECONTENT_H
#define VELLUM_JNI_ANNOTATION_WIDGETSCROLLABLECONTENT_H

#include <jni.h>

class CPdfWidgetScrollableContent;

// A new Java peer of the widget's scrolling view, made with the widget's Java object; it borrows
// the content, which lives as long as the widget. Null when the object cannot be made.
jobject CreateScrollableContent(JNIEnv* env, jobject widget, CPdfWidgetScrollableContent* pContent);

#endif
