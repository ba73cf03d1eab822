#!/bin/sh
# The distribution's AtomicParsley, for cover art in MP4 files.
exec /usr/bin/AtomicParsley "$@"
