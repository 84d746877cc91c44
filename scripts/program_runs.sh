# Sourced by the scripts that run the nine programs whole. Needs $here (the
# source tree), $pc98run and $scratch (the guest's drive). program_runs
# prints one run a line, "STEM KEYS ARGUMENT KIND KIB": each program as the
# bench runs it, a reader over the whole of its read, a programmer with an
# image as large as its default chip within the addresses it reaches;
# KEYS are the confirmations each kind of program asks for, KIB how much it
# reads or programs. The images
# (IMAGE<KiB>.BIN, scripts/pattern_image.sh) are left in $scratch.
. "$(dirname "${BASH_SOURCE[0]}")/pattern_image.sh"
image() {  # KiB
  [ -f "$scratch/IMAGE$1.BIN" ] || pattern_image "$scratch/IMAGE$1.BIN" $(($1 * 1024))
}

program_runs() {
  # Each line of the list as id,name,stem,kind,order,reach,largest,chip... (see its head).
  sed -n 's/^PROGRAM(\(.*\))$/\1/p' "$here/variants/program_list.h" | tr -d ' "' |
    while IFS=, read -r _ _ stem kind _ reach _ chip _; do
      [ "$reach" = sixteen_address_bits ] && reach=65536
      if [ "$kind" = reader ]; then
        echo "$stem.COM "'\r'" OUT.BIN reader $((reach / 1024))"
        continue
      fi
      kib=$("$pc98run" --list-chips | awk -v chip="$chip" '$1 == chip { print $2 }')
      [ "$kib" -gt $((reach / 1024)) ] && kib=$((reach / 1024))
      image "$kib"
      case $kind in flash) keys='\r\r\r' ;; *) keys='\r\r' ;; esac
      echo "$stem.COM $keys IMAGE$kib.BIN $kind $kib"
    done
}
