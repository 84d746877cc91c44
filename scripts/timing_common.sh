# Sourced by the timing scripts: the build's pc98run and .COM files, a
# scratch drive folder gone at exit, and images of the recognisable pattern.
build=${1:-build}
pc98run=$build/pc98run/pc98run
dos=$build/dos
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/pattern_image.sh"
image() { pattern_image "$scratch/$1" "$2"; }  # name, bytes
