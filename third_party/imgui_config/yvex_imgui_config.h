#pragma once
// The toolkit's build configuration (every includer of its headers sees it). The current
// context is a per-thread variable instead of one for the whole process: the video export
// runs its overlay contexts on its own thread while the event loop's thread runs the
// launcher's, the port menu's and the game's, and each thread switches only its own.
struct ImGuiContext;
extern thread_local ImGuiContext* yvex_gui_current_context;
#define GImGui yvex_gui_current_context
