#!/usr/bin/env bash
# Drives the console layer's probe program in a real 80x25 terminal under
# tmux: colours, a line rewritten in place, control codes written straight
# to the screen as glyphs, an arrow key and Escape, and the terminal mode
# restored after a normal end, after SIGTERM (a partial file removed, the
# colours reset), around a stop with Ctrl+Z, and for a run started in the
# background and brought to the foreground without a stop.
set -u

session=t
. "$(dirname "$0")/tmux_lib.sh"
probe=${CONSOLE_PROBE:-}
[ -x "$probe" ] || { echo "CONSOLE_PROBE is not set to the probe program"; exit 1; }

tm -f /dev/null new-session -d -s t -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile"
tm set-option -g status off >/dev/null
tty=$(tm display-message -p -t t '#{pane_tty}')
wait_for '$' || exit 1

# bash puts its own saved mode back when a job stops or is killed by a
# signal, and its line editor has a mode of its own at the prompt, so what
# the program itself gives back on a stop or a signal shows only under a
# parent that leaves the terminal alone. This one runs the command as a job
# of its own in the foreground, writes `stty -g` to the file as soon as the
# job stops or ends, continues a stopped job, and ends as a shell would.
command -v perl >/dev/null 2>&1 || { echo "perl is missing"; exit 77; }
cat > "$work/parent.pl" <<'PERL'
use strict;
use POSIX qw(setpgid tcsetpgrp WUNTRACED WIFSTOPPED WIFEXITED WEXITSTATUS WIFSIGNALED WTERMSIG);
my ($modeFile, @command) = @ARGV;
$SIG{TTOU} = 'IGNORE';
my $pid = fork() // die "fork: $!";
if ($pid == 0) {
  setpgid(0, 0);
  tcsetpgrp(0, $$);
  $SIG{TTOU} = 'DEFAULT';
  exec(@command) or POSIX::_exit(127);
}
setpgid($pid, $pid);
tcsetpgrp(0, $pid);
waitpid($pid, WUNTRACED);
my $status = ${^CHILD_ERROR_NATIVE};
system("stty -g > '$modeFile.part' && mv '$modeFile.part' '$modeFile'");
if (WIFSTOPPED($status)) {
  kill('CONT', $pid);
  waitpid($pid, 0);
  $status = ${^CHILD_ERROR_NATIVE};
}
tcsetpgrp(0, POSIX::getpgrp());
exit(WIFEXITED($status) ? WEXITSTATUS($status) : WIFSIGNALED($status) ? 128 + WTERMSIG($status) : 255);
PERL
# Runs the rest of the command line under that parent, the mode file first.
parent="perl $work/parent.pl"

mode_in_pane() { stty -F "$tty" -a 2>/dev/null; }
# True when the terminal mode has the setting exactly (icanon and -icanon
# are different settings).
mode_has() { mode_in_pane | tr -s ' ;\n' '\n\n\n' | grep -qx -- "$1"; }
# True once the file holds the same mode as $work/before.
mode_restored() { cmp -s "$work/before" "$1"; }
# Types the shell command line on a cleared screen that shows only the
# prompt: what the checks wait for next (READY, EXIT=, Stopped) can then
# come only from this line, never from the screen of the one before.
prompt_alone() { [ "$(screen | grep -v '^$')" = '$' ]; }
fresh_line() {
  key "clear" Enter
  poll prompt_alone || fail "no cleared screen before: $1"
  key "$1" Enter
}
# The pid the probe wrote for its "wait" run.
probe_pid() { cat "$work/pid"; }
# Types Up, then Escape a moment later, so that each reaches the program
# as a key of its own.
up_then_escape() {
  key Up
  sleep 0.3
  key Escape
}

# True when the shell's text after the probe's coloured READY line is in the
# default colours again: the capture (which shows only changes of colour)
# has a reset between READY and EXIT=.
colours_reset_after_ready() {
  tm capture-pane -p -e -t t | sed -n '/READY/,/EXIT=/p' | sed '1s/.*READY//' \
    | grep -q $'\e\\[\\(0\\|39\\|49\\)\\?m'
}

