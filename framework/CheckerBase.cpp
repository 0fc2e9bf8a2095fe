/*
 * Implements the shared checker behaviour. notifyListener logs each event and then forwards it to
 * the window's listener. stop silences the checker and cancels its last task. postNewTask wires
 * the task's end to the listener before handing the task to the worker.
 */
#include "framework/CheckerBase.h"

#include "framework/CheckerTaskBase.h"
#include "framework/CheckerTaskThread.h"
#include "framework/CheckEventCode.h"
#include "platform/log/Log.h"
#include "platform/util/StringParser.h"

#include <vector>

namespace {

// One log line per row of the text, as the window shows them; rows after the first are
// marked as the same event's.
void logEvent(const char* stage, int code, const std::string& text)
{
    if (!pglog::enabled(LM_INFO))
        return;
    std::vector<std::string> rows;
    StringParser::tokenize(text, "\r\n", rows);
    // An empty text still logs one line, so every forwarded event appears in the log.
    if (rows.empty())
        rows.emplace_back();
    const char* name = checkEventName(code);
    for (size_t i = 0; i < rows.size(); ++i)
        PG_LOG(LM_INFO, "Event, [%s, %s%s] %s", stage, name, i == 0 ? "" : ", continued", rows[i].c_str());
}

}  // namespace

void CheckerBase::notifyListener(int code, const std::string& text)
{
    ICheckerListener* target = listener.load();
    if (target == nullptr || stopped.load())
        return;
    logEvent(stageName_, code, text);
    target->onCheckEvent(code, text);
}

void CheckerBase::stop()
{
    stopped = true;
    CheckerTaskThread::instance()->cancelTask(taskId);
}

void CheckerBase::postNewTask(CheckerTaskBase* task)
{
    taskId = task->getId();
    // The id is captured by value, so the hook reports this task even after a later postNewTask
    // overwrites taskId.
    task->setEndHook([this, id = taskId] {
        if (ICheckerListener* target = listener.load())
            target->onTaskEnded(id);
    });
    CheckerTaskThread::instance()->postTask(task);
}
