-- Opens a session made by editor_session.lua (Corvane on the track "Verb") and checks the
-- presets Ardour lists for it: every factory sound named on the command line, and a user
-- preset Ardour itself saves in the user folder, which must load back. Leaves START loaded.
-- Run by ardour7-lua: preset_menu_session.lua DIR NAME START SOUND...
local dir, name, start = arg[1], arg[2], arg[3]
local sounds = {}
for i = 4, #arg do sounds[#sounds + 1] = arg[i] end
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_buffer_size (1024)
if not load_session (dir, name) then error ("load_session failed", 0) end
local ok, err = pcall (function ()
	local route = Session:route_by_name ("Verb")
	if route:isnil () then error ("no track Verb", 0) end
	local proc = route:nth_plugin (0)
	if proc:isnil () then error ("no plug-in on Verb", 0) end
	local plugin = proc:to_insert ():plugin (0)

	local missing = {}
	for _, sound in ipairs (sounds) do
		local preset = plugin:preset_by_label (sound)
		if not preset then missing[#missing + 1] = sound end
	end
	if #missing > 0 then error ("Ardour lists no preset " .. table.concat (missing, ", "), 0) end
	print ("PRESET-CHECK: Ardour lists all " .. #sounds .. " factory sounds")

	-- A sound of the user's own, saved and loaded back through Ardour's preset calls. Its
	-- values come from the last factory sound: without a running engine, Ardour passes a
	-- parameter set here to the plug-in only at the next process cycle.
	local function load (label)
		local preset = plugin:preset_by_label (label)
		if not preset or not plugin:load_preset (preset) then error ("cannot load " .. label, 0) end
		return ARDOUR.LuaAPI.get_processor_param (proc, 3, true)
	end
	local decay = load (sounds[#sounds])
	local saved = plugin:save_preset ("My Sound")
	if not saved or saved.uri == "" then error ("Ardour could not save a user preset", 0) end
	if math.abs (load (start) - decay) < 0.01 then error (start .. " left Decay as it was", 0) end
	local restored = load ("My Sound")
	if math.abs (restored - decay) > 0.01 then
		error ("the user preset brought Decay back as " .. restored .. ", not " .. decay, 0)
	end
	print ("PRESET-CHECK: the user preset My Sound restores Decay " .. restored)
	load (start)

	if Session:save_state ("", false, false, false, false, false) ~= 0 then error ("cannot save", 0) end
end)
collectgarbage ("collect")
collectgarbage ("collect")
close_session ()
if not ok then error (err, 0) end
