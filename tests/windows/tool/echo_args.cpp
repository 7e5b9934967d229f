// Writes each of its arguments on a line of its own, for the process tests.
#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::printf("%s\n", argv[i]);
    }
    std::fprintf(stderr, "%d\n", argc - 1);
    return argc == 2 ? 7 : 0;
}
