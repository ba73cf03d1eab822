// The encoder that Kestrova installs as its encoder builds. It takes the engine's command line
// unchanged, runs Debian's MEncoder for everything it can do, completes the audio encodings
// it cannot do with FFmpeg, and checks that a usable file came out.
#include "EncoderPlan.h"
#include "EncoderRun.h"

#include <string>
#include <vector>

using namespace kestrova::encoder;

int main(int argc, char** argv)
{
    installSignalHandling();
    useOwnEngineSettings();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const Engines engines = Engines::fromEnvironment();

    SourceInfo source;
    if (needsSourceProbe(args)) source = probeSource(engines, mainInput(args));
    if (interruptRequested()) {
        say("Stopped before the conversion started");
        return 2;
    }
    return runPlan(engines, makePlan(args, source));
}
