// Temporary directories of the tests and the fuzz targets. Free of gtest, so
// that the fuzz targets can use it too.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh directory <prefix>-XXXXXX in the system's temporary folder, removed
// with its contents when the object ends unless kept. Only the process that
// made it removes it: a death test's forked child also ends through exit,
// with its parent's objects.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "velmora-test")
        : path_((std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string()), maker_(getpid()) {
        if (mkdtemp(path_.data()) == nullptr) {
            perror("mkdtemp");
            abort();
        }
    }
    ~TempDir() {
        if (kept_ || getpid() != maker_) return;
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error) fprintf(stderr, "cannot remove %s: %s\n", path_.c_str(), error.message().c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    pid_t maker_;
    bool kept_ = false;
};
