// The toolkit's current context, one per thread (see yvex_imgui_config.h).
#include <imgui.h>

thread_local ImGuiContext* yvex_gui_current_context = nullptr;

// The headers this is compiled against are those the configure checked against the sources
// (and not another copy that comes first on some include path).
static_assert(IMGUI_VERSION_NUM == YVEX_IMGUI_SOURCES_VERSION_NUM, "the GUI toolkit's headers are not its sources' version");
