// Starts the hosted firmware once per process, for every host program of the library.
#pragma once

// True once the library can run; the first caller starts it while any others wait.
bool HostLibraryStarted();
