// Reads the system's font configuration on a thread of its own while the rest of the start goes on.
#pragma once

#include <thread>

class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    // Returns once the configuration is read; the first text drawn needs it.
    void wait();

private:
    std::thread m_thread;
};
