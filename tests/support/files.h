// File-system helpers shared by the test programs.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

// The names in a directory, without "." and "..".
inline std::vector<std::string> entries_of(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}
