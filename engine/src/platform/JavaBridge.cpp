/*
 * Calls static void Java methods by class, method and signature. callStaticVoidMethod() first
 * checks the arguments against the signature, then goes through JNI if a virtual machine is set,
 * or else to a native handler registered under the same three strings. setJavaVM(), which
 * JNI_OnLoad runs, stores the machine and remembers a class loader for use on native threads. The
 * handler map has its own mutex, and the machine pointer is atomic.
 */
#include "engine/platform/JavaBridge.h"

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/Log.h"

#if defined(__has_include)
#if __has_include(<jni.h>)
#include <jni.h>
#define TOLV_HAVE_JNI 1
#endif
#endif

namespace engine {

namespace {

using Key = std::tuple<std::string, std::string, std::string>;

struct Registry {
    std::mutex mutex;
    std::map<Key, JavaBridge::Handler> handlers;
};

// Created on first use, so handlers can be registered while other static objects are still being
// built.
Registry& registry() {
    static Registry r;
    return r;
}

// Held as void* so that the code also builds without the JNI header.
std::atomic<void*> g_vm{nullptr};

// Parameter kinds of a signature: 'S' String, 'I' int. False for anything else.
bool parameterKinds(const std::string& signature, std::string& kinds) {
    const std::string kString = "Ljava/lang/String;";
    // The shortest form accepted is "()V", three characters.
    if (signature.size() < 3 || signature.front() != '(') return false;
    std::size_t close = signature.find(')');
    if (close == std::string::npos || signature.substr(close + 1) != "V") return false;
    kinds.clear();
    // Walks the part between the brackets: "(ILjava/lang/String;)V" gives "IS". Types other than
    // these two are refused because callJava() can convert no others.
    for (std::size_t i = 1; i < close;) {
        if (signature[i] == 'I') {
            kinds.push_back('I');
            ++i;
        } else if (signature.compare(i, kString.size(), kString) == 0) {
            kinds.push_back('S');
            i += kString.size();
        } else {
            return false;
        }
    }
    return true;
}

#ifdef TOLV_HAVE_JNI

jobject g_classLoader = nullptr;  // global ref: finds the host's classes from native threads
// Stored after the loader; findClass() needs both and skips the fallback if either is missing.
jmethodID g_loadClass = nullptr;

// Detaches a thread that was attached here when it ends.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm) vm->DetachCurrentThread();
    }
};

// True (and the exception cleared) when the last JNI call raised.
bool raised(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

JNIEnv* currentEnv(JavaVM* vm) {
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    // A thread that is already attached is left alone, and no detach is arranged for it.
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) return nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    // Built once per thread and destroyed as the thread ends, so later calls on it take the JNI_OK
    // path. A native thread must not exit while still attached.
    thread_local ThreadAttachment attachment;
    attachment.vm = vm;
    return env;
}

// Returns a local reference the caller deletes, or null with no exception pending. FindClass takes
// slashes but loadClass takes dots, so "com/example/Foo" is tried again as "com.example.Foo".
jclass findClass(JNIEnv* env, const std::string& className) {
    jclass cls = env->FindClass(className.c_str());
    if (cls) return cls;
    env->ExceptionClear();
    if (!g_classLoader || !g_loadClass) return nullptr;
    std::string dotted = className;
    for (char& c : dotted)
        if (c == '/') c = '.';
    jstring name = env->NewStringUTF(dotted.c_str());
    if (!name) {
        env->ExceptionClear();
        return nullptr;
    }
    jobject found = env->CallObjectMethod(g_classLoader, g_loadClass, name);
    env->DeleteLocalRef(name);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return static_cast<jclass>(found);
}

// True means the call was made, even if the Java method threw; the exception is then logged and
// cleared. A class or method that cannot be found gives false.
bool callJava(JavaVM* vm, const std::string& className, const std::string& method,
              const std::string& signature, const JavaBridge::Args& args) {
    JNIEnv* env = currentEnv(vm);
    if (!env) {
        log("java bridge: no JNI environment for %s.%s", className.c_str(), method.c_str());
        return false;
    }
    jclass cls = findClass(env, className);
    if (!cls) return false;
    jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
    if (!id) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        return false;
    }
    std::vector<jvalue> values(args.size());
    // Keeps the string references so they can be deleted on success and failure alike.
    std::vector<jstring> strings;
    bool ok = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const int* n = std::get_if<int>(&args[i])) {
            values[i].i = *n;
        } else {
            jstring s = env->NewStringUTF(std::get<std::string>(args[i]).c_str());
            if (!s) {
                env->ExceptionClear();
                ok = false;
                break;
            }
            strings.push_back(s);
            values[i].l = s;
        }
    }
    if (ok) {
        // The array carries neither count nor types, so it must already fit the signature;
        // argsMatch() ensures that beforehand.
        env->CallStaticVoidMethodA(cls, id, values.data());
        if (env->ExceptionCheck()) {
            log("java bridge: %s.%s threw", className.c_str(), method.c_str());
            env->ExceptionDescribe();
            env->ExceptionClear();
        }
    } else {
        log("java bridge: %s.%s: cannot convert a string argument", className.c_str(),
            method.c_str());
    }
    // A native thread does not return to Java after the call, so its local references would pile
    // up until it detached.
    for (jstring s : strings)
        env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
    return ok;
}

