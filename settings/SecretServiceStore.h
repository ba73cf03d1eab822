#pragma once

#include <string>

namespace kestrova::secretstore {

// The freedesktop Secret Service on the session bus, through libsecret. Every call runs on a
// worker thread and gives up after `timeoutMs`; a service that never answers costs that time
// and no more. Items carry the attributes application "kestrova" and key `key` (for example
// "proxy-password") in the default collection, and are found by these alone.
enum class Outcome {
    Ok,
    NoBus,     // no session bus to connect to
    NoService, // the bus answers, but no secret service runs or can be started
    NoKeyring, // the service has no default collection
    Locked,    // the default collection is locked and was not unlocked
    TimedOut,  // no answer within the time allowed
    Failed,    // any other refusal; `detail` has the service's own words
};

struct Result {
    Outcome outcome = Outcome::Ok;
    std::string detail; // never a secret's value
    bool ok() const { return outcome == Outcome::Ok; }
};

// Connects to the service and finds its default collection; `Locked` when that is locked.
Result Open(int timeoutMs);
// As `Open`, and unlocks a locked default collection when the service allows: the desktop
// may ask the user for the keyring's password meanwhile.
Result Unlock(int timeoutMs);
// The item's value, or `found` false when there is none.
Result Lookup(const std::string& key, std::string* value, bool* found, int timeoutMs);
// Creates or replaces the item (also one with these attributes that another tool made).
Result Store(const std::string& key, const std::string& label, const std::string& value,
             int timeoutMs);
// Removes the item; removing one that does not exist succeeds.
Result Clear(const std::string& key, int timeoutMs);

} // namespace kestrova::secretstore
