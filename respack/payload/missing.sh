#!/bin/sh
# Placeholder for a tool of the project that this build did not include.
echo "$(basename "$0"): this tool was not built with this copy of Kestrova." >&2
exit 1
