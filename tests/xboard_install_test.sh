#!/bin/sh
# Installs the build into a scratch prefix and checks what a packager and
# xboard rely on: the programs in bin/, an engine-list file naming an
# installed program, a manual page that renders without warnings, and an
# installed engine that answers the protocol handshake.
# Usage: xboard_install_test.sh BUILD_DIR WORK_DIR EXPECT_PERFT(0|1)
set -u
build=$1 work=$2 expect_perft=$3
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"

[ -x "$prefix/bin/velmora" ] || fail "bin/velmora not installed"
[ -x "$prefix/bin/velmora-uci" ] || fail "bin/velmora-uci not installed"
[ "$(readlink "$prefix/bin/velmora-standard")" = velmora ] || fail "bin/velmora-standard is no link to velmora"
if [ "$expect_perft" = 1 ]; then
  [ -x "$prefix/bin/velmora-perft" ] || fail "bin/velmora-perft not installed"
fi

eng=$prefix/share/games/plugins/xboard/velmora.eng
[ -f "$eng" ] || fail "velmora.eng not installed"
[ "$(sed -n 1p "$eng")" = "plugin spec 0.0" ] || fail "velmora.eng: bad first line"
command=$(sed -n 2p "$eng")
program=${command%% *}
[ -x "$prefix/bin/$program" ] || fail "velmora.eng names '$program', which is not installed"
sed -n 3p "$eng" | grep -qw chess || fail "velmora.eng does not list the variant chess"

page=$prefix/share/man/man6/velmora.6
[ -f "$page" ] || fail "man page not installed"
if command -v groff >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
fi

# The installed copy must run from any directory; random.tab is created there.
mkdir "$work/run" && cd "$work/run" || fail "cannot enter $work/run"
reply=$(printf 'xboard\nprotover 2\nquit\n' | "$prefix/bin/velmora")
for line in 'feature done=0' 'feature myname="Velmora 1.0wb KT by T.Vorlund"' \
            'feature reuse=0' 'feature done=1' 'velmora terminating!'; do
  printf "%s\n" "$reply" | grep -qF -- "$line" || fail "installed engine did not print: $line"
done
# The command the engine list gives xboard: the standard mode.
reply=$(printf 'xboard\nprotover 2\nping 3\nquit\n' | "$prefix/bin/$program" ${command#"$program"})
for line in 'feature reuse=1' 'feature setboard=1' 'pong 3'; do
  printf "%s\n" "$reply" | grep -qxF -- "$line" || fail "velmora.eng's command did not print: $line"
done
# Under its second name the engine speaks UCI without arguments; a -protocol
# given still decides.
reply=$(printf 'uci\nisready\nquit\n' | "$prefix/bin/velmora-uci")
for line in 'id name Velmora 1.0wb KT' 'uciok' 'readyok' 'info string velmora terminating!'; do
  printf "%s\n" "$reply" | grep -qxF -- "$line" || fail "velmora-uci did not print: $line"
done
reply=$(printf 'xboard\nprotover 2\nping 4\nquit\n' | "$prefix/bin/velmora-uci" -protocol standard)
printf "%s\n" "$reply" | grep -qxF -- 'pong 4' || fail "velmora-uci -protocol standard did not answer ping"
# Likewise velmora-standard in the standard mode.
reply=$(printf 'xboard\nprotover 2\nping 4\nquit\n' | "$prefix/bin/velmora-standard")
for line in 'feature reuse=1' 'feature analyze=1' 'pong 4'; do
  printf "%s\n" "$reply" | grep -qxF -- "$line" || fail "velmora-standard did not print: $line"
done
reply=$(printf 'xboard\nprotover 2\nquit\n' | "$prefix/bin/velmora-standard" -protocol winboard)
printf "%s\n" "$reply" | grep -qxF -- 'feature reuse=0' || fail "velmora-standard -protocol winboard is not the original"
echo "install: passed"
