/*
 * Lays out the memory contract between a CLAP host and a plug-in as plain structs of data and
 * function pointers; the only logic is a version check. Control starts at the entry, which yields
 * a factory, which creates the plug-in object; each side then finds the other's extension tables
 * by string ID. Audio and events pass through the process struct, while parameters, state, editor
 * and presets have tables of their own. Field order, field types, constants and ID strings all
 * belong to the contract, and a wrong one can still compile.
 */
#pragma once
// Our declarations of the CLAP 1.x binary interface: the entry, the plug-in factory, the
// plug-in and host objects, process data and events, and the extensions a stereo effect with
// an embedded editor and factory presets uses. Natural layout throughout (no packing); the
// static_asserts at the end hold the sizes and offsets both targets must have.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uint32_t clap_id;
// Stands for "no ID", for example in an in_place_pair without a partner, so it must not be given
// to a real port or parameter.
inline constexpr clap_id CLAP_INVALID_ID = 0xFFFFFFFFu;
// These arrays sit inside the info structs, so their sizes fix the offsets of later fields. They
// include the terminating zero, which leaves 255 bytes of name and 1023 of path.
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

struct clap_version {
  uint32_t major, minor, revision;
};
inline constexpr clap_version CLAP_VERSION_BUILT = {1, 2, 10};
// Only major counts: 1.0.0 and 1.2.10 pass, 0.x fails, and a later major would pass too.
inline bool clap_version_is_compatible(clap_version v) { return v.major >= 1; }

// Declared early because the factory's and the host's callbacks take pointers to types defined
// further down.
struct clap_plugin;
struct clap_host;

// ---- entry and factory

struct clap_plugin_entry {
  // Placed first so that a reader can judge the version before relying on later fields. Its 12
  // bytes are followed by 4 of padding, which puts init at 16.
  clap_version abi_version;
  // Must succeed before get_factory is used; after false the host uses nothing else from the
  // entry.
  bool (*init)(const char* plugin_path);
  void (*deinit)(void);
  // Null for an unknown ID. The caller casts the untyped result according to the ID it passed, so
  // each ID must be paired with its exact struct.
  const void* (*get_factory)(const char* factory_id);
};

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_descriptor {
  clap_version abi_version;
  // The string later handed to create_plugin. Hosts save it in projects, so changing it cuts
  // existing sessions off from the plug-in.
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  // An array of strings ended by a null pointer. There is no count, so without that last null the
  // host reads past the end.
  const char* const* features;
};

struct clap_plugin_factory {
  uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
  const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                         uint32_t index);
  // The result is not ready yet: the host must still call its init before anything but destroy.
  // Null reports failure, such as an unknown plugin_id.
  const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                      const char* plugin_id);
};

// ---- plug-in and host

struct clap_process;

// The calls nest: init, activate, start_processing, process, then stop_processing, deactivate and
// destroy. init, activate, deactivate and destroy run on the main thread; start_processing,
// stop_processing, reset and process run on the audio thread, so data used by both groups needs a
// thread-safe handover.
struct clap_plugin {
  const clap_plugin_descriptor* desc;
  // Owned by the plug-in. The callbacks are plain functions, so this is how they get from the
  // struct to their instance.
  void* plugin_data;
  bool (*init)(const clap_plugin* plugin);
  void (*destroy)(const clap_plugin* plugin);
  // The frame limits hold until deactivate, so buffers for max_frames_count can be allocated here
  // and process need not allocate.
  bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                   uint32_t max_frames_count);
  void (*deactivate)(const clap_plugin* plugin);
  bool (*start_processing)(const clap_plugin* plugin);
  void (*stop_processing)(const clap_plugin* plugin);
  void (*reset)(const clap_plugin* plugin);
  int32_t (*process)(const clap_plugin* plugin, const clap_process* process);
  const void* (*get_extension)(const clap_plugin* plugin, const char* id);
  // Follows the host's request_callback, which lets the audio thread hand work to the main thread.
  void (*on_main_thread)(const clap_plugin* plugin);
};

