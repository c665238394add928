#!/usr/bin/env bash
# The Debian package: cpack -G DEB builds it with its name, version and
# dependencies; it holds stripped programs, gzipped manual pages that name
# /usr/share/doc/scrivel, a machine-readable copyright file and a changelog
# whose latest entry is the package's version; lintian finds no error or
# warning in it but the placeholder maintainer address. As root, dpkg -i
# installs it, the installed programs convert a sample, and dpkg -r removes
# every file again (left out when a scrivel is already installed on this
# machine: it is not ours to replace). Needs cpack and dpkg; what could not
# be checked for want of lintian or root makes the test a skip once every
# other check has passed.
source "$(dirname "$0")/shell_lib.sh"

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps gzip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing"; exit 77; }
done
left_out=()

docs=/usr/share/doc/scrivel
files=(/usr/bin/scrivel /usr/bin/hexesc /usr/share/man/man1/scrivel.1.gz
       /usr/share/man/man1/hexesc.1.gz $docs/identity.lkp $docs/utf8.lkp $docs/SCRIVEL.INI
       $docs/copyright $docs/changelog.Debian.gz /usr/share/lintian/overrides/scrivel)

if ! cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack -G DEB"
  finish
fi
deb=$(ls "$work"/pkg/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "no .deb made"; finish; }

# The control fields.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")
package_version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-deb -f "$deb" Package)" = scrivel ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ -n "$version" ] && [[ $package_version == "$version"-* ]] ||
  fail "package version $package_version, project version $version and a revision"
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>=' || fail "no libc6 dependency: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Description | grep -q 'quoted-printable' || fail "description"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

# The files, unpacked into a folder of the test's.
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
for f in "${files[@]}"; do [ -f "$root$f" ] || fail "package has no $f"; done
[ -e "$root/usr/share/man/man1/scrivel.1" ] && fail "package has an uncompressed scrivel.1"

# gzip -9n: the header (RFC 1952) names no file (flag bit 3 clear), holds no
# time (bytes 4 to 7 zero) and marks the best compression (byte 8 is 2).
for gz in usr/share/man/man1/scrivel.1.gz usr/share/man/man1/hexesc.1.gz \
          usr/share/doc/scrivel/changelog.Debian.gz; do
  [ -f "$root/$gz" ] || continue
  read -r -a header < <(od -An -tu1 -N9 "$root/$gz")
  if [ "${header[0]:-}" != 31 ] || [ "${header[1]:-}" != 139 ]; then
    fail "$gz is no gzip file"
  elif (( header[3] & 8 )) || [ "${header[*]:4:4}" != "0 0 0 0" ] || [ "${header[8]}" != 2 ]; then
    fail "$gz not made by gzip -9n: header ${header[*]}"
  fi
done

# The pages name the folder the package puts the data in.
for page in scrivel hexesc; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "/L$docs/utf8.lkp" ||
    fail "$page.1 in the package does not name $docs/utf8.lkp"
done

# The copyright file in the machine-readable format: the format line, and a
# paragraph for every file with its copyright and licence.
copyright=$root$docs/copyright
if [ -f "$copyright" ]; then
  head -1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright does not begin with the format line: $(head -1 "$copyright")"
  for field in 'Files: \*' 'Copyright: .+' 'License: .+'; do
    grep -Eqx "$field" "$copyright" || fail "copyright has no line $field"
  done
fi

# The changelog's latest entry is the package's version.
changelog=$root$docs/changelog.Debian.gz
if [ -f "$changelog" ]; then
  entry=$(gzip -dc "$changelog" | head -1)
  [[ $entry == "scrivel ($package_version) "* ]] ||
    fail "changelog's latest entry '$entry', package version $package_version"
fi

# Stripped programs: no symbol table, no debugging sections.
if command -v readelf >/dev/null; then
  for program in scrivel hexesc; do
    if readelf -S -W "$root/usr/bin/$program" | grep -Eq '\.(symtab|debug_)'; then
      fail "$program in the package is not stripped"
    fi
  done
