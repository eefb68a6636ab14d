#!/bin/sh
# SSH_ASKPASS of the relay's ssh: runs the Windows prompt program that the Windows side
# named (already a Unix path) under Wine and hands its answer and exit code back to ssh.
DISPLAY=${VL_X_DISPLAY:-$DISPLAY}
export DISPLAY
exec wine "$VL_ASKPASS_TARGET" "$@"
