#include "frontend/input.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr size_t LongestLine = 4096;  // the rest of a longer line is dropped

struct Queue {
    std::mutex guard;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool ended = false;
    std::atomic<bool> waiting{false};
};

// Never destroyed: the reader may be blocked in read() or pushing a line when
// quit ends the program, and exit must not free what it uses.
Queue& queue = *new Queue;

// The lines of one read go in together, so that the lines a GUI sent at once
// are all waiting as soon as the first of them is handed out.
void Push(std::deque<std::string>& lines, bool ended) {
    std::lock_guard<std::mutex> lock(queue.guard);
    for (std::string& line : lines) queue.lines.push_back(std::move(line));
    lines.clear();
    queue.ended = ended;
    queue.waiting = !queue.lines.empty() || ended;
    queue.arrived.notify_one();
}

// Plain reads instead of stdio: the thread may still block in one when the
// program ends, and must hold no lock that exit needs.
void ReadLines() {
    std::string line;
    std::deque<std::string> complete;
    char buffer[512];
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) break;
        for (ssize_t i = 0; i < count; ++i) {
            if (buffer[i] == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                complete.push_back(std::move(line));
                line.clear();
            } else if (line.size() < LongestLine) {
                line += buffer[i];
            }
        }
        if (!complete.empty()) Push(complete, false);
    }
    if (!line.empty()) complete.push_back(std::move(line));
    Push(complete, true);
}

}  // namespace

void StartInputReader() { std::thread(ReadLines).detach(); }

bool NextInputLine(std::string& line) {
    std::unique_lock<std::mutex> lock(queue.guard);
    queue.arrived.wait(lock, [] { return !queue.lines.empty() || queue.ended; });
    if (queue.lines.empty()) return false;
    line = std::move(queue.lines.front());
    queue.lines.pop_front();
    queue.waiting = !queue.lines.empty() || queue.ended;
    return true;
}

bool InputWaiting() { return queue.waiting.load(std::memory_order_relaxed); }

bool WaitingLine(size_t index, std::string& line) {
    std::lock_guard<std::mutex> lock(queue.guard);
    if (index >= queue.lines.size()) return false;
    line = queue.lines[index];
    return true;
}

bool InputEndsAfter(size_t count) {
    std::lock_guard<std::mutex> lock(queue.guard);
    return queue.ended && queue.lines.size() <= count;
}

void TakeWaitingLine(size_t index) {
    std::lock_guard<std::mutex> lock(queue.guard);
    if (index >= queue.lines.size()) return;
    queue.lines.erase(queue.lines.begin() + static_cast<std::ptrdiff_t>(index));
    queue.waiting = !queue.lines.empty() || queue.ended;
}
