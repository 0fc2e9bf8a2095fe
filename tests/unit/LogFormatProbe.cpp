// Compiled (not run) by LogFormatBuild.cmake, once per case: the accepted line must compile,
// each mistaken one must not.
#include "platform/log/Log.h"

#include <cstddef>

void probe(long code, std::size_t size)
{
#if defined(ACCEPTED)
    PG_LOG(LM_INFO, "(%q) at depth %d, %B bytes", code, 18, size);
#elif defined(LONG_WITH_L)
    PG_LOG(LM_INFO, "(%ld) at depth %d", code, 18);
#elif defined(SIZE_WITH_Z)
    PG_LOG(LM_INFO, "%zu bytes", size);
#elif defined(LONG_FOR_D)
    PG_LOG(LM_INFO, "%d", code);
#endif
    (void)code;
    (void)size;
}
