#pragma once

#include <jni.h>

#include <string>

// The UTF-8 text of a Java string ("" for null or when the VM cannot copy it); the JNI copy is
// released before returning.
std::string jniUtf8(JNIEnv* env, jstring s);
