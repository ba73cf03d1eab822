#pragma once

#include "app/gui/GuiHost.h"

namespace kestrova::test {

// The windows' host, without ending or restarting the test process.
class TestGuiHost : public GuiHost {
public:
    void requestTerminate() override { ++terminated; }
    bool startProgramAgain(QString*) override { return true; }
    int terminated = 0;
};

} // namespace kestrova::test
