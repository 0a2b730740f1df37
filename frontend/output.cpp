#include "frontend/output.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// How the marked stream writes a line that is no protocol line: its prefix,
// and for an empty line either the prefix alone or nothing at all.
struct Marking {
    const char* prefix;
    const char* emptyLine;  // nullptr: an empty line is left out
    bool returnEndsLine;    // "\r" kept, ending the line; false: it becomes "\n"
};

constexpr Marking comments{"# ", "#", true};
// A UCI client takes "info string" with nothing after it for no message, and
// a carriage return inside a line for part of it.
constexpr Marking infoStrings{"info string ", nullptr, false};

const Marking* marking = nullptr;
bool atLineStart = true;

void WriteAll(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if (written <= 0) return;  // the GUI is gone; nothing left to tell it
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// The marked stream: the marking's prefix before the first character of
// every line. A carriage return (the search's progress line) ends a line as
// well.
ssize_t WriteMarked(void*, const char* data, size_t size) {
    std::string out;
    out.reserve(size + 16);
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\r' && !marking->returnEndsLine) c = '\n';
        if (atLineStart && c == '\n') {
            if (marking->emptyLine != nullptr) out += std::string(marking->emptyLine) + c;
            continue;
        }
        if (atLineStart) out += marking->prefix;
        out += c;
        atLineStart = c == '\n' || c == '\r';
    }
    WriteAll(out.data(), out.size());
    return static_cast<ssize_t>(size);
}

void MarkOutput(const Marking& chosen) {
    cookie_io_functions_t functions{};
    functions.write = WriteMarked;
    FILE* marked = fopencookie(nullptr, "w", functions);
    if (marked == nullptr) return;
    setvbuf(marked, nullptr, _IONBF, 0);
    stdout = marked;
    marking = &chosen;
}

}  // namespace

void MarkOutputAsComments() { MarkOutput(comments); }

void MarkOutputAsInfoStrings() { MarkOutput(infoStrings); }

void ProtocolLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (marking == nullptr) {
        vprintf(format, arguments);
        va_end(arguments);
        return;
    }
    va_list copy;
    va_copy(copy, arguments);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length >= 0) {
        std::string line(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(line.data(), line.size(), format, arguments);
        line.pop_back();
        // A marked line left without its line end would swallow this line.
        if (!atLineStart) WriteAll("\n", 1);
        atLineStart = true;
        WriteAll(line.data(), line.size());
    }
    va_end(arguments);
}
