// A fresh empty directory of one test, in the system's folder for
// temporary files ($TMPDIR, else /tmp), removed with all it holds when the
// object goes out of scope, also after a failed assertion.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TempDir {
public:
    TempDir() {
        std::string name = (std::filesystem::temp_directory_path() / "vorlax_XXXXXX").string();
        if (!mkdtemp(name.data()))
            throw std::runtime_error("no temporary directory: " + name);
        path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file in it.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
