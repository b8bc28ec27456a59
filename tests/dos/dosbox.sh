#!/bin/sh
# Runs DOSBox headless with DRIVE mounted as C: and the lines of BATCH
# (a file of DOS commands) as the work to do, then exits.
#   dosbox.sh DRIVE BATCH
# The batch runs as C:\RUN.BAT; DOSBox's own messages go to DRIVE/../dosbox.log.
set -eu
drive=$(cd "$1" && pwd)
batch=$2
work=$(dirname "$drive")
conf=$work/dosbox.conf
sed 's/$/\r/' "$batch" > "$drive/RUN.BAT"
cat > "$conf" <<CONF
[sdl]
fullscreen=false
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=10
[cpu]
core=auto
cputype=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[serial]
serial1=disabled
serial2=disabled
[dos]
keyboardlayout=none
[autoexec]
mount c "$drive"
c:
call RUN.BAT
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$work \
    timeout "${DOSBOX_TIMEOUT:-120}" dosbox -conf "$conf" -exit </dev/null >"$work/dosbox.log" 2>&1