# ---- a normal end: drawing, keys, mode restored
fresh_line "clear; stty -g > $work/before; $probe keys; echo EXIT=\$?; stty -g > $work/after"
wait_for 'Press keys:' || exit 1

poll mode_has -icanon || fail "canonical mode still on while the program runs"
poll mode_has -echo || fail "echo still on while the program runs"

screen=$(tm capture-pane -p -e -t t)
plain=$(tm capture-pane -p -t t)
# Colours: bright white, red, yellow on blue, then the defaults again.
grep -q $'\e\\[97m[^ ]*BRIGHT' <<<"$screen" || grep -q $'97[;m].*BRIGHT' <<<"$screen" \
  || fail "BRIGHT not in bright white: $(grep BRIGHT <<<"$screen" | cat -v)"
grep -q $'31[;m][^A-Z]*RED' <<<"$screen" || fail "RED not in red: $(grep RED <<<"$screen" | cat -v)"
grep -q $'44[;m].*YELLOW' <<<"$screen" || fail "YELLOW not on blue: $(grep YELLOW <<<"$screen" | cat -v)"
sed -n 1p <<<"$plain" | grep -q '^BRIGHT RED YELLOW-ON-BLUE PLAIN$' || fail "first row: $(sed -n 1p <<<"$plain")"
# The progress line was rewritten in place, not added below.
sed -n 2p <<<"$plain" | grep -q '^Progress 100%$' || fail "second row: $(sed -n 2p <<<"$plain")"
grep -q 'Progress   0%' <<<"$plain" && fail "the first progress text is still shown"
# Codes 1, 7 and 13 written straight to the screen show as their glyphs.
sed -n 4p <<<"$plain" | grep -q '^☺•♪$' || fail "direct write row: $(sed -n 4p <<<"$plain" | od -c | head -2)"

up_then_escape
wait_for 'EXIT=' || exit 1
plain=$(tm capture-pane -p -t t)
grep -q 'KEY1=EXT72 KEY2=ESC' <<<"$plain" || fail "keys read: $(grep KEY1 <<<"$plain")"
grep -q 'EXIT=3' <<<"$plain" || fail "exit code: $(grep EXIT= <<<"$plain")"
poll mode_restored "$work/after" || fail "terminal mode not restored after the normal end"

# ---- a character typed as UTF-8 is one key, in code page 850 (e acute: 130)
fresh_line "clear; $probe keys; echo EXIT=\$?"
wait_for 'Press keys:' || exit 1
tm send-keys -t t "é"
sleep 0.3
tm send-keys -t t "x"
wait_for 'EXIT=' || exit 1
grep -q 'KEY1=BYTE130 KEY2=BYTE120' <<<"$(tm capture-pane -p -t t)" \
  || fail "UTF-8 key: $(tm capture-pane -p -t t | grep KEY1)"

# ---- killed by SIGTERM while it waits for a key in colour, with a partial file
: > "$work/partial"
fresh_line "clear; stty -g > $work/before2; $parent $work/ended $probe wait $work/pid $work/partial; echo EXIT=\$?"
wait_for 'READY' || exit 1
poll mode_has -icanon || fail "canonical mode still on while waiting"
kill -TERM "$(cat "$work/pid")"
wait_for 'EXIT=' || exit 1
grep -q 'EXIT=143' <<<"$(tm capture-pane -p -t t)" || fail "not ended by SIGTERM: $(tm capture-pane -p -t t | grep EXIT=)"
poll test -s "$work/ended" || fail "the probe did not end on SIGTERM"
cmp -s "$work/before2" "$work/ended" \
  || fail "terminal mode not restored on SIGTERM: $(cat "$work/before2") / $(cat "$work/ended")"
[ -e "$work/partial" ] && fail "partial file left after SIGTERM"
colours_reset_after_ready || fail "colours not reset after SIGTERM: $(tm capture-pane -p -e -t t | cat -v)"

