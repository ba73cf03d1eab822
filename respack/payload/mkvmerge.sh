#!/bin/sh
# The distribution's mkvmerge.
exec /usr/bin/mkvmerge "$@"
