#!/bin/sh
# window-picture.sh PRESS_KEY FAMILYDAY SCRIPT PREFS: plays SCRIPT of the
# classic build in a 640x360 window on the current X display and, with the
# PRESS_KEY program built from press-key.c, presses F1 at it 3 s in, so that
# the script's screenshot is the window with its overlay open. Run under
# xvfb-run (see ../README.md); PREFS is a save file of its own.
set -eu
"$1" F1 3 &
"$2" play --build classic --script "$3" --size 640x360 --prefs "$4"
wait
