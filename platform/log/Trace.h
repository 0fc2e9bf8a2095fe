#pragma once

// A trace scope: an entry line when constructed and an exit line when destroyed, both
// at LM_TRACE (off unless the log level is LM_TRACE).
class IM_Trace {
public:
    IM_Trace(const char* function, int line, const char* file);
    ~IM_Trace();
    IM_Trace(const IM_Trace&) = delete;
    IM_Trace& operator=(const IM_Trace&) = delete;

    // Records the line of an early return, shown in the exit line.
    void set_line(int line) { line_ = line; }

private:
    const char* function_;
    int line_;
    const char* file_;
};

#define PG_TRACE(name) IM_Trace pgTraceScope_((name), __LINE__, __FILE__)
#define PG_TRACE_RETURN_LINE() pgTraceScope_.set_line(__LINE__)
