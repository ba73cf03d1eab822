// A stand-in engine for tests: prints each argument on a line of its own, between
// brackets, then echoes standard input lines until "quit" when started with "--echo".
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    bool echo = false;
    for (int i = 1; i < argc; ++i) {
        std::printf("[%s]\n", argv[i]);
        if (std::strcmp(argv[i], "--echo") == 0) echo = true;
    }
    std::fflush(stdout);
    if (!echo) return 0;
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0) return 3;
        std::printf("echo:%s", line);
        std::fflush(stdout);
    }
    return 0;
}
