// Writes each of its arguments on a line of its own (in UTF-8, as the tool reads them from
// the wide command line), for the process tests.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/tool_system.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args = filigra::platform::ToolArguments(argc, argv);
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::printf("%s\n", args[i].c_str());
    }
    std::fprintf(stderr, "%d\n", static_cast<int>(args.size()) - 1);
    return args.size() == 2 ? 7 : 0;
}