struct clap_host {
  clap_version abi_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void* (*get_extension)(const clap_host* host, const char* extension_id);
  // The three request functions only ask. The host acts later, so the caller cannot take the
  // effect as done on return.
  void (*request_restart)(const clap_host* host);
  void (*request_process)(const clap_host* host);
  void (*request_callback)(const clap_host* host);
};

// ---- events

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
enum : uint32_t { CLAP_EVENT_IS_LIVE = 1u << 0, CLAP_EVENT_DONT_RECORD = 1u << 1 };
// The values travel in the header's 16-bit type field and must keep their numbers. They mean this
// only when space_id is CLAP_CORE_EVENT_SPACE_ID, so a reader tests both fields.
enum : uint16_t {
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
};

// Being the first member of each event struct, it shares the event's address. A reader checks
// space_id and type here, then casts the same pointer to the full struct.
struct clap_event_header {
  // Bytes of the whole event, header included: 56 for a parameter value, 20 for a gesture.
  uint32_t size;
  // Frame offset from the start of the block, which is what allows a change to land on its exact
  // sample.
  uint32_t time;
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

struct clap_event_param_value {
  clap_event_header header;
  clap_id param_id;
  // The pointer given out in clap_param_info, returned to save a lookup. It may be null, so
  // param_id must be enough on its own.
  void* cookie;
  // In this and the next three fields -1 is a wildcard; with all four at -1 the event addresses
  // the parameter as a whole.
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};

struct clap_event_param_mod {
  clap_event_header header;
  clap_id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  // An offset, not a new value: a parameter at 0.5 with amount 0.2 acts as 0.7, while the stored
  // value stays 0.5.
  double amount;
};

// Begin and end share this struct, told apart by header.type. The pair brackets one user movement,
// so each begin needs its end.
struct clap_event_param_gesture {
  clap_event_header header;
  clap_id param_id;
};

struct clap_event_transport {
  clap_event_header header;
  // Says which of the fields below are valid and whether the transport plays; it is separate from
  // header.flags.
  uint32_t flags;
  // Beat and second positions are fixed point with 31 fractional bits: 1.5 beats is 3221225472,
  // already too large for int32_t.
  int64_t song_pos_beats;
  int64_t song_pos_seconds;
  double tempo;
  double tempo_inc;
  int64_t loop_start_beats;
  int64_t loop_end_beats;
  int64_t loop_start_seconds;
  int64_t loop_end_seconds;
  int64_t bar_start;
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
};

struct clap_input_events {
  void* ctx;
  // The list is sorted by time, so a block can be split at its events in a single pass.
  uint32_t (*size)(const clap_input_events* list);
  const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};

struct clap_output_events {
  void* ctx;
  // The list takes a copy, so the event may live on the caller's stack. False means it was not
  // taken.
  bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---- processing

enum : int32_t {
  // Zero is the error code, so returning 0 as "success" makes the host discard the output.
  CLAP_PROCESS_ERROR = 0,
  CLAP_PROCESS_CONTINUE = 1,
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  CLAP_PROCESS_TAIL = 3,
  CLAP_PROCESS_SLEEP = 4,
};

struct clap_audio_buffer {
  // One pointer per channel. Only the array for the sample size in use is set, so data64 is
  // normally null when data32 is filled.
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  // Bit n says that channel n holds one value throughout, so 3 marks both channels of a stereo
  // buffer. It is only a hint: the samples must still be written.
  uint64_t constant_mask;
};

struct clap_process {
  // A running sample counter, or -1 where the host has none.
  int64_t steady_time;
  uint32_t frames_count;
  // Null when the host offers no transport, so it needs a test before use.
  const clap_event_transport* transport;
  const clap_audio_buffer* audio_inputs;
  // Not const, unlike the inputs, because the plug-in also writes constant_mask in these structs.
  clap_audio_buffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events* in_events;
  const clap_output_events* out_events;
};

// ---- audio ports

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";
enum : uint32_t {
  CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
  CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
  CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info {
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  // The port in the other direction that may share its buffers, or CLAP_INVALID_ID. Naming one
  // means accepting equal input and output pointers, whereas ReverbEngine::processChunk expects
  // distinct arrays.
  clap_id in_place_pair;
};

struct clap_plugin_audio_ports {
  uint32_t (*count)(const clap_plugin* plugin, bool is_input);
  bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

// ---- parameters

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";
// The bit positions are fixed by the interface and have gaps, so a new flag must take its standard
// bit and not the next free one.
enum : uint32_t {
  CLAP_PARAM_IS_STEPPED = 1u << 0,
  CLAP_PARAM_IS_PERIODIC = 1u << 1,
  CLAP_PARAM_IS_HIDDEN = 1u << 2,
  CLAP_PARAM_IS_READONLY = 1u << 3,
  CLAP_PARAM_IS_BYPASS = 1u << 4,
  CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
  CLAP_PARAM_IS_MODULATABLE = 1u << 10,
  CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
  CLAP_PARAM_IS_ENUM = 1u << 16,
};
// These bits can be combined. CLAP_PARAM_RESCAN_ALL covers added or removed parameters and calls
// for a deactivated plug-in; the value and text bits do not.
enum : uint32_t {
  CLAP_PARAM_RESCAN_VALUES = 1u << 0,
  CLAP_PARAM_RESCAN_TEXT = 1u << 1,
  CLAP_PARAM_RESCAN_INFO = 1u << 2,
  CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_param_info {
  // Automation and sessions refer to this ID, so it has to stay the same between releases.
  // param_index in get_info merely enumerates and may change.
  clap_id id;
  uint32_t flags;
  void* cookie;
  char name[CLAP_NAME_SIZE];
  char module[CLAP_PATH_SIZE];
  // Plain units, not a normalised 0 to 1. Events, get_value and the text conversions use the same
  // scale.
  double min_value;
  double max_value;
  double default_value;
};

struct clap_plugin_params {
  uint32_t (*count)(const clap_plugin* plugin);
  bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
  bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
  // out_buffer_capacity counts the terminating zero, so longer text has to be cut to fit.
  bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value,
                        char* out_buffer, uint32_t out_buffer_capacity);
  bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                        double* out_value);
  // Moves parameter events in both directions without audio, for times when process is not
  // running. It does not overlap with process, so both can share one event handler.
  void (*flush)(const clap_plugin* plugin, const clap_input_events* in,
                const clap_output_events* out);
};

struct clap_host_params {
  void (*rescan)(const clap_host* host, uint32_t flags);
  void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);
  void (*request_flush)(const clap_host* host);
};

// ---- state

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_istream {
  void* ctx;
  // Returns the bytes read, 0 at the end and a negative value on error. It may deliver less than
  // asked: 1000 bytes can arrive as 600 and 400, so the caller loops.
  int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream {
  void* ctx;
  // May also accept only part of the buffer, so the caller goes on from the returned count until
  // all is written or an error comes back.
  int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state {
  bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
  bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state {
  // Needed for state that is not a parameter; a parameter change reported to the host already
  // implies it.
  void (*mark_dirty)(const clap_host* host);
};

// ---- latency, tail, render

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
struct clap_plugin_latency {
  // In samples, so the same delay in milliseconds gives another number at another sample rate.
  uint32_t (*get)(const clap_plugin* plugin);
};
struct clap_host_latency {
  // Latency may change only during activate. A running plug-in therefore asks for request_restart
  // first and reports the change from there.
  void (*changed)(const clap_host* host);
};

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";
inline constexpr uint32_t CLAP_TAIL_INFINITE = 0x7FFFFFFFu;  // and anything above
struct clap_plugin_tail {
  uint32_t (*get)(const clap_plugin* plugin);
};
struct clap_host_tail {
  void (*changed)(const clap_host* host);
};

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";
enum : int32_t { CLAP_RENDER_REALTIME = 0, CLAP_RENDER_OFFLINE = 1 };
struct clap_plugin_render {
  bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
  bool (*set)(const clap_plugin* plugin, int32_t mode);
};

// ---- editor

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";

struct clap_window {
  // Selects the union member to read. Compare its text, not its address, since host and plug-in
  // hold separate copies of the string.
  const char* api;
  union {
    void* cocoa;
    void* uikit;
    // unsigned long has 8 bytes on 64-bit Linux but 4 on 64-bit Windows; the pointers beside it
    // keep the union at 8 on both.
    unsigned long x11;
    void* win32;
    void* ptr;
  };
};

struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  // These two form a ratio and matter only while preserve_aspect_ratio is set.
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

struct clap_plugin_gui {
  bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
  bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
  // Allocates the editor before the calls that act on it. An embedded one then gets its scale and
  // size, its window through set_parent, and show; destroy ends the sequence.
  bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
  void (*destroy)(const clap_plugin* plugin);
  bool (*set_scale)(const clap_plugin* plugin, double scale);
  bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*can_resize)(const clap_plugin* plugin);
  bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
  // width and height go in as the wanted size and come back as a size the editor can take, which
  // the host can then pass to set_size.
  bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
  bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
  bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
  void (*suggest_title)(const clap_plugin* plugin, const char* title);
  bool (*show)(const clap_plugin* plugin);
  bool (*hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
  void (*resize_hints_changed)(const clap_host* host);
  bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
  bool (*request_show)(const clap_host* host);
  bool (*request_hide)(const clap_host* host);
  // With was_destroyed true the host answers with the editor's destroy, so the plug-in must be
  // ready for that call.
  void (*closed)(const clap_host* host, bool was_destroyed);
};

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
struct clap_plugin_timer_support {
  void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
};
struct clap_host_timer_support {
  // The host writes the new ID to timer_id. Keep it: on_timer reports it, and unregister_timer
  // needs it.
  bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
  bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
};

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";
enum : uint32_t { CLAP_POSIX_FD_READ = 1u << 0, CLAP_POSIX_FD_WRITE = 1u << 1, CLAP_POSIX_FD_ERROR = 1u << 2 };
struct clap_plugin_posix_fd_support {
  // flags holds the conditions that occurred, possibly several at once, so test the bits
  // separately instead of comparing for equality.
  void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
};
struct clap_host_posix_fd_support {
  bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
  bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
  bool (*unregister_fd)(const clap_host* host, int fd);
};

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";
struct clap_host_thread_check {
  bool (*is_main_thread)(const clap_host* host);
  bool (*is_audio_thread)(const clap_host* host);
};

inline constexpr char CLAP_EXT_LOG[] = "clap.log";
// Numbers from the interface's severity scale, hence the gap between 3 and 5.
enum : int32_t { CLAP_LOG_WARNING = 2, CLAP_LOG_ERROR = 3, CLAP_LOG_HOST_MISBEHAVING = 5 };
struct clap_host_log {
  void (*log)(const clap_host* host, int32_t severity, const char* msg);
};

// ---- presets

inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
// The earlier name of the same table. One clap_plugin_preset_load can answer both IDs, so hosts
// that know only the draft name still find it.
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";
// The kind decides how a preset is addressed: a file has its path in location, while one inside
// the plug-in has a null location and is found by load_key alone.
enum : uint32_t { CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1 };

struct clap_plugin_preset_load {
  bool (*from_location)(const clap_plugin* plugin, uint32_t location_kind, const char* location,
                        const char* load_key);
};
struct clap_host_preset_load {
  void (*on_error)(const clap_host* host, uint32_t location_kind, const char* location,
                   const char* load_key, int32_t os_error, const char* msg);
  // Should repeat the location and load_key of the preset, so the host can mark it as current in
  // its browser.
  void (*loaded)(const clap_host* host, uint32_t location_kind, const char* location,
                 const char* load_key);
};

inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
    "clap.preset-discovery-factory/draft-2";
enum : uint32_t {
  CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1u << 0,
  CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1u << 1,
};

struct clap_universal_plugin_id {
  const char* abi;
  const char* id;
};

// The host implements this and the provider calls it. begin_preset opens a preset and the calls
// after it describe that one until the next begin_preset, so order carries meaning.
struct clap_preset_discovery_metadata_receiver {
  void* receiver_data;
  void (*on_error)(const clap_preset_discovery_metadata_receiver* r, int32_t os_error,
                   const char* error_message);
  // False tells the provider to stop and supply no further presets.
  bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* r, const char* name,
                       const char* load_key);
  void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* r,
                        const clap_universal_plugin_id* plugin_id);
  void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* r, const char* id);
  void (*set_flags)(const clap_preset_discovery_metadata_receiver* r, uint32_t flags);
  void (*add_creator)(const clap_preset_discovery_metadata_receiver* r, const char* creator);
  void (*set_description)(const clap_preset_discovery_metadata_receiver* r, const char* text);
  void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* r, uint64_t creation,
                         uint64_t modification);
  void (*add_feature)(const clap_preset_discovery_metadata_receiver* r, const char* feature);
  void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* r, const char* key,
                         const char* value);
};

