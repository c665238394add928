#!/usr/bin/env bash
# The Debian package: cpack -G DEB builds it with its name, version and
# dependencies, dpkg -i installs it, the installed programs convert a
# sample, dpkg -r removes every file again. Needs root and dpkg; skipped
# otherwise, and when a scrivel is already installed on this machine (it is
# not ours to replace).
source "$(dirname "$0")/shell_lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "not root"; exit 77; }
for tool in cpack dpkg dpkg-deb dpkg-query dpkg-shlibdeps flock; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done

files=(/usr/bin/scrivel /usr/bin/hexesc /usr/share/man/man1/scrivel.1
       /usr/share/man/man1/hexesc.1 /usr/share/doc/scrivel/identity.lkp
       /usr/share/doc/scrivel/utf8.lkp /usr/share/doc/scrivel/SCRIVEL.INI)

# One package test at a time on this machine, since all install the same
# package.
exec 9>/tmp/scrivel-debian-package-test.lock
flock -w 120 9 || { echo "another package test holds the lock"; exit 77; }

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' scrivel 2>/dev/null)" = installed ]; }
if installed; then
  echo "a scrivel package is installed already; left alone"
  exit 77
fi
for f in "${files[@]}"; do
  [ -e "$f" ] && { echo "$f exists already; left alone"; exit 77; }
done

# dpkg refuses to start while another dpkg or apt-get holds its lock.
dpkg_retrying() {
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    dpkg "$@" >"$work/dpkg.log" 2>&1 && return 0
    grep -q 'lock' "$work/dpkg.log" || break
    sleep 3
  done
  cat "$work/dpkg.log"
  return 1
}

we_installed=0
cleanup() {
  # Only the script's own shell: a subshell ended by a signal before it
  # could exec its program runs this trap too, and must not clean up.
  [ "$BASHPID" = "$$" ] || return 0
  [ "$we_installed" -eq 1 ] && dpkg -r scrivel >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

if ! cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB"
  finish
fi
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no .deb made"; finish; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Package)" = scrivel ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ -n "$version" ] && [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "package version $(dpkg-deb -f "$deb" Version), project version $version"
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "no libc6 dependency: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Description | grep -q 'quoted-printable' || fail "description"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

if dpkg_retrying -i "$deb"; then
  we_installed=1
  installed || fail "dpkg -i did not install scrivel"
  for f in "${files[@]}"; do [ -f "$f" ] || fail "$f not installed"; done

  mkdir "$work/run"
  cd "$work/run" || exit 1
  cp "$SOURCE_DIR/samples/boxes.txt" BOXES.TXT
  /usr/bin/scrivel BOXES.TXT boxes.out /TO LF /-EOF /L/usr/share/doc/scrivel/identity.lkp \
    </dev/null >run.log 2>&1 || { cat run.log; fail "installed scrivel"; }
  tr -d '\r' <BOXES.TXT >boxes.exp
  same_file "installed scrivel converts boxes.txt" boxes.exp boxes.out
  printf 'x=1\n' >q.txt
  /usr/bin/hexesc q.txt -e >/dev/null || fail "installed hexesc"
  [ "$(cat q.txt)" = 'x=3D1' ] || fail "installed hexesc wrote $(cat q.txt)"
  cd / || exit 1

  if dpkg_retrying -r scrivel; then
    we_installed=0
    installed && fail "dpkg -r left scrivel installed"
    for f in "${files[@]}"; do [ -e "$f" ] && fail "$f left after dpkg -r"; done
    [ -e /usr/share/doc/scrivel ] && fail "/usr/share/doc/scrivel left after dpkg -r"
  else
    fail "dpkg -r scrivel"
  fi
else
  fail "dpkg -i $(basename "$deb")"
fi

finish
