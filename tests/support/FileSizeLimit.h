#pragma once
// Caps the size of files this process may write (RLIMIT_FSIZE) while alive,
// with SIGXFSZ ignored so an over-long write fails with EFBIG instead of
// killing the test. Restores both on destruction: let it go out of scope
// before asserting.

#include <csignal>
#include <sys/resource.h>

namespace zeftest {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lim = m_old;
        lim.rlim_cur = maxBytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &lim) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace zeftest
