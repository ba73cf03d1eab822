#!/bin/sh
# Kestrova's encoder engine when the project's own encoder is not built: the
# distribution's MEncoder as it is.
exec /usr/bin/mencoder "$@"
