#!/bin/sh
# A packager's flags reach the compiler as given (what dpkg-buildflags exports, and
# CMAKE_BUILD_TYPE=None as debhelper configures): CPPFLAGS is read, which CMake itself does not
# read; a _FORTIFY_SOURCE level given is kept; the build type None adds no optimisation of its
# own. Without such flags the project's own hardening is there.
#   check_flags.sh SOURCE_DIR GENERATOR
set -eu
src=$1 generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "$*"; exit 1; }

# Configures a build of the engine alone in DIR (the flags in question are the same for every
# target) and prints the command that compiles one of its files.
compile_command() {  # DIR CMAKE-ARGS...
    dir=$1; shift
    cmake -S "$src" -B "$dir" -G "$generator" -DCRC16_BUILD_GUI=OFF -DCRC16_BUILD_CLI=OFF -DBUILD_TESTING=OFF "$@" > /dev/null
    grep '"command":.*checksum/hex_text\.cpp' "$dir/compile_commands.json"
}

packaged=$(export CPPFLAGS='-DCRC16_PACKAGER_CPPFLAG -D_FORTIFY_SOURCE=3' CXXFLAGS='-g -O2'
    compile_command "$work/packaged" -DCMAKE_BUILD_TYPE=None)
echo "with a packager's flags: $packaged"
case $packaged in *-DCRC16_PACKAGER_CPPFLAG*) ;; *) fail "CPPFLAGS does not reach the compiler" ;; esac
case $packaged in *-D_FORTIFY_SOURCE=3*) ;; *) fail "the packager's _FORTIFY_SOURCE level is lost" ;; esac
case $packaged in *-U_FORTIFY_SOURCE* | *-D_FORTIFY_SOURCE=2*) fail "the packager's _FORTIFY_SOURCE level is overridden" ;; esac
case $packaged in *-O3*) fail "CMAKE_BUILD_TYPE=None adds -O3" ;; esac

own=$(unset CPPFLAGS CXXFLAGS CFLAGS; compile_command "$work/own" -DCMAKE_BUILD_TYPE=Release)
echo "with no flags given: $own"
case $own in *-D_FORTIFY_SOURCE=2*) ;; *) fail "a release build without flags is not fortified" ;; esac
echo "a packager's flags are honoured"
