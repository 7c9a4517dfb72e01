#!/usr/bin/env bash
# Draws the same pictures with two builds of grelltool and compares them pixel for pixel
# (ImageMagick's compare -metric AE): both sample levels, four cameras each (the player start,
# with shadows, and two more over the ground). A change that is meant to leave the pictures as
# they were must print AE=0 throughout; the exit status is 1 when any picture differs.
#
#   bench/render_compare.sh OLD_GRELLTOOL NEW_GRELLTOOL [WORK_DIR]
#
# Needs a display for the headless context's driver (DISPLAY, e.g. a private Xvfb).
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_GRELLTOOL NEW_GRELLTOOL [WORK_DIR]" >&2
    exit 2
fi
old=$1
new=$2
work=${3:-$(mktemp -d)}
mkdir -p "$work"
"$new" sample "$work/small" --force >/dev/null
"$new" sample "$work/large" --large --force >/dev/null
cameras=(
    ""
    "--shadows"
    "--camera 100,200,60,45,15"
    "--camera -300,-150,120,200,35 --size 1024x768"
)
status=0
for level in small large; do
    swp="$work/$level/sample-130.swp"
    for i in "${!cameras[@]}"; do
        # shellcheck disable=SC2086 # the camera's words are separate arguments
        for side in old new; do
            tool=$old
            [ "$side" = new ] && tool=$new
            if ! "$tool" render "$swp" --out "$work/${level}_${i}_$side.png" ${cameras[$i]} \
                >/dev/null 2>"$work/${level}_${i}_$side.err"; then
                echo "$level camera $i: $side render failed (see $work/${level}_${i}_$side.err)"
                status=1
                continue 2
            fi
        done
        ae=$(compare -metric AE "$work/${level}_${i}_old.png" "$work/${level}_${i}_new.png" \
            null: 2>&1 || true)
        echo "$level camera $i (${cameras[$i]:-player start}): AE=$ae"
        [ "$ae" = "0" ] || status=1
    done
done
echo "pictures in $work"
exit $status
