#pragma once

#include <mutex>

// The one lock over the members that handlers write on the message thread and scenes read on
// the main thread: the roles and the room, and the control core's caches, sessions and
// connection ids. It is a leaf: nothing else is locked while it is held (it may itself be taken
// under the connection lock or a friend lock). It is recursive so that a caller can hold it
// across several model calls and see them as one step.
//
// Holding one locks it for the scope:  { CModelLock lock; ... }
class CModelLock {
  public:
    CModelLock();
    ~CModelLock();
    CModelLock(const CModelLock&) = delete;
    CModelLock& operator=(const CModelLock&) = delete;

    // True while the calling thread holds the lock (leaf-order checks).
    static bool heldHere();

  private:
    static std::recursive_mutex& mutex();
};
