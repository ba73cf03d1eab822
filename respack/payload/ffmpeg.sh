#!/bin/sh
# Kestrova's ffmpeg engine when the project's own launcher is not built: the
# distribution's FFmpeg as it is.
exec /usr/bin/ffmpeg "$@"
