// The filigra command-line tool.
#include <iostream>

#include "platform/confinement.h"
#include "tools/commands.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // Started by the studio for a scene: confined as the studio is, before anything opens.
    if (!filigra::platform::ConfineAsAsked()) {
        std::cerr << "filigra: the folder's files cannot be confined\n";
        return 2;
    }
    return filigra::tools::RunFiligra(argc, argv, std::cout, std::cerr);
}
