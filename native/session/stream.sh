# Capture script run on the headset for one session (the PC prepends VL_RTMP_TARGET=...).
#
# The picture: SteamOS composes the headset's view with gamescope on the DRM/KMS device, so
# the script grabs the scanned-out framebuffer with ffmpeg's kmsgrab input (needs CAP_SYS_ADMIN
# on ffmpeg, which the headset's setup grants) and copies it to memory with hwdownload before
# the software encoder. The picture is always ffmpeg input 0, the audio inputs follow it.
#
# Status lines go to the PC on stdout (stderr over USB, where stdout carries the stream).
# Control lines from the PC on stdin: PING, STOP, "RECORD <capture name>", RECORD_STOP.
# End of stdin (the PC or its ssh/adb is gone) counts as STOP, and so does a PC that falls
# silent. HUP, TERM and INT also end the script (with 1), once a running recording has been
# stored. Without STOP, a capture that ends by itself is a failure. Control-line text is only
# ever compared and, for RECORD, checked against the capture-name pattern; it is never
# evaluated.
set -u
set -o pipefail
trap '' PIPE  # a vanished PC must not kill the script before it has stopped its ffmpegs

RECORDING_ONLY=__RECORDING_ONLY__
STREAM_TARGET=__STREAM_TARGET__
FPS=__VIDEO_FPS__
AUDIO_INPUTS=(__AUDIO_INPUTS__)
AUDIO_OUTPUTS=(__AUDIO_OUTPUTS__)
VIDEO_OUTPUTS=(__VIDEO_OUTPUTS__)

# Folder the PC lists for recordings; overridable only for tests on a development machine.
VIDEO_DIR=${VL_VIDEO_DIR:-/home/steamos/Videos/Vistrel}
PICTURE=(-f kmsgrab -framerate "$FPS" -i -)
PICTURE_FILTER='hwdownload,format=bgr0'
CAPTURE_NAME='^Vistrel-([0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}[+-][0-9]{4}-)?[0-9A-Fa-f-]{36}\.mp4$'
THUMB_LIMIT=32768
# Seconds without a control line that count as the end of input. The PC pings every 3 s; when
# the link dies (Wi-Fi lost, PC asleep) ssh's connection stays open here and stdin never ends.
SILENCE_LIMIT=15

status() { printf '%s\n' "$1" __STATUS_REDIRECT__; }

