#include "terminal/terminal_displays.h"

#include "platform/terminal_window.h"
#include "screens/displays.h"

namespace {

// The renderer of the displays alive now, for the window-change action.
AnsiTerminalRenderer *window_renderer = nullptr;

// A resize seen while the program waits for a key: the renderer redraws.
void redraw_after_window_change()
{
    if (window_renderer != nullptr) window_renderer->flush();
}

}  // namespace

TerminalDisplays::TerminalDisplays(int terminal_out, Keyboard &keyboard)
    : renderer_(terminal_out, locale_is_utf8()), speaker_(terminal_out)
{
    screen_.attach(&renderer_);
    renderer_.follow_window(&screen_);
    window_renderer = &renderer_;
    set_window_change_action(redraw_after_window_change);
    displays_attach(&screen_, &keyboard, &speaker_);
}

TerminalDisplays::~TerminalDisplays()
{
    set_window_change_action(nullptr);
    window_renderer = nullptr;
    renderer_.follow_window(nullptr);
    displays_attach(nullptr, nullptr, nullptr);
    screen_.attach(nullptr);
}
