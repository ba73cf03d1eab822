#!/bin/sh
# Kestrova's stream reader: the distribution's FFprobe, looked up at every start so that
# package upgrades apply. Identification runs it beside the player to learn what the player
# does not report (rotation, variable frame rates, interlacing, audio streams).
exec /usr/bin/ffprobe "$@"
