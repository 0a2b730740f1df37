/*
 * Splits standard input into lines on a detached thread and queues them under one mutex. Consumers
 * either block for the oldest line or look at and remove lines by index without waiting for input.
 * The end of input is reported only after the queued lines are used up.
 */
#include "frontend/input.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t LongestLine = 4096;  // the rest of a longer line is dropped

std::mutex guard;
std::condition_variable arrived;
std::deque<std::string> lines;
bool ended = false;
// Mirrors "lines queued or input ended"; written under the mutex, so that a poll can read it
// without locking.
std::atomic<bool> waiting{false};

void Push(std::string&& line) {
    std::lock_guard<std::mutex> lock(guard);
    lines.push_back(std::move(line));
    waiting = true;
    arrived.notify_one();
}

// Plain reads instead of stdio: the thread may still block in one when the
// program ends, and must hold no lock that exit needs.
void ReadLines() {
    std::string line;
    char buffer[512];
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        // End of file and a read error both end the input.
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                Push(std::move(line));
                // A moved-from string has no guaranteed content.
                line.clear();
            } else if (line.size() < LongestLine) {
                line += buffer[i];
            }
        }
    }
    std::lock_guard<std::mutex> lock(guard);
    if (!line.empty()) lines.push_back(std::move(line));
    ended = true;
    waiting = true;
    arrived.notify_one();
}

}  // namespace

void StartInputReader() { std::thread(ReadLines).detach(); }

bool NextInputLine(std::string& line) {
    std::unique_lock<std::mutex> lock(guard);
    arrived.wait(lock, [] { return !lines.empty() || ended; });
    if (lines.empty()) return false;
    line = std::move(lines.front());
    lines.pop_front();
    // Stays true after the end, so polling notices closed input too.
    waiting = !lines.empty() || ended;
    return true;
}

bool InputWaiting() { return waiting.load(std::memory_order_relaxed); }

bool WaitingLine(size_t index, std::string& line) {
    std::lock_guard<std::mutex> lock(guard);
    if (index >= lines.size()) return false;
    line = lines[index];
    return true;
}

void TakeWaitingLine(size_t index) {
    std::lock_guard<std::mutex> lock(guard);
    // Later lines move down one index; the reader only appends, so earlier indices stay valid.
    if (index >= lines.size()) return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    waiting = !lines.empty() || ended;
}
