// Stands in for FFmpeg in the interrupt tests: writes the start of its output file (the last
// argument, "file:" prefix removed), then waits for an interrupt and ends as FFmpeg does
// after one (status 255), noting "interrupted" in the file named by KESTROVA_STALL_REPORT.
// Gives up after 20 seconds with status 0, so that a tool that does not pass the interrupt on
// is caught rather than left hanging.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int)
{
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (argc < 2) return 1;
    std::string output = argv[argc - 1];
    if (output.rfind("file:", 0) == 0) output.erase(0, 5);
    if (std::FILE* file = std::fopen(output.c_str(), "wb")) {
        std::fputs("partial output of an interrupted engine", file);
        std::fclose(file);
    }
    const timespec tick{0, 10 * 1000 * 1000};
    for (int i = 0; i < 2000 && !g_stop; ++i)
        nanosleep(&tick, nullptr);
    if (!g_stop) return 0;
    if (const char* report = std::getenv("KESTROVA_STALL_REPORT")) {
        if (std::FILE* file = std::fopen(report, "wb")) {
            std::fputs("interrupted", file);
            std::fclose(file);
        }
    }
    return 255;
}