# ---- the same with standard input from a pipe: no keyboard mode, but the
# colours are reset and the partial file removed all the same
: > "$work/partial"
fresh_line "clear; { echo \$BASHPID > $work/writer; exec sleep 60; } | $probe wait $work/pid $work/partial; echo EXIT=\$?"
wait_for 'READY' || exit 1
kill -TERM "$(probe_pid)"
# The probe ends first, on the signal; then the pipeline ends with its writer.
poll process_gone "$(probe_pid)" || fail "the probe with piped input did not end on SIGTERM"
# (the writer, started beside the probe, may write its pid after READY)
poll test -s "$work/writer" || fail "the writer of the pipe wrote no pid"
kill "$(cat "$work/writer")" 2>/dev/null
wait_for 'EXIT=' || exit 1
[ -e "$work/partial" ] && fail "partial file left after SIGTERM with piped input"
colours_reset_after_ready \
  || fail "colours not reset after SIGTERM with piped input: $(tm capture-pane -p -e -t t | cat -v)"

# ---- stopped with Ctrl+Z: the shell gets its mode back; after fg the
# program has its keyboard mode again and still reads keys
fresh_line "clear; $probe wait $work/pid"
wait_for 'READY' || exit 1
tm send-keys -t t C-z
wait_for 'Stopped' || exit 1
poll foreground_is bash
# (the mode given back on the stop is checked under the parent, below: bash
# puts its own back, and its line editor has another at the prompt)
tm send-keys -t t "fg" Enter
poll foreground_is console_probe || fail "the probe not in the foreground after fg"
poll mode_has -icanon || fail "keyboard mode not taken again after fg"
# The shell wrote on the screen meanwhile: the program's screen is drawn
# again, colours included.
drawn_again() {
  screen | sed -n 1p | grep -q '^BRIGHT RED YELLOW-ON-BLUE PLAIN$' && ! screen_has 'Stopped' &&
    screen_coloured | grep -q $'44m[^ ]*READY'
}
poll drawn_again
plain=$(tm capture-pane -p -t t)
sed -n 1p <<<"$plain" | grep -q '^BRIGHT RED YELLOW-ON-BLUE PLAIN$' || fail "screen not drawn again after fg: $plain"
grep -q 'Stopped' <<<"$plain" && fail "the shell's text still shown after fg: $plain"
tm capture-pane -p -e -t t | grep -q $'44m[^ ]*READY' || fail "colours not drawn again after fg: $(tm capture-pane -p -e -t t | grep READY | cat -v)"
tm send-keys -t t "q"
# (what is typed next is for the shell: the probe must have ended)
poll process_gone "$(probe_pid)" || fail "the probe did not end on q after fg"
tm send-keys -t t "echo FG\\=\$?; stty -g > $work/after3" Enter
wait_for 'FG=' || exit 1
grep -q 'FG=0' <<<"$(tm capture-pane -p -t t)" || fail "not ended by q after fg: $(tm capture-pane -p -t t | grep FG=)"
poll mode_restored "$work/after3" || fail "terminal mode not restored after a stop and fg"

# ---- stopped with Ctrl+Z under the parent that leaves the terminal alone:
# the mode found right after the stop is the one the program gave back, and
# after the continue the program has its keyboard mode again
fresh_line "clear; stty -g > $work/before5; $parent $work/stopped $probe wait $work/pid; echo ST\\=\$?; stty -g > $work/after5"
wait_for 'READY' || exit 1
poll mode_has -icanon || fail "keyboard mode not taken under the stopping parent"
tm send-keys -t t C-z
poll test -s "$work/stopped" || fail "the program did not stop on Ctrl+Z"
cmp -s "$work/before5" "$work/stopped" \
  || fail "terminal mode not given back on a stop: $(cat "$work/before5") / $(cat "$work/stopped")"
