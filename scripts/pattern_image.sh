# Sourced by the scripts that give the programs an image: pattern_image
# FILE BYTES writes BYTES bytes of the recognisable pattern, byte n =
# (n*7 + (n>>8)) & FFh, as pc98run's EPROM readers find their chip holding
# with no --rom.
pattern_image() {
  perl -e 'print map { chr(($_ * 7 + ($_ >> 8)) & 255) } 0 .. ($ARGV[0] - 1)' "$2" > "$1"
}