struct clap_preset_discovery_filetype {
  const char* name;
  const char* description;
  // Written without the leading dot.
  const char* file_extension;
};

struct clap_preset_discovery_location {
  uint32_t flags;
  const char* name;
  uint32_t kind;
  const char* location;
};

struct clap_preset_discovery_soundpack {
  uint32_t flags;
  const char* id;
  const char* name;
  const char* description;
  const char* homepage_url;
  const char* vendor;
  const char* image_path;
  uint64_t release_timestamp;
};

struct clap_preset_discovery_provider_descriptor {
  clap_version abi_version;
  const char* id;
  const char* name;
  const char* vendor;
};

// The host's side of discovery. A provider makes its declare calls from its own init, and the host
// later asks get_metadata about the declared locations.
struct clap_preset_discovery_indexer {
  clap_version abi_version;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  void* indexer_data;
  bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                           const clap_preset_discovery_filetype* filetype);
  bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                           const clap_preset_discovery_location* location);
  bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                            const clap_preset_discovery_soundpack* soundpack);
  const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* id);
};

struct clap_preset_discovery_provider {
  const clap_preset_discovery_provider_descriptor* desc;
  void* provider_data;
  bool (*init)(const clap_preset_discovery_provider* provider);
  void (*destroy)(const clap_preset_discovery_provider* provider);
  bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind,
                       const char* location,
                       const clap_preset_discovery_metadata_receiver* metadata_receiver);
  const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* id);
};

