# Sourced by the measuring scripts: start_private_xvfb FOLDER starts an Xvfb
# at 1920 x 1080 on a free display number (Xvfb writes it to fd 3, kept in
# FOLDER/display) and sets xvfb_pid and display.
start_private_xvfb() {
  exec 3>"$1/display"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  exec 3>&-
  display=":$(head -n1 "$1/display")"
}
