# Sourced by the measuring scripts that run the program.
#
# fresh_profile FOLDER [LINE...] makes FOLDER/data, config, tmp and runtime
# (mode 0700) afresh, with a settings file that points every outside host at
# a closed loopback port (so nothing leaves the machine) and holds the extra
# settings lines given.
fresh_profile() {
  local folder="$1"
  shift
  rm -rf "$folder"
  mkdir -p "$folder/data" "$folder/config/Terravane" "$folder/tmp" "$folder/runtime"
  chmod 700 "$folder/runtime"
  {
    for k in Host.SpaceWeather Host.Dst Host.Celestrak Host.AMSAT Host.AMSATMirror Host.CountryDatabase; do
      printf 'sz\t%s\thttp://127.0.0.1:9\n' "$k"
    done
    printf 'sz\tDXSpots::BrokerHost\t127.0.0.1\n'
    for line in "$@"; do printf '%s\n' "$line"; done
    printf '# end of settings\n'
  } >"$folder/config/Terravane/Options.conf"
}

# cpu_ticks FILE: user + system time of a /proc stat file, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$1"; }
