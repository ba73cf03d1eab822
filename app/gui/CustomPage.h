#pragma once

class QWidget;

namespace kestrova {

class MainCore;

// The "Custom Mencoder Settings" page beyond its three editors: "Reset" (`reset_custom`),
// "Generate" (`generatecmd`), "Save" (`save_custom`) and the sample command line `samplecmd`.
// The filter editor takes one filter text only. `page` is the page's content widget.
void CompleteCustomPage(QWidget* page, MainCore& core);

} // namespace kestrova
