#pragma once
// Scoped lock that doubles as proof of the held lock: operations meant for
// callers that already hold a mutex take one of these and check that it is
// locked and names the right mutex.

#include <QMutex>

namespace qtlib {

class QMutexLockerEx {
public:
    explicit QMutexLockerEx(QMutex* m) : mutex(m)
    {
        if (mutex) {
            mutex->lock();
            locked = true;
        }
    }
    ~QMutexLockerEx() { unlock(); }

    QMutexLockerEx(QMutexLockerEx const&) = delete;
    QMutexLockerEx& operator=(QMutexLockerEx const&) = delete;

    // Releases early; the holder then no longer proves anything.
    void unlock()
    {
        if (mutex && locked) {
            locked = false;
            mutex->unlock();
        }
    }

    bool locked = false;
    QMutex* mutex = nullptr;
};

} // namespace qtlib
