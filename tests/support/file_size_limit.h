#pragma once
// Makes writes fail for real: while lowered, the process may write no file beyond the limit, and such a
// write fails with EFBIG instead of ending the process. The limit is per process, so a test keeps it low
// for as short a time as the one write it is about; the destructor restores the limit and the signal.
#include <sys/resource.h>

#include <csignal>

namespace test_support {

class FileSizeLimit {
public:
    FileSizeLimit()
    {
        getrlimit(RLIMIT_FSIZE, &mPrevious);
        mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        Lift();
        std::signal(SIGXFSZ, mPreviousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void Lower(rlim_t bytes) const
    {
        rlimit low = mPrevious;
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    void Lift() const { setrlimit(RLIMIT_FSIZE, &mPrevious); }

private:
    rlimit mPrevious{};
    void (*mPreviousHandler)(int) = nullptr;
};

} // namespace test_support
