#pragma once

// `kestrova-cli --check-update [--beta]`: the update check without a dialog or a browser.
namespace kestrova::cli {

// Prints one line, TAB-separated: this program's build text, the site's current and previous
// build texts and the current release's page. Exit status 0 when up to date, 3 when another
// release is offered, 1 when the site could not be reached or its files not understood (the
// reason on standard error).
int checkUpdate(bool beta);

} // namespace kestrova::cli
