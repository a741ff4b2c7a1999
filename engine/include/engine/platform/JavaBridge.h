#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// Calls static void Java methods of the host activity by class ("pkg/Name"), method name and
// JNI signature ("(Ljava/lang/String;)V", "(I)V", "()V"). Arguments are strings or ints.
//
// When the library was loaded by a JVM (JNI_OnLoad stored it) the call goes to Java; otherwise
// to a handler registered in-process by the desktop host or a test. A method that cannot be
// found is skipped silently.
class JavaBridge {
  public:
    using Arg = std::variant<std::string, int>;
    using Args = std::vector<Arg>;
    using Handler = std::function<void(const Args& args)>;

    // True when the method was found and called.
    static bool callStaticVoidMethod(const std::string& className, const std::string& method,
                                     const std::string& signature, const Args& args = {});

    // In-process stand-ins, used when no JVM is present. Safe from any thread.
    static void setHandler(const std::string& className, const std::string& method,
                           const std::string& signature, Handler handler);
    static void removeHandler(const std::string& className, const std::string& method,
                              const std::string& signature);
    static void clearHandlers();

    // The JVM (a JavaVM*), or null. Set by JNI_OnLoad; a host that creates its own JVM, or a
    // test, sets it directly. Only available when built with the JNI headers.
    static void setJavaVM(void* vm);
    static void* javaVM();

    // Whether `args` fits `signature` (a void method taking only String, int or nothing).
    static bool argsMatch(const std::string& signature, const Args& args);
};

}  // namespace engine
