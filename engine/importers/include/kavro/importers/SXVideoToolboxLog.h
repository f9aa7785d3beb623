// The system log of the H.264 asset reader and its ring buffers. Warnings
// begin "WARNING: ", failures "ERROR: ". Tests install a hook to read the
// lines.
//
// Threading: any thread may log; the hook is guarded by a lock.
#pragma once

#include <functional>
#include <string>

// Formats one line (printf style) and writes it to the system log, or to the
// hook while one is installed.
void SXVideoToolboxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An empty hook restores the system log.
void SXVideoToolboxSetLogHook(std::function<void(const std::string& line)> hook);
// The calling thread's id as a number, for the lines that name their thread.
unsigned long SXVideoToolboxThreadId();
