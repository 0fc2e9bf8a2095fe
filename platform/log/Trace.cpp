/*
 * Writes the entry and exit lines of a PG_TRACE scope, testing LM_TRACE first so that with tracing
 * off pglog::write is never called.
 */
#include "platform/log/Trace.h"

#include "platform/log/Log.h"

IM_Trace::IM_Trace(const char* function, int line, const char* file)
    : function_(function), line_(line), file_(file)
{
    if (pglog::enabled(LM_TRACE))
        pglog::write(LM_TRACE, file_, line_, "(%s) enter %s, line %d", file_, function_, line_);
}

IM_Trace::~IM_Trace()
{
    if (pglog::enabled(LM_TRACE))
        pglog::write(LM_TRACE, file_, line_, "(%s) leave %s, line %d", file_, function_, line_);
}
