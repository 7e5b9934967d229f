// The whole tool run in process on given arguments, as the tool's tests run it.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/commands.h"

namespace filigra::tools {

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// `args` without the program's name. Texts from files are shown in the locale's encoding;
// the C locale shows UTF-8.
inline ToolRun Tool(std::vector<std::string> args) {
    setenv("LC_ALL", "C", 1);
    args.insert(args.begin(), "filigra");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunFiligra(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

}  // namespace filigra::tools
