-- Makes a session holding one stereo track "Verb" with Corvane inserted, for the editor
-- check. Run by ardour7-lua: editor_session.lua DIR NAME [TYPE PLUGIN], TYPE VST3 (the
-- default, PLUGIN "Corvane") or LV2 (PLUGIN its URI).
local dir, name = arg[1], arg[2]
local ptype, plugin = arg[3] or "VST3", arg[4] or "Corvane"
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_buffer_size (1024)
if not create_session (dir, name, 48000) then error ("create_session failed", 0) end
local ok, err = pcall (function ()
	local tl = Session:new_audio_track (2, 2, nil, 1, "Verb", -1, ARDOUR.TrackMode.Normal, true)
	if tl:empty () then error ("no track", 0) end
	local route = tl:front ()
	local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin, ARDOUR.PluginType[ptype], "")
	if proc:isnil () then error ("Corvane not found by Ardour", 0) end
	if route:add_processor_by_index (proc, 0, nil, true) ~= 0 then error ("cannot insert Corvane", 0) end
	print ("EDITOR-CHECK: route " .. route:to_stateful ():id ():to_s () .. " processor " ..
		proc:to_stateful ():id ():to_s ())
	if Session:save_state ("", false, false, false, false, false) ~= 0 then error ("cannot save", 0) end
end)
collectgarbage ("collect")
collectgarbage ("collect")
close_session ()
if not ok then error (err, 0) end