struct clap_preset_discovery_factory {
  uint32_t (*count)(const clap_preset_discovery_factory* factory);
  const clap_preset_discovery_provider_descriptor* (*get_descriptor)(
      const clap_preset_discovery_factory* factory, uint32_t index);
  // As with create_plugin, the returned object needs a successful init before use and is released
  // through its own destroy.
  const clap_preset_discovery_provider* (*create)(const clap_preset_discovery_factory* factory,
                                                  const clap_preset_discovery_indexer* indexer,
                                                  const char* provider_id);
};

}  // extern "C"

// The layout both targets must have.
static_assert(sizeof(clap_version) == 12 && alignof(clap_version) == 4);
static_assert(sizeof(clap_plugin_entry) == 40 && offsetof(clap_plugin_entry, init) == 16 &&
              offsetof(clap_plugin_entry, get_factory) == 32);
static_assert(sizeof(clap_plugin_factory) == 24);
static_assert(sizeof(clap_plugin_descriptor) == 88 && offsetof(clap_plugin_descriptor, id) == 16 &&
              offsetof(clap_plugin_descriptor, features) == 80);
// Twelve pointers of 8 bytes make 96. process is the tenth member, so nine lie before it: 9 times
// 8 is 72.
static_assert(sizeof(clap_plugin) == 96 && offsetof(clap_plugin, process) == 72 &&
              offsetof(clap_plugin, on_main_thread) == 88);
