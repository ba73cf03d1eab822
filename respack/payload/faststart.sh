#!/bin/sh
# The distribution's qt-faststart: moves the MP4 index to the front for streaming.
exec /usr/bin/qt-faststart "$@"
