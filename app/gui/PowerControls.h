#pragma once

class QWidget;

namespace kestrova {

class LoginManager;
class Options;
class ProcessorGauges;

// The status bar's panel of processor gauges (`spSkinPanel87`): the gauges "cpu_0", "cpu_1",
// ... (50 pixels, no text, at the panel's right) are made when the core says so, once, and
// each shows the load its `updateCPU` gives.
QWidget* MakeProcessorPanel(ProcessorGauges& gauges, QWidget* parent);

// The "Power" page of "Global settings": whether the login manager lets Kestrova keep the
// computer awake and power it off is asked now and whenever the page opens. An option that
// cannot work is disabled with the reason beside it; its stored value is kept.
void CompletePowerPage(QWidget* page, LoginManager& manager, Options& options);

} // namespace kestrova