else
  left_out+=("the strip (readelf is missing)")
fi

# lintian: no error and no warning, but for the placeholder address of the
# maintainer (in the control file and the changelog). Its note that root
# should not run it is no finding.
if command -v lintian >/dev/null; then
  lintian "$deb" >"$work/lintian.txt" 2>&1
  grep -v '^running with root privileges is not recommended!$' "$work/lintian.txt" >"$work/lintian.findings"
  if grep -E '^[EW]: ' "$work/lintian.findings" | grep -Ev '^E: scrivel: bogus-mail-host(-in-debian-changelog)? '; then
    fail "lintian reports errors or warnings"
  fi
  if grep -Ev '^[EWIPNXO]: ' "$work/lintian.findings" | grep -q .; then
    cat "$work/lintian.findings"
    fail "lintian did not run to its end"
  fi
else
  left_out+=("lintian (missing)")
fi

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

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' scrivel 2>/dev/null)" = installed ]; }

we_installed=0
cleanup() {
  # Only the script's own shell: a subshell ended by a signal before it
  # could exec its program runs this trap too, and must not clean up.
  [ "$BASHPID" = "$$" ] || return 0
  [ "$we_installed" -eq 1 ] && dpkg -r scrivel >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# Installs the package, runs the installed programs, removes it again.
install_and_remove() {
  if ! dpkg_retrying -i "$deb"; then
    fail "dpkg -i $(basename "$deb")"
    return
  fi
  we_installed=1
  installed || fail "dpkg -i did not install scrivel"
  for f in "${files[@]}"; do [ -f "$f" ] || fail "$f not installed"; done

  mkdir "$work/run"
  cd "$work/run" || exit 1
  cp "$SOURCE_DIR/samples/boxes.txt" BOXES.TXT
  /usr/bin/scrivel BOXES.TXT boxes.out /TO LF /-EOF /L$docs/identity.lkp \
    </dev/null >run.log 2>&1 || { cat run.log; fail "installed scrivel"; }
  tr -d '\r' <BOXES.TXT >boxes.exp
  same_file "installed scrivel converts boxes.txt" boxes.exp boxes.out
  printf 'x=1\n' >q.txt
  /usr/bin/hexesc q.txt -e >/dev/null || fail "installed hexesc"
  [ "$(cat q.txt)" = 'x=3D1' ] || fail "installed hexesc wrote $(cat q.txt)"
  cd / || exit 1

  if ! dpkg_retrying -r scrivel; then
    fail "dpkg -r scrivel"
    return
  fi
  we_installed=0
  installed && fail "dpkg -r left scrivel installed"
  for f in "${files[@]}"; do [ -e "$f" ] && fail "$f left after dpkg -r"; done
  [ -e $docs ] && fail "$docs left after dpkg -r"
}

if [ "$(id -u)" -ne 0 ]; then
  left_out+=("dpkg -i and -r (not root)")
elif ! command -v flock >/dev/null; then
  left_out+=("dpkg -i and -r (flock is missing)")
else
  # One package test at a time on this machine, since all install the same
  # package.
  exec 9>/tmp/scrivel-debian-package-test.lock
  if ! flock -w 120 9; then
    left_out+=("dpkg -i and -r (another package test holds the lock)")
  elif installed; then
    left_out+=("dpkg -i and -r (a scrivel package is installed already; left alone)")
  else
    clash=""
    for f in "${files[@]}"; do [ -e "$f" ] && clash=$f && break; done
    if [ -n "$clash" ]; then
      left_out+=("dpkg -i and -r ($clash exists already; left alone)")
    else
      install_and_remove
    fi
  fi
fi

if [ "$failures" -eq 0 ] && [ ${#left_out[@]} -gt 0 ]; then
  printf 'not checked: %s\n' "${left_out[@]}"
  exit 77
fi
finish
