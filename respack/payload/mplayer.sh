#!/bin/sh
# Kestrova's player engine: the distribution's MPlayer, looked up at every start so that
# package upgrades apply.
#
# The player reads its settings from the folder "mplayer" beside this launcher (which also
# holds the subtitle font), never from the user's ~/.mplayer: one broken line there would fail
# every run, and the player would create that folder in the user's home.
MPLAYER_HOME=$(cd -- "$(dirname -- "$0")" && pwd)/mplayer
export MPLAYER_HOME

# Identify runs ("-identify" with "-vo null") are muted runs that only read what a file
# holds. On a machine without a usable sound device MPlayer would report "Audio: no sound"
# for every file, which marks the identification incomplete; such runs get the null audio
# output unless the command names one.
identify=0 null_video=0 audio_output=0 previous=
for argument in "$@"; do
  case "$argument" in
    -identify) identify=1 ;;
    -ao) audio_output=1 ;;
  esac
  [ "$previous" = "-vo" ] && [ "$argument" = "null" ] && null_video=1
  previous=$argument
done
if [ "$identify" = 1 ] && [ "$null_video" = 1 ] && [ "$audio_output" = 0 ]; then
  set -- -ao null "$@"
fi
exec /usr/bin/mplayer "$@"