static_assert(sizeof(clap_host) == 88 && offsetof(clap_host, host_data) == 16 &&
              offsetof(clap_host, get_extension) == 56 && offsetof(clap_host, request_callback) == 80);
// frames_count ends at 12 and transport needs 8-byte alignment, hence 16. The two 32-bit counts
// share the 8 bytes from 40, so in_events follows at 48.
static_assert(sizeof(clap_process) == 64 && offsetof(clap_process, transport) == 16 &&
              offsetof(clap_process, audio_inputs_count) == 40 &&
              offsetof(clap_process, out_events) == 56);
static_assert(sizeof(clap_audio_buffer) == 32 && offsetof(clap_audio_buffer, constant_mask) == 24);
static_assert(sizeof(clap_input_events) == 24 && sizeof(clap_output_events) == 16);
static_assert(sizeof(clap_event_header) == 16 && alignof(clap_event_header) == 4 &&
              offsetof(clap_event_header, space_id) == 8 && offsetof(clap_event_header, flags) == 12);
// param_id ends at 20, so cookie moves to 24. key ends at 42, and 6 bytes of padding bring value
// to 48.
static_assert(sizeof(clap_event_param_value) == 56 && offsetof(clap_event_param_value, cookie) == 24 &&
              offsetof(clap_event_param_value, note_id) == 32 &&
              offsetof(clap_event_param_value, key) == 40 && offsetof(clap_event_param_value, value) == 48);
