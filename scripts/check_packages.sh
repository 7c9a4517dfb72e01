#!/usr/bin/env bash
# Fails when the build or the tests use something that scripts/setup.sh does not install.
#
# A machine that has a package for another reason hides its absence from the list: the
# build finds it, the tests pass, and only a fresh machine stops. So every file the
# configure found (the *_DIR and file paths in CMakeCache.txt) and every tool the tests call
# must belong to a package that is in the setup list or that the listed ones pull in
# (their dependencies, without recommends or suggests, which the setup does not install).
#
#   scripts/check_packages.sh [--setup FILE] [--cache CMakeCache.txt]
#
# --setup  the setup script whose list is checked (default: scripts/setup.sh)
# --cache  a configure's cache to check (default: configure afresh into build-packages/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
setup="$root/scripts/setup.sh"
cache=""
while [ $# -gt 0 ]; do
  case "$1" in
    --setup) setup=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    *) echo "usage: $0 [--setup FILE] [--cache CMakeCache.txt]" >&2; exit 2 ;;
  esac
done

# The tools the tests, the test script and CI call. Each is checked when it is always needed
# (first list) or when a test names it in a string or at the start of a command line (second
# list), so a test that starts calling one makes the check ask for its package.
always_tools=(Xvfb xauth cmake ninja clang clang++ mscompress 3dsdump assimp python3)
maybe_tools=(xdotool xprop xdpyinfo xwininfo xkbcomp setxkbmap openbox node npm blender f3d
  zsh groff desktop-file-validate convert identify compare magick mogrify)
# npm packages the tests may run (the setup script must install them by name). The Python
# modules are those the tests' python3 command lines and scripts import.
maybe_npm=(gltf-validator)