# The encoder arguments with the framebuffer download in front of any scaling.
filter=$PICTURE_FILTER
VIDEO=()
for ((i = 0; i < ${#VIDEO_OUTPUTS[@]}; i++)); do
  if [[ ${VIDEO_OUTPUTS[i]} == -vf ]] && ((i + 1 < ${#VIDEO_OUTPUTS[@]})); then
    filter+=",${VIDEO_OUTPUTS[i + 1]}"
    ((i++))
  else
    VIDEO+=("${VIDEO_OUTPUTS[i]}")
  fi
done
# zerolatency: no lookahead or B-frames, so each frame leaves the encoder as soon as it is coded.
VIDEO=(-vf "$filter" "${VIDEO[@]}" -tune zerolatency)
FFMPEG=(ffmpeg -nostdin -hide_banner -nostats -loglevel error)

stream_pid=
record_pid=
record_name=
record_part=
signals=0  # HUP, TERM and INT received; the main loop acts on them

# Waits for background job $1 and leaves its exit code in `waited`. A trapped signal cuts wait
# short with a code above 128 while the job runs on; bash keeps an ended job's code, so
# waiting again gives the job's own.
wait_job() {
  local seen
  while :; do
    seen=$signals
    wait "$1"
    waited=$?
    ((waited > 128 && signals != seen)) || return 0
  done
}

# Polls for up to $2 tenths of a second until process $1 has ended.
await_exit() {
  local t
  for ((t = 0; t < $2; t++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
}

start_stream() {
  local target=$STREAM_TARGET
  # Send from the address the PC reached us on: the PC accepts datagrams only from there.
  if [[ $target == udp://* ]]; then
    local server=${SSH_CONNECTION:-}
    server=${server#* * }
    server=${server%% *}
    if [[ $server =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]]; then
      target+="&localaddr=$server"
    fi
  fi
  # Nothing waits in the muxer and each video PES packet states its length, so the PC can
  # decode a frame the moment its last packet arrives. Flushing after every frame sends the
  # tail of a frame at once (a datagram shorter than 1316 bytes) instead of holding it until
  # the next frame fills the datagram: that would add up to a frame period of latency.
  local ts=(-muxdelay 0 -muxpreload 0 -flush_packets 1)
  local out
  if [[ -n $VL_RTMP_TARGET ]]; then
    # One encode feeds both: in-band parameter sets for the PC, global ones for FLV.
    out=(-flags +global_header "${ts[@]}" -f tee
      "[f=mpegts:omit_video_pes_length=0:bsfs/v=dump_extra]$target|[f=flv:onfail=abort:flvflags=no_duration_filesize]$VL_RTMP_TARGET")
  else
    out=("${ts[@]}" -omit_video_pes_length 0 -f mpegts "$target")
  fi
  "${FFMPEG[@]}" -fflags nobuffer "${PICTURE[@]}" "${AUDIO_INPUTS[@]}" \
    "${AUDIO_OUTPUTS[@]}" "${VIDEO[@]}" "${out[@]}" &
  stream_pid=$!
}

start_record() {
  local name=$1
  if [[ -n $record_pid ]]; then
    status "VL_RECORD_REJECTED a recording is already running"
    return
  fi
  if ! [[ $name =~ $CAPTURE_NAME ]]; then
    status "VL_RECORD_REJECTED not a capture name"
    return
  fi
  if [[ -e $VIDEO_DIR/$name ]]; then
    status "VL_RECORD_REJECTED capture exists"
    return
  fi
  if ! mkdir -p -- "$VIDEO_DIR/thumbnails"; then
    status "VL_RECORD_ERROR cannot create the recordings folder"
    return
  fi
  # The finished name appears only when the file is complete; the PC lists *.mp4 only.
  record_part=$VIDEO_DIR/.$name.part
  # The index goes at the end of the file, so finishing only appends it: moving it to the
  # front rereads and rewrites the whole file, which a long recording on slow storage cannot
  # do in the time a stop has. The PC downloads the whole file before anything plays it.
  # The hang-up stays ignored in ffmpeg, which sets handlers only for TERM and INT: the end of
  # the login session sends HUP right after TERM, and would kill it before its index is written.
  (
    trap '' HUP
    exec "${FFMPEG[@]}" "${PICTURE[@]}" "${AUDIO_INPUTS[@]}" "${AUDIO_OUTPUTS[@]}" "${VIDEO[@]}" \
      -f mp4 -y -- "$record_part"
  ) </dev/null >/dev/null &
  record_pid=$!
  record_name=$name
  status "VL_RECORDING $name"
}

# Asks the recorder to finish its file (ffmpeg writes the index on SIGTERM), waits for it and
# stores it under its capture name. It stays the current recording until then, so a later
# call (the shutdown after a signal) finds it either stored or still to finish.
finish_record() {
  [[ -n $record_pid ]] || return 0
  store_record "$record_pid" "$record_name" "$record_part"
  record_pid=
  record_name=
  record_part=
}

store_record() {
  local pid=$1 name=$2 part=$3 code
  # The end of a user session signals every process of it, the recorder too, and a second
  # signal makes ffmpeg abandon the index it is writing: after a signal, let it finish alone.
  ((signals == 0)) || await_exit "$pid" 60
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null
    await_exit "$pid" 60
    kill -KILL "$pid" 2>/dev/null
  fi
  wait_job "$pid"
  code=$waited
  # 255 is ffmpeg's exit after a clean stop by signal.
  if [[ $code != 0 && $code != 255 ]] || [[ ! -s $part ]]; then
    status "VL_RECORD_ERROR recorder failed ($code)"
    return
  fi
  local thumb=$VIDEO_DIR/thumbnails/.$name.jpg.part size=0 width
  for width in 320 160 80; do
    "${FFMPEG[@]}" -y -i "$part" -frames:v 1 -vf "scale=$width:-2" -q:v 8 -f image2 -c:v mjpeg \
      -- "$thumb" </dev/null >/dev/null
    size=$(stat -c %s -- "$thumb" 2>/dev/null || echo 0)
    ((size > 0 && size <= THUMB_LIMIT)) && break
  done
  if ! ((size > 0 && size <= THUMB_LIMIT)); then
    rm -f -- "$thumb"
    status "VL_RECORD_ERROR no thumbnail"
    return
  fi
  if ! mv -f -- "$thumb" "$VIDEO_DIR/thumbnails/$name.jpg" || ! mv -n -- "$part" "$VIDEO_DIR/$name" ||
    [[ -e $part ]]; then
    status "VL_RECORD_ERROR cannot store the recording"
    return
  fi
  status "VL_RECORDED $name"
}

stop_stream() {
  [[ -n $stream_pid ]] || return 0
  kill -TERM "$stream_pid" 2>/dev/null
  await_exit "$stream_pid" 30
  kill -KILL "$stream_pid" 2>/dev/null
  wait_job "$stream_pid" 2>/dev/null
  stream_pid=
}

shutdown() {
  finish_record
  stop_stream
}
# The headset shutting down or its user session ending: only note it here. Work done inside
# a trap can be abandoned halfway (bash drops a trap whose read -t times out under it), and
# a recording being finished must still get its name, so the main loop finishes the work.
trap 'signals=$((signals + 1))' HUP TERM INT

if [[ $RECORDING_ONLY != 1 ]]; then
  start_stream
fi
status "VL_STARTED"

# read -t keeps what it got of a line when the second runs out: join it to the rest.
partial=
quiet=0  # reads of a whole second that brought no whole control line
while ((signals == 0)); do
  if IFS= read -r -t 1 line; then
    quiet=0
    line=$partial$line
    partial=
    line=${line%$'\r'}
    case $line in
      PING) ;;
      STOP) break ;;
      RECORD_STOP) finish_record ;;
      "RECORD "*) start_record "${line#RECORD }" ;;
      *) ;;
    esac
  elif (($? > 128)); then
    partial+=$line
    ((${#partial} > 4096)) && partial=  # no control line is that long
    # Counted in timed-out reads, not by the clock, which may jump while the headset runs.
    if ((++quiet >= SILENCE_LIMIT)); then
      break
    fi
  else
    break  # end of input: the PC is gone
  fi
  ((signals == 0)) || break
  if [[ -n $record_pid ]] && ! kill -0 "$record_pid" 2>/dev/null; then
    finish_record  # the recorder ended by itself; report what it left
  fi
  if [[ -n $stream_pid ]] && ! kill -0 "$stream_pid" 2>/dev/null; then
    # Without STOP the capture has failed, even when ffmpeg took a lost input for its end
    # and exited 0: the PC must not take this for a clean end.
    wait_job "$stream_pid"
    code=$waited
    stream_pid=
    finish_record
    printf '%s\n' "The capture on the headset stopped by itself." >&2
    ((code != 0)) || code=1
    exit "$code"
  fi
done

shutdown
((signals == 0)) || exit 1
exit 0
