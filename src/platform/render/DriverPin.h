#pragma once

namespace outpost {

// Keeps every shared library loaded so far mapped until the process ends. The GL drivers
// (Mesa's software renderer among them) keep a few allocations for the life of the process
// and are unloaded at exit, after which LeakSanitizer can no longer name them and so cannot
// tell them from our own leaks. Called once a GL context exists, in sanitizer builds only;
// elsewhere it does nothing.
void PinLoadedDriversForLeakChecks();

}  // namespace outpost
