#!/usr/bin/env python3
"""Marks a processor's editor window open in an Ardour session file, so the GUI shows it
on load. usage: open_editor_in_session.py SESSION.ardour ROUTE_ID PROCESSOR_ID"""
import sys

path, route, proc = sys.argv[1:]
text = open(path).read()
# The engine the GUI starts (Dummy) is not the one the session tool recorded.
text = "\n".join(l for l in text.split("\n") if "<EngineHints " not in l)
window = ('  <Extra><UI><Window name="P-%s-%s" visible="1" custom-ui="1" x-off="600" y-off="120" '
          'x-size="-1" y-size="-1"/></UI></Extra>\n</Session>' % (route, proc))
text = text.replace("</Session>", window, 1)
open(path, "w").write(text)
