// The toolkit's current context, one per thread (see yvex_imgui_config.h).
#include <imgui.h>

thread_local ImGuiContext* yvex_gui_current_context = nullptr;