poll mode_has -icanon || fail "keyboard mode not taken again on the continue"
poll mode_has -echo || fail "echo not switched off again on the continue"
tm send-keys -t t "q"
wait_for 'ST=' || exit 1
grep -q 'ST=0' <<<"$(screen)" || fail "not ended by q after the continue: $(screen | grep ST=)"
poll mode_restored "$work/after5" || fail "terminal mode not restored after a stop and continue"

# ---- started in the background: it neither stops nor takes the terminal;
# brought to the foreground by fg in the same command line (so that no key
# reaches it, it is never stopped and gets no continue), it takes its
# keyboard mode and reads keys in it
rm -f "$work/pid"
fresh_line "clear; $probe keys $work/pid & for i in \$(seq 300); do [ -s $work/pid ] && break; sleep 0.1; done; sleep 0.3; jobs > $work/jobs; stty -a | grep -o -- '-*icanon' > $work/bgmode; fg; echo BG\\=\$?; stty -g > $work/after4"
poll foreground_is console_probe || fail "the probe not in the foreground after fg"
grep -qE '\[1\]\+ +Running' "$work/jobs" || fail "the job in the background is not running: $(cat "$work/jobs")"
grep -qx 'icanon' "$work/bgmode" || fail "the program in the background changed the terminal mode: $(cat "$work/bgmode")"
poll mode_has -icanon || fail "keyboard mode not taken in the foreground (fg without a continue)"
poll mode_has -echo || fail "echo not switched off in the foreground (fg without a continue)"
# fg wrote the job's command on the screen meanwhile: the program's screen
# is drawn again.
screen_is_the_probes() { row_is 1 'BRIGHT RED YELLOW-ON-BLUE PLAIN' && ! screen_has "keys $work/pid"; }
poll screen_is_the_probes || fail "screen not drawn again after fg without a continue: $(screen)"
up_then_escape
wait_for "BG=" || exit 1
plain=$(tm capture-pane -p -t t)
grep -q 'KEY1=EXT72 KEY2=ESC' <<<"$plain" || fail "keys read after fg: $(grep KEY1 <<<"$plain")"
grep -q 'BG=3' <<<"$plain" || fail "exit code after fg: $(grep BG= <<<"$plain")"
poll mode_restored "$work/after4" || fail "terminal mode not restored after a run brought to the foreground"

# ---- the same with fg typed at the prompt, as a user does it: whether the
# program is stopped meanwhile (it read a key meant for the shell) or not,
# in the foreground it reads keys in its keyboard mode
rm -f "$work/bgmode"
fresh_line "clear; $probe keys & sleep 0.5; jobs; stty -a | grep -o -- '-*icanon' > $work/bgmode"
wait_for 'Press keys:' || exit 1
# The shell lists the job, then writes the mode it has.
jobs_listed() { [ -s "$work/bgmode" ] && screen | grep -qE '\[1\]\+ +(Running|Stopped)'; }
poll jobs_listed || fail "the shell did not list the background job: $(screen)"
plain=$(tm capture-pane -p -t t)
grep -q 'Stopped' <<<"$plain" && fail "started in the background, the program stopped: $(grep Stopped <<<"$plain")"
grep -qx 'icanon' "$work/bgmode" || fail "the program in the background changed the terminal mode: $(cat "$work/bgmode")"
tm send-keys -t t "fg; echo BG\\=\$?; stty -g > $work/after6" Enter
poll foreground_is console_probe || fail "the probe not in the foreground after a typed fg"
poll mode_has -icanon || fail "keyboard mode not taken in the foreground after a typed fg"
up_then_escape
wait_for "BG=" || exit 1
plain=$(tm capture-pane -p -t t)
grep -q 'KEY1=EXT72 KEY2=ESC' <<<"$plain" || fail "keys read after a typed fg: $(grep KEY1 <<<"$plain")"
grep -q 'BG=3' <<<"$plain" || fail "exit code after a typed fg: $(grep BG= <<<"$plain")"
poll mode_restored "$work/after6" || fail "terminal mode not restored after a typed fg"

finish "all console checks passed"
