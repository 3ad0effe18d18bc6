#pragma once
// How long this process has lived, counted from its start as the operating system records it,
// so that loading and static initialisation count too. Used for the start-up figure of the
// frame statistics.

// Milliseconds since the process started; negative where the platform cannot tell.
double processAgeMilliseconds();
