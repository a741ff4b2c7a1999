#pragma once

// An eventfd that other threads signal to end the network thread's readiness wait early.
class CWakeup {
  public:
    CWakeup();
    ~CWakeup();
    CWakeup(const CWakeup&) = delete;
    CWakeup& operator=(const CWakeup&) = delete;

    int fd() const { return m_fd; }  // -1 if the eventfd could not be made (poll ignores it)
    void signal();
    void drain();

  private:
    int m_fd = -1;
};
