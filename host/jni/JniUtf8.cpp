/*
 * Copies a Java string out of the JVM, clearing the exception a failed copy leaves so later JNI
 * calls stay legal.
 */
#include "JniUtf8.h"

std::string jniUtf8(JNIEnv* env, jstring s) {
    if (s == nullptr) return "";
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (chars == nullptr) {
        env->ExceptionClear();
        return "";
    }
    std::string out(chars);
    env->ReleaseStringUTFChars(s, chars);
    return out;
}
