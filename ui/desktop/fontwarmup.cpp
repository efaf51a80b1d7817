// Reads the system's font configuration on a thread of its own while the rest of the start goes on.
#include "ui/desktop/fontwarmup.h"

#include <fontconfig/fontconfig.h>

// Parsing the configuration files and font caches costs as much as everything else before the first frame
// together. Fontconfig keeps the result for the whole process, and Qt's first use of fonts takes it from
// there.
FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

FontWarmUp::~FontWarmUp()
{
    wait();
}

void FontWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
