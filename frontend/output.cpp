#include "frontend/output.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

bool marking = false;
bool atLineStart = true;

void WriteAll(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(STDOUT_FILENO, data, size);
        if (written <= 0) return;  // the GUI is gone; nothing left to tell it
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// The commented stream: a "#" before the first character of every line. A
// carriage return (the search's progress line) ends a line as well.
ssize_t WriteCommented(void*, const char* data, size_t size) {
    std::string out;
    out.reserve(size + 8);
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (atLineStart && c != '\n') out += "# ";
        if (atLineStart && c == '\n') out += '#';
        out += c;
        atLineStart = c == '\n' || c == '\r';
    }
    WriteAll(out.data(), out.size());
    return static_cast<ssize_t>(size);
}

}  // namespace

void MarkOutputAsComments() {
    cookie_io_functions_t functions{};
    functions.write = WriteCommented;
    FILE* commented = fopencookie(nullptr, "w", functions);
    if (commented == nullptr) return;
    setvbuf(commented, nullptr, _IONBF, 0);
    stdout = commented;
    marking = true;
}

void ProtocolLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (!marking) {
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
        // A comment left without its line end would swallow this line.
        if (!atLineStart) WriteAll("\n", 1);
        atLineStart = true;
        WriteAll(line.data(), line.size());
    }
    va_end(arguments);
}