#endif  // TOLV_HAVE_JNI

}  // namespace

bool JavaBridge::argsMatch(const std::string& signature, const Args& args) {
    std::string kinds;
    if (!parameterKinds(signature, kinds) || kinds.size() != args.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool isInt = std::holds_alternative<int>(args[i]);
        // One kind letter per argument, compared in order: "(I)V" with a string argument fails
        // here.
        if ((kinds[i] == 'I') != isInt) return false;
    }
    return true;
}

bool JavaBridge::callStaticVoidMethod(const std::string& className, const std::string& method,
                                      const std::string& signature, const Args& args) {
    if (!argsMatch(signature, args)) {
        // Calling through JNI with the wrong arguments would corrupt the VM: refuse loudly.
        log("java bridge: %s.%s%s: arguments do not fit the signature", className.c_str(),
            method.c_str(), signature.c_str());
        return false;
    }
#ifdef TOLV_HAVE_JNI
    if (void* vm = g_vm.load()) {
        // With a machine set its answer is final, and the handlers are not tried even if the class
        // is missing.
        return callJava(static_cast<JavaVM*>(vm), className, method, signature, args);
    }
#endif
    Handler handler;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.handlers.find(Key{className, method, signature});
        if (it == r.handlers.end()) return false;
        // Copied so that the handler runs after the lock is released and may itself add or remove
        // handlers.
        handler = it->second;
    }
    handler(args);
    return true;
}

void JavaBridge::setHandler(const std::string& className, const std::string& method,
                            const std::string& signature, Handler handler) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // An empty handler erases the entry, which is what removeHandler() relies on. Erasing an
    // unknown key does nothing.
    if (handler) {
        r.handlers[Key{className, method, signature}] = std::move(handler);
    } else {
        r.handlers.erase(Key{className, method, signature});
    }
}

void JavaBridge::removeHandler(const std::string& className, const std::string& method,
                               const std::string& signature) {
    setHandler(className, method, signature, nullptr);
}

void JavaBridge::clearHandlers() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.handlers.clear();
}

void JavaBridge::setJavaVM(void* vm) {
#ifdef TOLV_HAVE_JNI
    g_vm.store(vm);
    // The loader is captured once; later calls only change the stored machine.
    if (!vm || g_classLoader) return;
    // Remember the class loader of the thread that loads us: FindClass on threads attached
    // later sees only the system classes.
    JNIEnv* env = currentEnv(static_cast<JavaVM*>(vm));
    if (!env) return;
    // Every call below may raise: a pending exception is cleared before the next JNI call.
    jclass threadClass = env->FindClass("java/lang/Thread");
    // A step that raises leaves null behind, and the steps that depend on it are then skipped. In
    // the worst case no loader is stored and findClass() has FindClass alone.
    if (raised(env)) threadClass = nullptr;
    jclass loaderClass = threadClass ? env->FindClass("java/lang/ClassLoader") : nullptr;
    if (raised(env)) loaderClass = nullptr;
    if (threadClass && loaderClass) {
        jmethodID current =
            env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
        if (raised(env)) current = nullptr;
        jmethodID getLoader =
            env->GetMethodID(threadClass, "getContextClassLoader", "()Ljava/lang/ClassLoader;");
        if (raised(env)) getLoader = nullptr;
        jmethodID loadClass =
            env->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
        if (raised(env)) loadClass = nullptr;
        jobject thread = current ? env->CallStaticObjectMethod(threadClass, current) : nullptr;
        if (raised(env)) thread = nullptr;
        jobject loader = thread && getLoader ? env->CallObjectMethod(thread, getLoader) : nullptr;
        if (raised(env)) loader = nullptr;
        if (loader && loadClass) {
            // A local reference is valid only on this thread and until it returns to Java, so a
            // global one is kept for other threads.
            g_classLoader = env->NewGlobalRef(loader);
            if (raised(env)) g_classLoader = nullptr;
            if (g_classLoader) g_loadClass = loadClass;
        }
        if (loader) env->DeleteLocalRef(loader);
        if (thread) env->DeleteLocalRef(thread);
    }
    if (threadClass) env->DeleteLocalRef(threadClass);
    if (loaderClass) env->DeleteLocalRef(loaderClass);
#else
    if (vm) log("java bridge: built without JNI; the JVM is not used");
#endif
}

void* JavaBridge::javaVM() {
    return g_vm.load();
}

}  // namespace engine

#ifdef TOLV_HAVE_JNI
// The virtual machine calls this on the thread that loads the library, whose context loader is the
// one to remember. The result names the JNI version the code needs, the same that currentEnv()
// asks for.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    engine::JavaBridge::setJavaVM(vm);
    return JNI_VERSION_1_6;
}
#endif
