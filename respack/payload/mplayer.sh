#!/bin/sh
# Kestrova's player engine: the distribution's MPlayer, looked up at every start so that
# package upgrades apply.
exec /usr/bin/mplayer "$@"
