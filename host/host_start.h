// SPDX-License-Identifier: MIT
// Starts the hosted firmware once per process, for every host program of the library.
#pragma once

// True once the library can run; the first caller starts it while any others wait.
bool HostLibraryStarted();
// The hosted firmware's pool is the C heap, so a pool block the library hands over is a
// malloc'ed block, which the C interface gives its callers as it is.