mapfile -t listed < <(bash "$setup" --list)
[ ${#listed[@]} -gt 0 ] || { echo "check_packages: $setup lists no packages" >&2; exit 1; }

# The closure of the list, cached by the list and the state of the package index: apt-cache
# takes a few seconds on it.
cache_dir=${XDG_CACHE_HOME:-$HOME/.cache}/grellview
mkdir -p "$cache_dir"
index_stamp=$(stat -c %Y /var/cache/apt/pkgcache.bin 2>/dev/null || echo 0)
key=$( (printf '%s\n' "${listed[@]}" | sort -u; echo "$index_stamp") | sha256sum | cut -c1-16)
closure_file="$cache_dir/closure-$key"
if [ ! -s "$closure_file" ]; then
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${listed[@]}" 2>/dev/null |
    sed -n 's/^<\{0,1\}\([^ <>:][^ >:]*\).*/\1/p' | sort -u >"$closure_file.tmp"
  mv "$closure_file.tmp" "$closure_file"
fi
declare -A allowed=()
while read -r p; do allowed[$p]=1; done <"$closure_file"
echo "== packages: ${#listed[@]} listed, ${#allowed[@]} with their dependencies =="
failures=0
# apt-cache passes over a name it does not know; the setup's install would stop at it.
for p in "${listed[@]}"; do
  [ -n "${allowed[$p]:-}" ] && continue
  echo "  package $p: unknown to apt"
  failures=$((failures + 1))
done

if [ -z "$cache" ]; then
  work="$root/build-packages"
  mkdir -p "$work"
  rm -f "$work/CMakeCache.txt"
  if ! cmake -S "$root" -B "$work" -G Ninja >"$work/configure.log" 2>&1; then
    echo "check_packages: the configure failed (see $work/configure.log):" >&2
    grep -m5 -A3 'Error' "$work/configure.log" >&2 || true
    exit 1
  fi
  cache="$work/CMakeCache.txt"
fi

# What the configure found: every *_DIR and every file path, except what failed to be found
# and what lies in the checkout.
mapfile -t found < <(
  sed -n 's/^\([A-Za-z0-9_.+-]*\):\(PATH\|FILEPATH\)=\(\/.*\)$/\1 \2 \3/p' "$cache" |
    while read -r name type value; do
      case "$name" in *_DIR) ;; *) [ "$type" = FILEPATH ] || continue ;; esac
      case "$value" in *-NOTFOUND | "$root" | "$root"/*) continue ;; esac
      [ -e "$value" ] && echo "$name=$value"
    done)

# A configure directory stands for its package's config file: a directory itself is
# shared by many packages.
subject_of() {
  local path=$1
  if [ -d "$path" ]; then
    local f
    for f in "$path"/*Config.cmake "$path"/*-config.cmake; do
      [ -f "$f" ] && { echo "$f"; return; }
    done
  fi
  echo "$path"
}

# Each subject is "label|path"; checked together at the end, with one dpkg query for all.
subjects=()
for entry in "${found[@]}"; do
  subjects+=("${entry%%=*}|$(subject_of "${entry#*=}")")
done

# Where a test calls a tool: a string that starts with its name, a command of a test or CI
# script, or a command a test's CMake file runs.
called_in() {
  { grep -rlE "[\"'\`]$1([ \"']|\$)" "$root/tests" 2>/dev/null
    grep -rlE --include='*.sh' "(^ *|[|;&(] *)$1( |\$)" "$root/tests" 2>/dev/null
    grep -rlE --include='CMakeLists.txt' "(COMMAND|--wm) +$1( |\)|\$)" "$root/tests" 2>/dev/null
    grep -lE "(^ *|[|;&(] *)$1( |\$)" "$root/scripts/test.sh" "$root/.ci/run" 2>/dev/null; } |
    head -n1 || true
}
tools=("${always_tools[@]}")
declare -A called=()
for t in "${maybe_tools[@]}"; do
  where=$(called_in "$t")
  [ -n "$where" ] && { tools+=("$t"); called[$t]=" (called in ${where#"$root"/})"; }
done
for t in "${tools[@]}"; do
  exe=""
  for d in /usr/bin /usr/sbin /bin /sbin /usr/games; do
    [ -x "$d/$t" ] && { exe="$d/$t"; break; }
  done
  if [ -z "$exe" ]; then
    echo "  tool $t${called[$t]:-}: not installed (add its package to setup.sh)"
    failures=$((failures + 1))
    continue
  fi
  subjects+=("tool $t|$exe")
done
# Blender's scripts import its own modules, which no system Python has: those are left out.
mapfile -t python_modules < <(/usr/bin/python3 - "$root/tests" <<'PY'
import pathlib, re, sys
found = set()
for f in pathlib.Path(sys.argv[1]).rglob("*"):
    if f.suffix not in (".cpp", ".h", ".py", ".sh") or not f.is_file():
        continue
    text = f.read_text(errors="replace")
    if f.suffix == ".py":
        if "bpy" in text:
            continue
        lines = text.splitlines()
    else:
        lines = [l for l in text.splitlines() if "python3" in l and "blender" not in l]
    for line in lines:
        for m in re.finditer(r"\bfrom\s+([A-Za-z_]\w*)[\w.]*\s+import\b", line):
            found.add(m.group(1))
        rest = re.sub(r"\bfrom\s+[\w.]+\s+import\s+[\w, ]+", "", line)
        for m in re.finditer(r"\bimport\s+([A-Za-z_]\w*)", rest):
            found.add(m.group(1))
print("\n".join(sorted(found)))
PY
)
for m in "${python_modules[@]}"; do
  [ -n "$m" ] || continue
  # Modules built into the interpreter have no file; the python3 package brings them.
  file=$(/usr/bin/python3 -c "import $m; print(getattr($m, '__file__', None) or '-')" 2>/dev/null) ||
    file=""
  if [ -z "$file" ]; then
    echo "  python module $m: not installed"
    failures=$((failures + 1))
  elif [ "$file" != "-" ]; then
    subjects+=("python module $m|$file")
  fi
done
for n in "${maybe_npm[@]}"; do
  where=$(grep -rlF "$n" "$root/tests" 2>/dev/null | head -n1) || true
  [ -n "$where" ] || continue
  grep -qw -- "$n" "$setup" || {
    echo "  npm package $n: called in ${where#"$root"/}, not installed by setup.sh"
    failures=$((failures + 1))
  }
done

# The names each subject may go by: its own, its merged-/usr twin and the file it resolves
# to (alternatives are links that dpkg does not list).
variants_of() {
  local path=$1 real
  real=$(readlink -f "$path")
  printf '%s\n' "$path" "${path#/usr}" "/usr$path" "$real" "${real#/usr}"
}
declare -A owners=()
mapfile -t queries < <(for s in "${subjects[@]}"; do variants_of "${s#*|}"; done | sort -u)
while IFS= read -r line; do
  case "$line" in diversion*) continue ;; esac
  owners[${line#*: }]=$(echo "${line%%: *}" | tr -d ' ' | tr ',' ' ' | sed 's/:[^ ]*//g')
done < <(dpkg-query -S "${queries[@]}" 2>/dev/null || true)

check_owned() {
  local what=$1 path=$2 v found_owners="" p
  while read -r v; do
    found_owners=${owners[$v]:-}
    [ -n "$found_owners" ] && break
  done < <(variants_of "$path")
  if [ -z "$found_owners" ]; then
    echo "  $what: $path belongs to no package"
    failures=$((failures + 1))
    return 0
  fi
  for p in $found_owners; do
    [ -n "${allowed[$p]:-}" ] && return 0
  done
  echo "  $what: $path is in $(echo $found_owners | tr ' ' ','), which setup.sh does not install"
  failures=$((failures + 1))
}
for s in "${subjects[@]}"; do
  check_owned "${s%%|*}" "${s#*|}"
done

if [ $failures -gt 0 ]; then
  echo "check_packages: $failures problem(s) above; setup.sh's list must install all the build and the tests use" >&2
  exit 1
fi
echo "all ${#found[@]} configure paths, ${#tools[@]} tools and ${#python_modules[@]} Python modules come from setup.sh's packages"
