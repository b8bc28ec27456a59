#!/bin/sh
# Runs DOSBox headless with TREE mounted as C: and TOOLS as D:, runs
# D:\RUN.BAT (made from the lines of BATCH) and exits.  A TREE ending in
# .img is a FAT floppy image, which keeps DOS attributes as a mounted
# host directory cannot.
#   dosbox.sh TREE TOOLS BATCH
# DOSBOX_MACHINE chooses the display (hercules for monochrome).  DOSBox's
# own messages go to TOOLS/dosbox.log.
set -eu
case $1 in
*.img) tree=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); mount_c="imgmount c \"$tree\" -t floppy" ;;
*) tree=$(cd "$1" && pwd); mount_c="mount c \"$tree\"" ;;
esac
tools=$(cd "$2" && pwd)
sed 's/$/\r/' "$3" > "$tools/RUN.BAT"
conf=$tools/dosbox.conf
cat > "$conf" <<CONF
[sdl]
fullscreen=false
autolock=false
[dosbox]
machine=${DOSBOX_MACHINE:-svga_s3}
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
$mount_c
mount d "$tools"
c:
call D:\\RUN.BAT
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=$tools \
    timeout "${DOSBOX_TIMEOUT:-120}" dosbox -conf "$conf" -exit </dev/null >"$tools/dosbox.log" 2>&1
