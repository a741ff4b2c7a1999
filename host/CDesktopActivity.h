#pragma once

#include <string>
#include <vector>

// The desktop stand-in for the host activity's static methods. The desktop channel signs in
// with own accounts and has no payment platform, so those calls are answered the way a
// platform that is not there would answer; what the core hands over is logged.
class CDesktopActivity {
  public:
    // Registers a handler for every static method the core calls.
    static void install();
    static void uninstall();

    struct Method {
        const char* name;
        const char* signature;
    };
    static const std::vector<Method>& methods();
};
