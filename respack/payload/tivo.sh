#!/bin/sh
# TiVo recordings need a decoder that no distribution package provides: say so clearly
# instead of failing silently.
echo "No TiVo decoder is available on this system; TiVo recordings cannot be converted." >&2
exit 1
