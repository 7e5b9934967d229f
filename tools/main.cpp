// The filigra command-line tool.
#include <iostream>

#include "platform/tool_system.h"
#include "tools/commands.h"

int main(int argc, char** argv) {
    filigra::platform::PrepareStandardStreams();
    std::ios::sync_with_stdio(false);
    return filigra::tools::RunFiligra(argc, argv, std::cout, std::cerr);
}