static_assert(sizeof(clap_event_param_mod) == 56 && offsetof(clap_event_param_mod, amount) == 48);
// Without a pointer or double the alignment stays 4, so 16 plus 4 gives 20 with no padding at the
// end.
static_assert(sizeof(clap_event_param_gesture) == 20 && alignof(clap_event_param_gesture) == 4);
static_assert(sizeof(clap_event_transport) == 104 && offsetof(clap_event_transport, song_pos_beats) == 24 &&
              offsetof(clap_event_transport, bar_number) == 96 &&
              offsetof(clap_event_transport, tsig_denom) == 102);
// 4 bytes of id plus 256 of name put flags at 260. in_place_pair ends at 284, and the struct is
// padded to 288 for its pointer's alignment.
static_assert(sizeof(clap_audio_port_info) == 288 && offsetof(clap_audio_port_info, flags) == 260 &&
              offsetof(clap_audio_port_info, port_type) == 272 &&
              offsetof(clap_audio_port_info, in_place_pair) == 280);
static_assert(sizeof(clap_plugin_audio_ports) == 16);
// The name starts at 16 and adds 256 to reach 272; the module adds 1024 to reach 1296; three
// doubles then end at 1320.
static_assert(sizeof(clap_param_info) == 1320 && offsetof(clap_param_info, name) == 16 &&
              offsetof(clap_param_info, module) == 272 && offsetof(clap_param_info, min_value) == 1296 &&
              offsetof(clap_param_info, default_value) == 1312);
static_assert(sizeof(clap_plugin_params) == 48 && sizeof(clap_host_params) == 24);
static_assert(sizeof(clap_istream) == 16 && sizeof(clap_ostream) == 16 && sizeof(clap_plugin_state) == 16);
static_assert(sizeof(clap_plugin_render) == 16 && sizeof(clap_plugin_latency) == 8 &&
              sizeof(clap_plugin_tail) == 8);
static_assert(sizeof(clap_window) == 16 && offsetof(clap_window, x11) == 8);
// Three one-byte bools and one byte of padding come before the first 32-bit field.
static_assert(sizeof(clap_gui_resize_hints) == 12 &&
              offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4);
// Tables of function pointers are checked by size alone: 15 and 5 entries of 8 bytes. Two swapped
// entries would still pass, so their order must be compared by eye.
static_assert(sizeof(clap_plugin_gui) == 120 && sizeof(clap_host_gui) == 40);
static_assert(sizeof(clap_host_timer_support) == 16 && sizeof(clap_host_posix_fd_support) == 24 &&
              sizeof(clap_host_thread_check) == 16);
static_assert(sizeof(clap_plugin_preset_load) == 8 && sizeof(clap_host_preset_load) == 16);
static_assert(sizeof(clap_preset_discovery_factory) == 24 &&
              sizeof(clap_preset_discovery_provider_descriptor) == 40 &&
              sizeof(clap_preset_discovery_provider) == 48 &&
              sizeof(clap_preset_discovery_indexer) == 88 &&
              offsetof(clap_preset_discovery_indexer, indexer_data) == 48);
// A 32-bit field before a pointer takes 8 bytes with its padding. In the location, flags and name
// fill 16, so kind starts there and the second pointer ends at 32.
static_assert(sizeof(clap_preset_discovery_filetype) == 24 &&
              sizeof(clap_preset_discovery_location) == 32 &&
              offsetof(clap_preset_discovery_location, kind) == 16 &&
              sizeof(clap_preset_discovery_soundpack) == 64 &&
              offsetof(clap_preset_discovery_soundpack, release_timestamp) == 56);
static_assert(sizeof(clap_preset_discovery_metadata_receiver) == 88 &&
              sizeof(clap_universal_plugin_id) == 16);
