#include "platform/ComposeTable.h"

#include <cstdlib>

void skipComposeTable()
{
#if defined(__unix__) && !defined(__APPLE__)
    // Not overwriting: an XCOMPOSEFILE already there, even an empty one, is the player's.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
#endif
}
