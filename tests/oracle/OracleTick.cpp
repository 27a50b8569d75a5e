// The tick that skyvale-render-oracle's copy of the renderer calls in place of ComposeFrame: the
// same clear, launch, step and draw, through the oracle.

#include "tests/oracle/Baseline.h"

void OracleComposeFrame();

void OracleComposeFrame()
{
    baseline::ComposeFrame();
}
