#!/usr/bin/env bash
# Writes Ardour 7's settings for a GUI test into CONFIG_DIR: the Dummy backend starts by
# itself at 48 kHz and 1024 frames, no plug-in discovery, no first-run dialog.
# usage: ardour_gui_config.sh CONFIG_DIR
set -eu
cat >"$1/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="" lru="1766300000"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
touch "$1/.a7"
