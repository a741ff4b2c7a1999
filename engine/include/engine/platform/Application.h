#pragma once

namespace engine {

// What the program asks of the drawing context before any window exists.
struct ContextAttributes {
    int red = 8;
    int green = 8;
    int blue = 8;
    int alpha = 8;
    int depth = 24;
    int stencil = 8;
};

// The application base: the host calls it when the process starts, goes to the background and
// comes back. One instance at a time; the program derives from it.
class Application {
  public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The live application, or null.
    static Application* instance();

    // Asked before the view is made.
    virtual ContextAttributes contextAttributes() const { return ContextAttributes(); }
    // Start-up. False: nothing runs and run() returns 1.
    virtual bool launched() = 0;
    virtual void enteredBackground() {}
    virtual void willEnterForeground() {}

    // Hands contextAttributes() to SDL; call before creating a window (run() calls it too).
    void applyContextAttributes() const;
    // Routes the Director's background / foreground events here (run() does it).
    void connectLifecycle();
    // launched(), then the Director's real-time loop until it ends. 0, or 1 when launch failed.
    int run();

    // What the host's lifecycle events do; hosts and tests call them directly.
    void sendBackground() { enteredBackground(); }
    void sendForeground() { willEnterForeground(); }
};

}  // namespace engine
